// Circumsphere of kernel tetrahedra.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "foundation/geometry/mesh_geometry_ops.hpp"
#include "foundation/geometry/orientation.hpp"
#include "foundation/mesh/mesh_store.hpp"
#include "geometry_fixture.hpp"

namespace kyt::kernel {
namespace {

// Checks TetraCircumsphere on a case solved by hand, on random tetrahedra in several vertex
// orders, and on flat or null input. Each test builds a kernel from four points, passes vertex
// numbers that start at 1, and gets back a centre and a squared radius enlarged by the factor
// 1.00000002. In this first case the centre (1, 1, 1) is at squared distance 1 + 1 + 1 = 3 from
// every vertex.
TEST(TetraCircumsphere, CornerTetrahedronOfSideTwo) {
  auto k = test::KernelWithPoints({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 2}});
  const int tetra[4] = {1, 2, 3, 4};
  double c[3], r2 = 0;
  KernelMesh::TetraCircumsphere(*k, tetra, c, &r2);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(c[i], 1.0, 1e-15);
  EXPECT_DOUBLE_EQ(r2, 3.0 * 1.00000002);
}

// The centre is equidistant from the four vertices whatever their order, and the
// margin makes every vertex test strictly inside.
TEST(TetraCircumsphere, CentreIsEquidistantAndVerticesTestInside) {
  std::mt19937 rng(23);
  // The four zero points only reserve slots; every trial overwrites their coordinates.
  auto k = test::KernelWithPoints({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
  for (int trial = 0; trial < 200; ++trial) {
    const double scale = std::pow(10.0, (trial % 7) - 4);  // 1e-4 .. 1e2
    const test::Point origin = test::RandomPoint(rng, -1.0, 1.0);
    for (int v = 0; v < 4; ++v) {
      const test::Point p = test::RandomPoint(rng);
      // Storage counts from 0 while vertex numbers count from 1, so vertex 1 starts at coordinate
      // 0.
      for (int i = 0; i < 3; ++i) k->mesh.coordinates[3 * v + i] = origin[i] + scale * p[i];
    }
    const double vol = OrientedVolume(test::At(*k, 1), test::At(*k, 2), test::At(*k, 3), test::At(*k, 4));
    // Volume grows with the cube of the scale, so the limit is relative to size. A nearly flat
    // tetrahedron has a huge sphere, for which the tolerances below would not hold.
    if (std::fabs(vol) < 1e-3 * scale * scale * scale) continue;  // skip near-flat draws
    const int orders[3][4] = {{1, 2, 3, 4}, {4, 3, 1, 2}, {2, 4, 1, 3}};
    double first[3] = {0, 0, 0};
    for (int o = 0; o < 3; ++o) {
      double c[3], r2;
      KernelMesh::TetraCircumsphere(*k, orders[o], c, &r2);
      for (int v = 1; v <= 4; ++v) {
        const double d = test::Distance(c, test::At(*k, v));
        // Dividing by the margin factor recovers the true squared radius before comparing.
        EXPECT_NEAR(d * d, r2 / 1.00000002, 1e-9 * r2);
        EXPECT_LT(d * d, r2);
      }
      if (o == 0) {
        for (int i = 0; i < 3; ++i) first[i] = c[i];
      } else {
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(c[i], first[i], 1e-9 * scale);
      }
    }
  }
}

// The points are the corners of a unit square in one plane, so the volume is 0 and only finite
// results are required. A null tetrahedron or centre must leave the radius at -7.
TEST(TetraCircumsphere, FlatTetrahedronGetsAFiniteSphereAndNullPointersAreIgnored) {
  auto k = test::KernelWithPoints({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}});
  const int tetra[4] = {1, 2, 3, 4};
  double c[3] = {-7, -7, -7}, r2 = -7;
  KernelMesh::TetraCircumsphere(*k, tetra, c, &r2);
  for (double x : c) EXPECT_TRUE(std::isfinite(x));
  EXPECT_TRUE(std::isfinite(r2));

  double untouched = -7;
  KernelMesh::TetraCircumsphere(*k, nullptr, c, &untouched);
  KernelMesh::TetraCircumsphere(*k, tetra, nullptr, &untouched);
  EXPECT_EQ(untouched, -7);
  KernelMesh::TetraCircumsphere(*k, tetra, c, nullptr);
}

}  // namespace
}  // namespace kyt::kernel
