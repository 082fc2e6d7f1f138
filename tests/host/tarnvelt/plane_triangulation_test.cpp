// The constrained triangulation under the surface mesher: domains with holes, reflex
// corners and inner segments are covered exactly with every segment kept; inputs it
// cannot triangulate are refused without triangles.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/tarnvelt/plane_triangulation.h"

namespace kyt::test::tarnvelt {
namespace {

using tarnvelt_mesher::PlanePoint;
using tarnvelt_mesher::PlaneSegment;
using tarnvelt_mesher::TriangulateDomain;

// Segments refer to points by position. Points may also be added without any segment, and then
// they are free points inside the domain.
struct Domain {
  std::vector<PlanePoint> points;
  std::vector<PlaneSegment> segments;
  // A closed loop through the given points, appended as boundary segments.
  void Loop(const std::vector<PlanePoint>& loop, bool boundary = true) {
    // Offsets the new segments by the points already present, so a second loop, such as a hole,
    // can follow the first.
    const int first = static_cast<int>(points.size());
    points.insert(points.end(), loop.begin(), loop.end());
    for (int i = 0; i < static_cast<int>(loop.size()); ++i) {
      // The modulo closes the loop: four points appended after sixteen give 16-17, 17-18, 18-19
      // and 19-16.
      segments.push_back({first + i, first + (i + 1) % static_cast<int>(loop.size()), boundary});
    }
  }
};

// Signed area, positive when the corners run counterclockwise: (0,0), (1,0), (0,1) gives 0.5, and
// swapping two corners gives -0.5.
double Area(const std::vector<PlanePoint>& p, const std::array<int, 3>& t) {
  return 0.5 * ((p[t[1]].x - p[t[0]].x) * (p[t[2]].y - p[t[0]].y) - (p[t[1]].y - p[t[0]].y) * (p[t[2]].x - p[t[0]].x));
}

// A square side 4 split into unit steps, with a lattice of inner points.
Domain Square(double side = 4.0) {
  Domain d;
  std::vector<PlanePoint> loop;
  // Each run stops before its end corner because the next run starts there. With side 4 that makes
  // 16 distinct points, counterclockwise.
  for (int i = 0; i < 4; ++i) loop.push_back({double(i), 0});
  for (int i = 0; i < 4; ++i) loop.push_back({side, double(i)});
  for (int i = 0; i < 4; ++i) loop.push_back({side - i, side});
  for (int i = 0; i < 4; ++i) loop.push_back({0, side - i});
  d.Loop(loop);
  return d;
}

TEST(PlaneTriangulation, CoversDomainsExactlyAndKeepsEverySegment) {
  struct Case {
    std::string name;
    Domain domain;
    double area;
  };
  std::vector<Case> cases;
  {
    Domain d = Square();
    for (int j = 1; j < 4; ++j) {
      // The corners of every unit cell lie on one circle, so neither diagonal is preferred and the
      // triangulation must still settle on one.
      for (int i = 1; i < 4; ++i) d.points.push_back({double(i), double(j)});  // cocircular in fours
    }
    cases.push_back({"square with a lattice", d, 16.0});
  }
  {
    Domain d = Square();
    // The hole has side 1, which leaves 16 - 1 = 15.
    d.Loop({{1.5, 1.5}, {1.5, 2.5}, {2.5, 2.5}, {2.5, 1.5}});  // a hole, clockwise
    cases.push_back({"square with a hole", d, 15.0});
  }
  {
    Domain d;
    // A 3 by 1 bar with a 1 by 2 bar on top, so 3 + 2 = 5.
    d.Loop({{0, 0}, {3, 0}, {3, 1}, {1, 1}, {1, 3}, {0, 3}});
    cases.push_back({"L shape", d, 5.0});
  }
  {
    // A thin sliver of a domain whose long sides need recovery between the far points.
    Domain d;
    d.Loop({{0, 0}, {10, 0}, {10, 0.05}, {0, 0.05}});
    d.points.push_back({5, 0.025});
    cases.push_back({"thin strip", d, 0.5});
  }
  {
    Domain d = Square();
    const int a = static_cast<int>(d.points.size());
    d.points.push_back({1.2, 1.3});
    d.points.push_back({2.9, 2.6});
    d.segments.push_back({a, a + 1, false});  // an inner segment: domain on both sides
    cases.push_back({"inner segment", d, 16.0});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::array<int, 3>> triangles;
    ASSERT_TRUE(TriangulateDomain(c.domain.points, c.domain.segments, &triangles));
    double area = 0.0;
    std::map<std::pair<int, int>, int> sides;
    for (const auto& t : triangles) {
      // Positive areas rule out flat and flipped triangles. Together with the right total and the
      // side counts below, this is the evidence for an exact cover.
      EXPECT_GT(Area(c.domain.points, t), 0.0);
      area += Area(c.domain.points, t);
      // minmax orders the two ends, so a side shared by two triangles is counted under one key
      // whichever way each of them runs along it.
      for (int k = 0; k < 3; ++k) ++sides[std::minmax(t[k], t[(k + 1) % 3])];
    }
    EXPECT_NEAR(area, c.area, 1e-9);
    for (const PlaneSegment& s : c.domain.segments) {
      // A boundary segment borders one triangle and an inner one borders two. A segment that was
      // lost has count 0 and fails as well.
      EXPECT_EQ(sides[std::minmax(s.a, s.b)], s.boundary ? 1 : 2) << s.a << "-" << s.b;
    }
  }
}

TEST(PlaneTriangulation, RefusesWhatItCannotTriangulate) {
  struct Case {
    std::string name;
    Domain domain;
  };
  std::vector<Case> cases;
  {
    Domain d = Square();
    // Removes the segment from point 15 back to point 0, leaving a gap in the outline.
    d.segments.pop_back();
    cases.push_back({"open boundary", d});
  }
  {
    Domain d = Square();
    d.points.push_back({2.0, 0.0});  // on a point of the boundary
    cases.push_back({"two points at one place", d});
  }
  {
    Domain d = Square();
    const int a = static_cast<int>(d.points.size());
    d.points.push_back({1, 1});
    d.points.push_back({3, 3});
    d.points.push_back({1, 3});
    d.points.push_back({3, 1});
    // The two diagonals meet at (2, 2), where there is no point.
    d.segments.push_back({a, a + 1, false});
    d.segments.push_back({a + 2, a + 3, false});
    cases.push_back({"crossing segments", d});
  }
  {
    Domain d = Square();
    const int a = static_cast<int>(d.points.size());
    d.points.push_back({1, 1});
    d.points.push_back({3, 3});
    // Lies in the middle of the segment from (1, 1) to (3, 3) without being one of its ends.
    d.points.push_back({2, 2});
    d.segments.push_back({a, a + 1, false});
    cases.push_back({"a point on a segment", d});
  }
  {
    Domain d;
    d.points = {{0, 0}, {1, 1}, {2, 2}};
    // The loop is closed but encloses no area.
    d.segments = {{0, 1, true}, {1, 2, true}, {2, 0, true}};
    cases.push_back({"collinear points", d});
  }
  {
    Domain d = Square();
    d.segments.push_back(d.segments.front());
    cases.push_back({"a segment twice", d});
  }
  {
    Domain d = Square();
    d.points[3].x = std::nan("");
    cases.push_back({"a point that is not a number", d});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts with one triangle in the output, so the check for empty proves that a refusal clears
    // it.
    std::vector<std::array<int, 3>> triangles = {{0, 1, 2}};
    EXPECT_FALSE(TriangulateDomain(c.domain.points, c.domain.segments, &triangles));
    EXPECT_TRUE(triangles.empty());
  }
}

}  // namespace
}  // namespace kyt::test::tarnvelt
