// Triangle area and shape, segment angles and dihedral angles.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "foundation/mesh/mesh_access.hpp"
#include "foundation/geometry/angles.hpp"
#include "foundation/geometry/mesh_geometry_ops.hpp"
#include "foundation/geometry/triangle_measures.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/mesh/mesh_store.hpp"
#include "geometry_fixture.hpp"

namespace kyt::kernel {
namespace {

using test::Point;

// With side 1 and height h = sqrt(3)/2 the area is h / 2, about 0.433, while TriangleAreaMeasure
// gives h, about 0.866, which is twice the area. The shape expected here is the area over
// sqrt(3)/12 x longest side x perimeter: (sqrt(3)/4) / (sqrt(3)/12 x 1 x 3) = 1.
TEST(TriangleMeasures, AreaShapeAndTheirInvariance) {
  const double h = std::sqrt(3.0) / 2;
  const double a[3] = {0, 0, 0}, b[3] = {1, 0, 0}, c[3] = {0.5, h, 0};
  EXPECT_NEAR(TriangleShapeMeasure(a, b, c), 1.0, 1e-15);
  EXPECT_NEAR(TriangleArea(a, b, c), h / 2, 1e-15);
  EXPECT_NEAR(TriangleAreaMeasure(a, b, c), h, 1e-15);

  // Small whole coordinates on one line make the cross product of the sides cancel exactly, so
  // zero is demanded without a tolerance.
  const double p[3] = {0, 0, 0}, q[3] = {1, 1, 1}, r[3] = {3, 3, 3};
  EXPECT_EQ(TriangleShapeMeasure(p, q, r), 0.0);
  EXPECT_EQ(TriangleAreaMeasure(p, q, r), 0.0);
  EXPECT_EQ(TriangleArea(p, q, r), 0.0);

  // A right isosceles triangle: area 1/2, shape 0.5 / (sqrt2 x sqrt3/12 x (2 + sqrt2)).
  const double u[3] = {0, 0, 0}, v[3] = {1, 0, 0}, w[3] = {0, 1, 0};
  // Longest side sqrt2 and perimeter 2 + sqrt2 give 0.5 / 0.697, about 0.717.
  EXPECT_NEAR(TriangleShapeMeasure(u, v, w), 0.5 / (std::sqrt(2.0) * std::sqrt(3.0) / 12 * (2 + std::sqrt(2.0))), 1e-15);

  // Order, rigid motion and scale leave the shape alone; area scales quadratically.
  std::mt19937 rng(3);
  for (int trial = 0; trial < 20; ++trial) {
    const Point x = test::RandomPoint(rng), y = test::RandomPoint(rng), z = test::RandomPoint(rng);
    const double s0 = TriangleShapeMeasure(x.data(), y.data(), z.data());
    EXPECT_GT(s0, 0.0);
    EXPECT_LE(s0, 1.0 + 1e-12);
    EXPECT_NEAR(TriangleShapeMeasure(z.data(), x.data(), y.data()), s0, 1e-12);
    const test::RigidMotion m = test::RandomMotion(rng);
    Point mx = m(x), my = m(y), mz = m(z);
    // Lengths grow by 4, so the area below must grow by 4 x 4 = 16, while the shape, a ratio of
    // areas, stays.
    for (int i = 0; i < 3; ++i) mx[i] *= 4, my[i] *= 4, mz[i] *= 4;
    EXPECT_NEAR(TriangleShapeMeasure(mx.data(), my.data(), mz.data()), s0, 1e-9);
    EXPECT_NEAR(TriangleAreaMeasure(mx.data(), my.data(), mz.data()),
                16 * TriangleAreaMeasure(x.data(), y.data(), z.data()), 1e-8);
    EXPECT_NEAR(TriangleAreaMeasure(x.data(), y.data(), z.data()), 2 * TriangleArea(x.data(), y.data(), z.data()),
                1e-12);
  }
}

TEST(VectorAngle, DegreesAtTheMiddlePoint) {
  struct Case {
    Point a, p, b;
    double degrees;
  };
  const Case cases[] = {
      {{1, 0, 0}, {0, 0, 0}, {0, 1, 0}, 90.0},
      {{2, 0, 0}, {0, 0, 0}, {3, 0, 0}, 0.0},
      {{1, 1, 1}, {0, 0, 0}, {-2, -2, -2}, 180.0},
      {{1, 0, 0}, {0, 0, 0}, {1, std::sqrt(3.0), 0}, 60.0},
      {{5, 5, 5}, {5, 5, 5}, {1, 0, 0}, 90.0},  // a zero side: the plain dot product 0
  };
  // acos is steep near 1 and -1: a cosine off by 1e-16 moves the angle by about 1.4e-8 radians, or
  // 8e-7 degrees, so the 0 and 180 degree rows need this tolerance.
  for (const Case& c : cases) EXPECT_NEAR(VectorAngle(c.a.data(), c.p.data(), c.b.data()), c.degrees, 1e-6);
  // The degree factor itself.
  const double a[3] = {1, 0, 0}, p[3] = {0, 0, 0}, b[3] = {-1, 1e-9, 0};
  // In double 1 + 1e-18 is 1, so the expected value is acos(-1) times the factor.
  EXPECT_DOUBLE_EQ(VectorAngle(a, p, b), std::acos(-1.0 / std::sqrt(1 + 1e-18)) * kDegreesPerRadian);
}

TEST(DihedralAngle, AngleBetweenTriangleNormals) {
  // 1..3 a triangle in z = 0; 4 above its side (1, 2) at 90 degrees; 5 collinear.
  auto k = test::KernelWithPoints({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {2, 0, 0}, {0.5, 0.5, 0}});
  EXPECT_NEAR(KernelMesh::DihedralAngle(*k, 1, 2, 3, 1, 2, 6), 0.0, 1e-6);    // coplanar, same orientation
  EXPECT_NEAR(KernelMesh::DihedralAngle(*k, 1, 2, 3, 2, 1, 6), 180.0, 1e-6);  // coplanar, reversed
  // The normal of (1, 2, 4) points along (0, -1, 0), at right angles to (0, 0, 1).
  EXPECT_NEAR(KernelMesh::DihedralAngle(*k, 1, 2, 3, 1, 2, 4), 90.0, 1e-9);
  // Points 1, 2 and 5 have a zero normal; its dot product is 0, which reads as 90 degrees and not
  // as NaN.
  EXPECT_NEAR(KernelMesh::DihedralAngle(*k, 1, 2, 3, 1, 2, 5), 90.0, 1e-12);  // degenerate

  // The triangle form reads the stored vertex triples.
  const int s = KernelMesh::AppendTriangle(*k), t = KernelMesh::AppendTriangle(*k);
  ASSERT_NE(s, 0);
  ASSERT_NE(t, 0);
  // t runs the shared side from 2 to 1 and s from 1 to 2; the normal of t is along (0, 1, 0).
  const int sv[3] = {1, 2, 3}, tv[3] = {1, 4, 2};
  for (int i = 0; i < 3; ++i) {
    TriangleVertices(k->mesh, s)[i] = sv[i];
    TriangleVertices(k->mesh, t)[i] = tv[i];
  }
  EXPECT_NEAR(KernelMesh::TriangleDihedralAngle(*k, s, t), 90.0, 1e-9);
  // A tolerance of 0.0 asks for the identical double.
  EXPECT_NEAR(KernelMesh::TriangleShape(*k, 1, 2, 3), TriangleShapeMeasure(test::At(*k, 1), test::At(*k, 2), test::At(*k, 3)), 0.0);
  EXPECT_DOUBLE_EQ(KernelMesh::VertexDistance(*k, 2, 3), std::sqrt(2.0));
}

}  // namespace
}  // namespace kyt::kernel
