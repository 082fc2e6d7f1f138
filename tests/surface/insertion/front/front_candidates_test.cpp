// The admissibility tests of the front and their projected predicates.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "front_fixture.hpp"

namespace kyt::surface::front_test {
namespace {

using InsertionENR::ListIterator;

TEST(FrontPredicates, ProjectedOrientationPointInTriangleAndSegments) {
  // The mesh is here to supply a context for the predicates that take one. BuildPolygons is not
  // called, and the points below are passed in directly, without the kUnit scale.
  FrontMesh mesh = BuildFrontMesh({{{0, 0}, {4, 0}, {0, 4}}, {{1, 2, 3}}, {}, {}});
  auto c = GeneralisedInsertionContext::Plain(mesh.kernel());
  // The three z values differ so that a result on axis 2 that let z in would show up.
  const double a[3] = {0, 0, 5}, b[3] = {4, 0, 7}, t[3] = {0, 4, 9};
  // Axis 2 keeps (x, y); axis 0 keeps (y, z).
  EXPECT_EQ(kernel::Orient2DProjected(a, b, t, 2), 1.0);
  EXPECT_EQ(kernel::Orient2DProjected(a, t, b, 2), -1.0);
  const double nearly[3] = {2, 1e-9, 0};
  // The determinant is 4 x 1e-9, not exactly zero, and still counts as collinear.
  EXPECT_EQ(kernel::Orient2DProjected(a, b, nearly, 2), 0.0);
  EXPECT_EQ(kernel::Orient2DProjected(a, b, t, 0), -1.0);  // (y, z): (0, 5), (0, 7), (4, 9)

  struct Row {
    const char* name;
    double p[3];
    double want;
  };
  const Row rows[] = {
      {"inside", {1, 1, 0}, 1.0},  {"on a side", {2, 0, 0}, 0.5}, {"at a corner", {4, 0, 0}, 0.25},
      {"outside", {3, 3, 0}, 0.0}, {"far outside", {9, 9, 0}, 0.0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(kernel::PointInTriangleProjected(*c, row.p, a, b, t, 2), row.want);
  }
  const double flat[3] = {8, 0, 0}, inLine[3] = {2, 0, 0};
  // All three corners lie on y = 0. The point (2, 0) is between a and b, so even a triangle
  // without area reports it as on a side.
  EXPECT_EQ(kernel::PointInTriangleProjected(*c, inLine, a, b, flat, 2), 0.5);  // degenerate

  // Segments: crossing, apart, touching at an end within 1e-8, and just apart at an end.
  const double s0[3] = {0, 0, 0}, s1[3] = {4, 4, 0}, s2[3] = {0, 4, 0}, s3[3] = {4, 0, 0};
  EXPECT_TRUE(kernel::SegmentsIntersectProjected(*c, s0, s1, s2, s3, 2));
  const double f0[3] = {5, 5, 0}, f1[3] = {6, 7, 0};
  // f0 = (5, 5) is on the line through s0 and s1 but past the end at (4, 4), so being collinear is
  // not enough to intersect.
  EXPECT_FALSE(kernel::SegmentsIntersectProjected(*c, s0, s1, f0, f1, 2));
  // The determinant of the touching end is 4 x 1e-9, inside the tolerance.
  const double touch[3] = {4 + 1e-9, 4, 0}, beyond[3] = {9, -1, 0};
  // Both ends of the second segment lie on the same side of the diagonal, with determinants -4e-9
  // and -40, so an exact test would find no crossing. The tolerance alone makes this a touch.
  EXPECT_TRUE(kernel::SegmentsIntersectProjected(*c, s0, s1, touch, beyond, 2));
  const double gap[3] = {4 + 1e-6, 4, 0};
  EXPECT_FALSE(kernel::SegmentsIntersectProjected(*c, s0, s1, gap, beyond, 2));
}

TEST(FrontPredicates, SegmentPlaneIntersectionAndPlaneDistance) {
  const double a[3] = {0, 0, 1}, b[3] = {4, 0, 1}, t[3] = {0, 4, 1};
  const double p0[3] = {1, 1, 0}, p1[3] = {1, 1, 4};
  double x[3] = {0, 0, 0}, s = 0;
  ASSERT_TRUE(kernel::SegmentPlaneIntersection(p0, p1, a, b, t, x, &s));
  // The plane is z = 1 and the segment climbs from z = 0 to z = 4, so it is met a quarter of the
  // way along.
  EXPECT_DOUBLE_EQ(s, 0.25);
  EXPECT_DOUBLE_EQ(x[2], 1.0);
  // Parallel: t = 0.5; only the requested outputs are written.
  const double q0[3] = {0, 0, 3}, q1[3] = {2, 0, 3};
  double untouched[3] = {-7, -7, -7};
  ASSERT_TRUE(kernel::SegmentPlaneIntersection(q0, q1, a, b, t, nullptr, &s));
  EXPECT_EQ(s, 0.5);
  ASSERT_TRUE(kernel::SegmentPlaneIntersection(q0, q1, a, b, t, untouched, nullptr));
  // The parallel case gives the midpoint of q0 and q1, (1, 0, 3), which is not on the plane z = 1.
  // A true return therefore doesn't prove that the point lies in the plane.
  EXPECT_EQ(untouched[0], 1.0);
  double kept = -3;
  // With an end point missing the call returns false and leaves the caller's parameter as it was.
  EXPECT_FALSE(kernel::SegmentPlaneIntersection(q0, nullptr, a, b, t, untouched, &kept));
  EXPECT_EQ(kept, -3);

  FrontMesh mesh = BuildFrontMesh({{{0, 0}, {4, 0}, {0, 4}}, {{1, 2, 3}}, {}, {}});
  auto c = GeneralisedInsertionContext::Plain(mesh.kernel());
  ASSERT_TRUE(c->BuildPolygons(1, 2, 3));
  const double above[3] = {1, 1, 3};
  EXPECT_DOUBLE_EQ(c->PlaneDistance(above), 3.0);
  EXPECT_DOUBLE_EQ(c->PlaneDistanceSquared(above), 9.0);
}

// The missing triangle a (1), b (2), c (3) = (0, 0), (8, 0), (0, 8); candidates 4.. in its
// plane, in no tetrahedron.
FrontMesh CandidateMesh() {
  return BuildFrontMesh({{{0, 0}, {8, 0}, {0, 8}},
                         {{1, 2, 3}},
                         {},
                         {{2, 2}, {4, 0}, {9, 1}, {0, 5}}});
}
// These ids follow the order of the loose points in CandidateMesh, numbered on from the three
// corners. Reordering that list changes what each name refers to.
constexpr int kInside = 4, kOnFrontLine = 5, kOutsideBox = 6, kOnFarSide = 7;

void MoveTo(ListIterator& it, int v) {
  // The walk covers the polygons in turn and stops at the first match. The front edge under test
  // then runs from v to the next vertex of its polygon.
  it.Rewind();
  while (it.Next()) {
    if (it.Current() == v) return;
  }
  FAIL() << "vertex " << v << " not on the front";
}

struct ApexRow {
  std::string name;
  std::function<void(GeneralisedInsertionContext&, ListIterator&)> setUp;  // leaves the cursor on v
  int candidate;
  bool accepted;
};

std::vector<ApexRow> ApexRows() {
  auto onAB = [](GeneralisedInsertionContext&, ListIterator& it) { MoveTo(it, 1); };
  // After p1 (4) joined on (a, b): the polygon (1, 4, 2, 3), cursor on (p1, b).
  auto afterP1 = [](GeneralisedInsertionContext& c, ListIterator& it) {
    MoveTo(it, 1);
    c.AdvanceFront(it, kInside);
    // The advance turned the polygon (1, 2, 3) into (1, 4, 2, 3), so the cursor has to be placed
    // again to stand on (4, 2).
    MoveTo(it, kInside);
  };
  return {
      {"the closing vertex of a three-vertex polygon", onAB, 3, true},
      {"the closing vertex even of a degenerate triangle",
       [](GeneralisedInsertionContext& c, ListIterator& it) {
         // A sign of 0 matches no proper orientation, so acceptance here shows that closing a
         // three-vertex polygon doesn't depend on the orientation test.
         c.orientationSign = 0;
         MoveTo(it, 1);
       },
       3, true},
      {"a new vertex inside", onAB, kInside, true},
      {"a new vertex inside, the triangle degenerate",
       [](GeneralisedInsertionContext& c, ListIterator& it) {
         c.orientationSign = 0;
         MoveTo(it, 1);
       },
       kInside, false},
      {"a new vertex on the line of the front edge", onAB, kOnFrontLine, false},
      {"a new vertex outside the box", onAB, kOutsideBox, false},
      {"a front vertex with its edges free", afterP1, 3, true},
      {"a front vertex whose edge to w has use count 2",
       [afterP1](GeneralisedInsertionContext& c, ListIterator& it) {
         afterP1(c, it);
         const int bc[2] = {2, 3};
         // A side starts with use count 1 after the build. Setting 2 marks (b, c) as full, so a
         // further triangle on it must be refused.
         c.edgeTable->values[kernel::KeyTable2::Find(c.edgeTable.get(), bc)] = 2;
       },
       3, false},
      {"a new vertex whose segment from v touches the front at its end", afterP1, kOnFarSide, false},
      {"a new vertex outside a shrunken enlarged triangle",
       [](GeneralisedInsertionContext& c, ListIterator& it) {
         // In input units the corners become (6, 0), (7, 0) and (6, 1). The candidate (2, 2) is
         // now outside the enlarged triangle, while the box and the front are unchanged, so the
         // refusal comes from that triangle alone.
         for (auto& corner : c.enlarged) corner[0] = corner[0] / 8 + 6 * kUnit, corner[1] /= 8;
         MoveTo(it, 1);
       },
       kInside, false},
      {"the same with EnforceNumericalResolution on",
       [](GeneralisedInsertionContext& c, ListIterator& it) {
         for (auto& corner : c.enlarged) corner[0] = corner[0] / 8 + 6 * kUnit, corner[1] /= 8;
         // The option is set after BuildPolygons has run, so the box keeps its earlier width and
         // only the acceptance step sees the change.
         c.kernel->mesh.options.enforceNumericalResolution = 1;
         MoveTo(it, 1);
       },
       kInside, true},
      {"a triangle already made", [afterP1](GeneralisedInsertionContext& c, ListIterator& it) {
         afterP1(c, it);
         MoveTo(it, 1);  // (a, p1): (a, p1, b) was made
       },
       2, false},
  };
}

TEST(FrontCandidates, AcceptsApexFollowsItsStepsAndAPlainOrientationTestDoesNot) {
  for (const FrontForm form : {FrontForm::Plain, FrontForm::Resilient}) {
    for (const ApexRow& row : ApexRows()) {
      SCOPED_TRACE(std::string(FormName(form)) + ": " + row.name);
      // Each row needs its own mesh and context, because the set-ups advance the front, overwrite
      // context data and even switch a kernel option.
      FrontMesh mesh = CandidateMesh();
      auto c = MakeContext(mesh.kernel(), form);
      ASSERT_TRUE(c->BuildPolygons(1, 2, 3));
      ListIterator it(*c);
      row.setUp(*c, it);
      EXPECT_EQ(c->AcceptsApex(it, row.candidate), row.accepted);
      // A fake that only asks for the right orientation.
      int v = 0, w = 0;
      it.CurrentPair(&v, &w);
      const double sign = kernel::Orient2DProjected(c->Point(v), c->Point(w), c->Point(row.candidate), c->dominantAxis);
      // The check against 0 keeps a collinear candidate from passing in the rows where
      // orientationSign has been set to 0.
      const bool fake = sign != 0 && sign == c->orientationSign;
      // In these two rows the orientation is right: from p1 (2, 2) and b (8, 0), the candidates
      // (0, 8) and (0, 5) give determinants 32 and 14. Only the use count or the front crossing
      // can refuse them. Other rows make no such demand; for the triangle already made, the
      // determinant is -16 and orientation refuses it as well.
      const bool fakeFails = row.name.find("use count") != std::string::npos || row.name.find("touches") != std::string::npos;
      if (fakeFails) {
        EXPECT_NE(fake, row.accepted);
      }
    }
  }
}

TEST(FrontCandidates, AcceptsPointTakesTheBoxTheTriangleTheSideAndTheFront) {
  FrontMesh mesh = CandidateMesh();
  auto c = GeneralisedInsertionContext::Plain(mesh.kernel());
  ASSERT_TRUE(c->BuildPolygons(1, 2, 3));
  ListIterator it(*c);
  MoveTo(it, 1);
  const double k = kUnit;
  struct Row {
    const char* name;
    double p[3];
    bool accepted;
  };
  // The point (5, 4) lies inside the box, which reaches 8 on both axes, but 5 + 4 > 8 puts it past
  // the side (b, c). It needs the triangle test, where (8.5, 0.5) already fails on the box.
  const Row rows[] = {
      {"inside", {2 * k, 1 * k, 0}, true},
      {"on the front edge's line", {5 * k, 0, 0}, false},
      {"below the front edge", {5 * k, -0.5 * k, 0}, false},
      {"outside the box", {8.5 * k, 0.5 * k, 0}, false},
      {"beyond the far side", {5 * k, 4 * k, 0}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(c->AcceptsPoint(it, row.p), row.accepted);
  }
  // The front crossing alone: after p1 joined, on the edge (b, c), a point whose segment
  // from c crosses (a, p1), and one whose segments cross nothing.
  c->AdvanceFront(it, kInside);
  MoveTo(it, 2);
  // This point is inside the triangle (a, b, p1) that the advance just made. The segment from c =
  // (0, 8) meets (a, p1) near (0.94, 0.94), shortly before its end. The point is still within the
  // missing triangle and on the inner side of (b, c), so the crossing is what refuses it.
  const double behind[3] = {1 * k, 0.5 * k, 0};
  EXPECT_FALSE(c->AcceptsPoint(it, behind));
  EXPECT_TRUE(c->CrossesFrontFromVertex(3, behind, 1, 2));
  // Here the segment from c passes the line y = x near 2.82, beyond p1 at (2, 2), so it misses the
  // edge (a, p1). The point also lies above (p1, b), in the part not yet filled.
  const double ahead[3] = {3 * k, 2.5 * k, 0};
  EXPECT_TRUE(c->AcceptsPoint(it, ahead));
  EXPECT_FALSE(c->CrossesFrontFromVertex(3, ahead, 1, 2));
}

}  // namespace
}  // namespace kyt::surface::front_test
