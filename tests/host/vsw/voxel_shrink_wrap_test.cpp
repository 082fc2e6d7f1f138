// The voxel shrink-wrap library on its own: voxel states read through the grid accessor
// on closed, holed and slotted surfaces given as triangle lists, and the interface's
// answers to bad configurations, missing runs, huge grids and memory running out.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "host/tarnvelt/failing_allocation.hpp"
#include "host/vsw/voxel_grid_access.h"
#include "host/vsw/voxel_shrink_wrap.h"
#include "support/cgal_meshes.hpp"
#include "support/off_reader.hpp"

namespace kyt::test {
namespace {

using hdw::geometry::IVoxelShrinkWrap;
using hdw::geometry::Point3f;
using hdw::geometry::Triangle;
using hdw::geometry::VoxelGridView;
using Vec = std::array<double, 3>;
namespace alloc = kyt::test::tarnvelt;

enum State { kExterior = 0, kEnclosed = 1, kSurface = 2, kSealed = 3 };

std::vector<Triangle> OffTriangles(const std::string& file, double scale) {
  const OffMesh off = ReadOffFile(CgalMeshPath(file));
  std::vector<Triangle> out;
  for (const auto& f : off.faces) {
    Triangle t;
    for (int i = 0; i < 3; ++i) {
      const double* x = off.coordinates.data() + 3 * f[i];
      t.vertices[i] = {static_cast<float>(scale * x[0]), static_cast<float>(scale * x[1]),
                       static_cast<float>(scale * x[2])};
    }
    out.push_back(t);
  }
  return out;
}

Point3f P(const Vec& x) { return {static_cast<float>(x[0]), static_cast<float>(x[1]), static_cast<float>(x[2])}; }

// The axis-aligned rectangle of the plane `axis` = c over [a0, a1] x [b0, b1] of the two
// other axes (in cyclic order), as two triangles.
void AddRectangle(std::vector<Triangle>& out, int axis, double c, double a0, double a1, double b0, double b1) {
  auto at = [&](double a, double b) {
    Vec x;
    x[axis] = c, x[(axis + 1) % 3] = a, x[(axis + 2) % 3] = b;
    return P(x);
  };
  out.push_back({{at(a0, b0), at(a1, b0), at(a1, b1)}});
  out.push_back({{at(a0, b0), at(a1, b1), at(a0, b1)}});
}

// The cube [-s, s]^3, its upper side z = s missing a centred square of side `hole` (0:
// closed).
std::vector<Triangle> BoxWithHole(double s, double hole) {
  std::vector<Triangle> out;
  for (int axis = 0; axis < 3; ++axis) {
    AddRectangle(out, axis, -s, -s, s, -s, s);
    if (axis != 2) AddRectangle(out, axis, s, -s, s, -s, s);
  }
  if (hole <= 0) {
    AddRectangle(out, 2, s, -s, s, -s, s);
  } else {
    const double w = hole / 2;
    AddRectangle(out, 2, s, -s, -w, -s, s);
    AddRectangle(out, 2, s, w, s, -s, s);
    AddRectangle(out, 2, s, -w, w, -s, -w);
    AddRectangle(out, 2, s, -w, w, w, s);
  }
  return out;
}

// Two squares [-s, s]^2 parallel to z = 0 at z = -gap / 2 and z = gap / 2.
std::vector<Triangle> Plates(double s, double gap) {
  std::vector<Triangle> out;
  AddRectangle(out, 2, -gap / 2, -s, s, -s, s);
  AddRectangle(out, 2, gap / 2, -s, s, -s, s);
  return out;
}

struct Wrap {
  std::shared_ptr<IVoxelShrinkWrap> object;
  VoxelGridView grid{};
  int status = -1;
};

// The library as the session drives it: h = holeSize / 2, p = h, m = 0.
Wrap RunWrap(const std::vector<Triangle>& triangles, double v, double holeSize, double gap) {
  Wrap w;
  w.object = hdw::geometry::createVoxelShrinkWrapObject(2);
  const float h = static_cast<float>(holeSize / 2);
  auto config = w.object->createVoxelShrinkWrapConfig(static_cast<float>(v), h, h, 0, static_cast<float>(gap), false,
                                                      false);
  EXPECT_NE(config, nullptr);
  w.object->addSTLTriangles(triangles, true);
  w.status = w.object->run(config);
  EXPECT_EQ(w.status, 0);
  EXPECT_TRUE(hdw::geometry::voxelGridOf(*w.object, w.grid));
  return w;
}

// Calls `check(centre, state)` for every voxel of the grid, and the voxel's half side.
void ForEachVoxel(const Wrap& w, const std::function<void(const Vec&, int)>& check) {
  for (std::int64_t k = 0; k < w.grid.dims[2]; ++k) {
    for (std::int64_t j = 0; j < w.grid.dims[1]; ++j) {
      for (std::int64_t i = 0; i < w.grid.dims[0]; ++i) {
        const std::int64_t c[3] = {i, j, k};
        Vec x;
        for (int a = 0; a < 3; ++a) x[a] = w.grid.origin[a] + (c[a] + 0.5) * w.grid.spacing;
        check(x, hdw::geometry::voxelStateAt(*w.object, i, j, k));
      }
    }
  }
}

// Tallies of voxels against what they must be, so that a failure reports counts and one
// example rather than a line per voxel.
struct Expectation {
  std::string what;
  long checked = 0, wrong = 0;
  Vec example{};
  int exampleState = 0;
  void Check(bool ok, const Vec& x, int state) {
    ++checked;
    if (!ok && wrong++ == 0) example = x, exampleState = state;
  }
  void Expect(long atLeast = 1) const {
    EXPECT_GE(checked, atLeast) << what << ": too few voxels checked";
    EXPECT_EQ(wrong, 0) << what << ": " << wrong << " of " << checked << " wrong, e.g. state " << exampleState
                        << " at (" << example[0] << ", " << example[1] << ", " << example[2] << ")";
  }
};

// The distance from x to the cube [-s, s]^3's surface, negative inside.
double CubeSignedDistance(const Vec& x, double s) {
  double outside = 0, inside = -HUGE_VAL;
  for (double c : x) {
    const double d = std::fabs(c) - s;
    outside += d > 0 ? d * d : 0;
    inside = std::max(inside, d);
  }
  return outside > 0 ? std::sqrt(outside) : inside;
}

TEST(VoxelShrinkWrap, ClosedSurfacesAreEnclosedInsideExteriorOutsideAndSurfaceOnTheWalls) {
  const double v = 0.3;  // the cube's walls fall inside voxel layers, not on their faces
  const double half = v / 2, diagonal = 1.001 * std::sqrt(3.0) * v / 2;  // past a voxel's corners
  {
    SCOPED_TRACE("cube.off scaled to side 20");
    const Wrap w = RunWrap(OffTriangles("cube.off", 10), v, 2, 0);
    Expectation in{"inside"}, out{"outside"}, wall{"crossed by a wall"};
    ForEachVoxel(w, [&](const Vec& x, int state) {
      const double d = CubeSignedDistance(x, 10);
      if (d < -diagonal) in.Check(state == kEnclosed, x, state);
      if (d > diagonal) out.Check(state == kExterior, x, state);
      // A voxel whose centre lies within half a side of a wall's plane, over the wall,
      // has the wall through it.
      for (int a = 0; a < 3; ++a) {
        const double b = std::fabs(x[(a + 1) % 3]), c = std::fabs(x[(a + 2) % 3]);
        if (std::fabs(std::fabs(x[a]) - 10) < 0.999 * half && b < 10 - half && c < 10 - half) {
          wall.Check(state == kSurface, x, state);
        }
      }
    });
    in.Expect(), out.Expect(), wall.Expect();
  }
  {
    SCOPED_TRACE("sphere.off scaled to radius 10");
    const std::vector<Triangle> sphere = OffTriangles("sphere.off", 20);
    // The polyhedron lies between its faces' nearest plane and its vertices' sphere.
    double inner = HUGE_VAL, outer = 0;
    Vec lo = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (const Triangle& t : sphere) {
      Vec p[3];
      for (int i = 0; i < 3; ++i) {
        p[i] = {t.vertices[i].x, t.vertices[i].y, t.vertices[i].z};
        outer = std::max(outer, std::hypot(p[i][0], p[i][1], p[i][2]));
        for (int a = 0; a < 3; ++a) lo[a] = std::min(lo[a], p[i][a]), hi[a] = std::max(hi[a], p[i][a]);
      }
      const Vec u = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
      const Vec s = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
      const Vec n = {u[1] * s[2] - u[2] * s[1], u[2] * s[0] - u[0] * s[2], u[0] * s[1] - u[1] * s[0]};
      inner = std::min(inner, std::fabs(n[0] * p[0][0] + n[1] * p[0][1] + n[2] * p[0][2]) / std::hypot(n[0], n[1], n[2]));
    }
    ASSERT_GT(inner, 9);
    const Wrap w = RunWrap(sphere, v, 2, 0);
    Expectation in{"inside"}, out{"outside"}, box{"enclosed within the bounding box"};
    ForEachVoxel(w, [&](const Vec& x, int state) {
      const double r = std::hypot(x[0], x[1], x[2]);
      if (r < inner - diagonal) in.Check(state == kEnclosed, x, state);
      if (r > outer + diagonal) out.Check(state == kExterior, x, state);
      if (state == kEnclosed) {
        bool within = true;
        for (int a = 0; a < 3; ++a) within = within && x[a] > lo[a] && x[a] < hi[a];
        box.Check(within, x, state);
      }
    });
    in.Expect(), out.Expect(), box.Expect();
  }
}

// The distances from x to the cube's six walls, nearest first, one per axis.
std::array<double, 3> WallDistances(const Vec& x, double s) {
  std::array<double, 3> d = {s - std::fabs(x[0]), s - std::fabs(x[1]), s - std::fabs(x[2])};
  std::sort(d.begin(), d.end());
  return d;
}

// The distance from x to the square [-w/2, w/2]^2 of the plane z = s.
double DistanceToHole(const Vec& x, double s, double w) {
  const double dx = std::max(0.0, std::fabs(x[0]) - w / 2), dy = std::max(0.0, std::fabs(x[1]) - w / 2);
  return std::sqrt(dx * dx + dy * dy + (x[2] - s) * (x[2] - s));
}

TEST(VoxelShrinkWrap, HolesBelowTheHoleSizeAreSealedAndWiderOnesLetTheWrapIn) {
  // HoleSize 2 (h = 1) on a cube of side 20.
  const double s = 10, holeSize = 2, h = holeSize / 2, v = 0.3;
  const double diagonal = std::sqrt(3.0) * v / 2;
  {
    SCOPED_TRACE("hole of width HoleSize / 2");
    const Wrap w = RunWrap(BoxWithHole(s, 0.5 * holeSize), v, holeSize, 0);
    Expectation notEnclosed{"inside, not enclosed"}, sealed{"inside, away from the hole"};
    ForEachVoxel(w, [&](const Vec& x, int state) {
      if (CubeSignedDistance(x, s) >= -diagonal) return;
      notEnclosed.Check(state != kEnclosed, x, state);
      if (DistanceToHole(x, s, 0.5 * holeSize) > holeSize + 2 * v) sealed.Check(state == kSealed, x, state);
    });
    notEnclosed.Expect(), sealed.Expect(10000);
  }
  {
    SCOPED_TRACE("hole of width 2 HoleSize");
    const Wrap w = RunWrap(BoxWithHole(s, 2 * holeSize), v, holeSize, 0);
    // The wrap reaches every wall down to its surface voxels; only along the inner edges
    // and corners, where a ball of radius h cannot fit, may it leave voxels sealed.
    Expectation open{"inside, off the inner edges"}, reachable{"inside"};
    ForEachVoxel(w, [&](const Vec& x, int state) {
      if (CubeSignedDistance(x, s) >= -diagonal) return;
      reachable.Check(state == kExterior || state == kSealed, x, state);
      if (WallDistances(x, s)[1] >= h + 2 * v) open.Check(state == kExterior, x, state);
    });
    open.Expect(10000), reachable.Expect();
  }
}

TEST(VoxelShrinkWrap, SlotsBelowTheGapSizeAreSealedAndWiderOnesStayOpen) {
  // Plates of side 20 = 10 g, g = 2, with a small hole size (h = 0.1).
  const double s = 10, g = 2, holeSize = 0.2, v = 0.15;
  const double half = v / 2;
  {
    SCOPED_TRACE("plates g / 2 apart");
    const double d = 0.5 * g;
    const Wrap w = RunWrap(Plates(s, d), v, holeSize, g);
    Expectation sealed{"inside the slot, away from its border"};
    ForEachVoxel(w, [&](const Vec& x, int state) {
      const bool inSlot = std::fabs(x[2]) < d / 2 - std::sqrt(3.0) * half;
      if (inSlot && s - std::max(std::fabs(x[0]), std::fabs(x[1])) > g + 2 * v) sealed.Check(state == kSealed, x, state);
    });
    sealed.Expect(1000);
  }
  {
    SCOPED_TRACE("plates 2 g apart");
    const Wrap w = RunWrap(Plates(s, 2 * g), v, holeSize, g);
    Expectation open{"the slot's mid-plane"};
    ForEachVoxel(w, [&](const Vec& x, int state) {
      if (std::fabs(x[2]) < half && std::max(std::fabs(x[0]), std::fabs(x[1])) < s) {
        open.Check(state == kExterior, x, state);
      }
    });
    open.Expect(1000);
  }
}

TEST(VoxelShrinkWrap, ObjectsAndConfigurations) {
  for (const int type : {-1, 0, 1, 3}) EXPECT_EQ(hdw::geometry::createVoxelShrinkWrapObject(type), nullptr) << type;
  const auto object = hdw::geometry::createVoxelShrinkWrapObject(2);
  ASSERT_NE(object, nullptr);

  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const struct {
    float v, h, p, m, g;
  } bad[] = {
      {0, 1, 1, 1, 1},   {-1, 1, 1, 1, 1}, {nan, 1, 1, 1, 1}, {inf, 1, 1, 1, 1}, {1, -1, 1, 1, 1},
      {1, 1, -1, 1, 1},  {1, 1, 1, -1, 1}, {1, 1, 1, 1, -1},  {1, nan, 1, 1, 1}, {1, 1, nan, 1, 1},
      {1, 1, 1, nan, 1}, {1, 1, 1, 1, nan}, {1, 1, 1, 1, inf},
  };
  for (const auto& c : bad) {
    EXPECT_EQ(object->createVoxelShrinkWrapConfig(c.v, c.h, c.p, c.m, c.g, false, false), nullptr)
        << c.v << " " << c.h << " " << c.p << " " << c.m << " " << c.g;
  }
  const auto config = object->createVoxelShrinkWrapConfig(0.5f, 1, 2, 3, 4, true, false);
  ASSERT_NE(config, nullptr);
  EXPECT_EQ(config->voxelSize(), 0.5f);
  EXPECT_EQ(config->holeSize(), 1);
  EXPECT_EQ(config->penetrationDepth(), 2);
  EXPECT_EQ(config->minPenetrationDepth(), 3);
  EXPECT_EQ(config->gapSize(), 4);
  EXPECT_TRUE(config->flag(0));
  EXPECT_FALSE(config->flag(1));
  EXPECT_NE(object->createVoxelShrinkWrapConfig(1, 0, 0, 0, 0, false, false), nullptr) << "zero lengths but v";
  EXPECT_TRUE(object->dump("VSW_dump.raw"));
}

TEST(VoxelShrinkWrap, StatesBeforeAndAfterARunAndOutsideTheGrid) {
  const float origin[3] = {0, 0, 0}, far[3] = {1e6f, 0, 0};
  const auto object = hdw::geometry::createVoxelShrinkWrapObject(2);
  const auto config = object->createVoxelShrinkWrapConfig(0.5f, 1, 1, 0, 0, false, false);
  EXPECT_EQ(object->getVoxelState(origin), -1) << "before a run";
  EXPECT_EQ(object->run(nullptr), hdw::geometry::VSW_INVALID_INPUT);
  EXPECT_EQ(object->getVoxelState(origin), -1) << "after a failed run";

  EXPECT_EQ(object->run(config), 0) << "no triangles";
  EXPECT_EQ(object->getVoxelState(origin), 0);
  EXPECT_EQ(object->getVoxelState(far), 0);
  VoxelGridView grid{};
  EXPECT_FALSE(hdw::geometry::voxelGridOf(*object, grid));

  // The cube's states at voxel centres are the accessor's; far away, 0. Replacing the
  // triangles (append false) takes effect at the next run.
  object->addSTLTriangles(OffTriangles("sphere.off", 20), true);
  object->addSTLTriangles(OffTriangles("cube.off", 2), false);
  ASSERT_EQ(object->run(config), 0);
  ASSERT_TRUE(hdw::geometry::voxelGridOf(*object, grid));
  EXPECT_LT(grid.dims[0], 30) << "only the cube of side 4 is held";
  for (std::int64_t i = 0; i < grid.dims[0]; ++i) {
    const std::int64_t j = grid.dims[1] / 2, k = grid.dims[2] / 2;
    const float centre[3] = {static_cast<float>(grid.origin[0] + (i + 0.5) * grid.spacing),
                             static_cast<float>(grid.origin[1] + (j + 0.5) * grid.spacing),
                             static_cast<float>(grid.origin[2] + (k + 0.5) * grid.spacing)};
    EXPECT_EQ(object->getVoxelState(centre), hdw::geometry::voxelStateAt(*object, i, j, k)) << i;
  }
  EXPECT_EQ(object->getVoxelState(origin), kEnclosed);
  EXPECT_EQ(object->getVoxelState(far), 0);
  EXPECT_EQ(hdw::geometry::voxelStateAt(*object, -1, 0, 0), 0);
  EXPECT_EQ(hdw::geometry::voxelStateAt(*object, 0, grid.dims[1], 0), 0);
}

TEST(VoxelShrinkWrap, AGridPastTwoToTheThirtyFirstVoxelsFailsBeforeAnyAllocation) {
  const auto object = hdw::geometry::createVoxelShrinkWrapObject(2);
  object->addSTLTriangles(OffTriangles("cube.off", 10), true);
  // Side 20 at v = 0.01: about 2000^3 voxels.
  const auto config = object->createVoxelShrinkWrapConfig(0.01f, 0, 0, 0, 0, false, false);
  alloc::FailAllocation(0);
  const int status = object->run(config);
  EXPECT_FALSE(alloc::StopFailing()) << "an allocation was attempted";
  EXPECT_EQ(status, hdw::geometry::VSW_GRID_TOO_LARGE);
  const float origin[3] = {0, 0, 0};
  EXPECT_EQ(object->getVoxelState(origin), -1);
}

TEST(VoxelShrinkWrap, MemoryRunningOutFailsTheRunWithCodeTwoAndLeavesNoStates) {
  const auto object = hdw::geometry::createVoxelShrinkWrapObject(2);
  object->addSTLTriangles(OffTriangles("cube.off", 1), true);
  // Small sets (h below one voxel), so that every allocation can be made to fail in turn.
  const auto config = object->createVoxelShrinkWrapConfig(0.5f, 0.2f, 0.2f, 0, 0, false, false);
  const float origin[3] = {0, 0, 0};
  int failures = 0;
  for (long n = 0; n < 100000; ++n) {
    alloc::FailAllocation(n);
    const int status = object->run(config);
    if (!alloc::StopFailing()) {
      EXPECT_EQ(status, 0);
      break;
    }
    ++failures;
    ASSERT_EQ(status, hdw::geometry::VSW_OUT_OF_MEMORY) << "allocation " << n;
    ASSERT_EQ(object->getVoxelState(origin), -1) << "allocation " << n;
  }
  EXPECT_GT(failures, 5);
  EXPECT_EQ(object->getVoxelState(origin), kEnclosed);

  // Triangles that cannot be added throw and leave those held.
  const std::vector<Triangle> more = OffTriangles("sphere.off", 1);
  alloc::FailAllocation(0);
  EXPECT_THROW(object->addSTLTriangles(more, true), std::bad_alloc);
  alloc::StopFailing();
  ASSERT_EQ(object->run(config), 0);
  EXPECT_EQ(object->getVoxelState(origin), kEnclosed);
}

}  // namespace
}  // namespace kyt::test
