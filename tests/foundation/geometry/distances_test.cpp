// Point-segment and point-triangle distances.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "foundation/geometry/mesh_geometry_ops.hpp"
#include "foundation/geometry/orientation.hpp"
#include "foundation/mesh/mesh_store.hpp"
#include "geometry_fixture.hpp"

namespace kyt::kernel {
namespace {

using test::Point;

double Squared(const double* a, const double* b) {
  const double d = test::Distance(a, b);
  return d * d;
}

TEST(PointSegmentSquaredDistance, ClosestPointAndUnclampedParameter) {
  struct Case {
    const char* name;
    Point p, a, b;
    double distance2, t;
    Point closest;
  };
  const Case cases[] = {
      {"interior", {1, 1, 0}, {0, 0, 0}, {2, 0, 0}, 1.0, 0.5, {1, 0, 0}},
      {"before a", {-1, 1, 0}, {0, 0, 0}, {2, 0, 0}, 2.0, -0.5, {0, 0, 0}},
      {"beyond b", {3, 0, 2}, {0, 0, 0}, {2, 0, 0}, 5.0, 1.5, {2, 0, 0}},
      {"degenerate segment", {1, 2, 2}, {0, 0, 0}, {0, 0, 0}, 9.0, 0.0, {0, 0, 0}},
      {"on the segment", {0.5, 0.5, 0.5}, {0, 0, 0}, {1, 1, 1}, 0.0, 0.5, {0.5, 0.5, 0.5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double t = -99, q[3];
    EXPECT_NEAR(KernelMesh::PointSegmentSquaredDistance(c.p.data(), c.a.data(), c.b.data(), &t, q), c.distance2,
                1e-14);
    EXPECT_NEAR(t, c.t, 1e-14);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(q[i], c.closest[i], 1e-14);
    // The outputs are optional.
    EXPECT_NEAR(KernelMesh::PointSegmentSquaredDistance(c.p.data(), c.a.data(), c.b.data()), c.distance2, 1e-14);
  }
}

TEST(PointTriangleSquaredDistance, RegionsAndUnnormalisedWeights) {
  // Legs (2, 0, 0) and (0, 1, 0): |N| = 2.
  const double A[3] = {0, 0, 0}, B[3] = {2, 0, 0}, C[3] = {0, 1, 0};
  double w[3], q[3];
  // P = A: weights (|N|^2, 0, 0) = (4, 0, 0), the answer is the vertex.
  EXPECT_EQ(KernelMesh::PointTriangleSquaredDistance(A, A, B, C, q, w), 0.0);
  EXPECT_DOUBLE_EQ(w[0], 4.0);
  EXPECT_DOUBLE_EQ(w[1], 0.0);
  EXPECT_DOUBLE_EQ(w[2], 0.0);

  struct Case {
    const char* name;
    Point p;
    double distance2;
    Point closest;
  };
  const Case cases[] = {
      {"above the interior", {0.5, 0.25, 3}, 9.0, {0.5, 0.25, 0}},
      {"below the interior", {0.5, 0.25, -2}, 4.0, {0.5, 0.25, 0}},
      {"beyond vertex b", {3, -1, 0}, 2.0, {2, 0, 0}},
      {"beyond vertex c", {-1, 2, 1}, 3.0, {0, 1, 0}},
      {"beyond vertex a", {-1, -1, 0}, 2.0, {0, 0, 0}},
      {"outside side ab", {1, -2, 0}, 4.0, {1, 0, 0}},
      {"outside side ac", {-3, 0.5, 4}, 25.0, {0, 0.5, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(KernelMesh::PointTriangleSquaredDistance(c.p.data(), A, B, C, q, w), c.distance2, 1e-12);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(q[i], c.closest[i], 1e-12);
  }
  // Inside, the weights are the barycentric coordinates times |N|^2.
  const double P[3] = {0.5, 0.25, 1};
  KernelMesh::PointTriangleSquaredDistance(P, A, B, C, nullptr, w);
  EXPECT_NEAR(w[0], 4 * 0.5, 1e-12);
  EXPECT_NEAR(w[1], 4 * 0.25, 1e-12);
  EXPECT_NEAR(w[2], 4 * 0.25, 1e-12);
}

TEST(PointTriangleSquaredDistance, DegenerateTriangleAnswersWithVertexA) {
  const double A[3] = {1, 0, 0}, B[3] = {2, 0, 0}, C[3] = {3, 0, 0}, P[3] = {2, 1, 0};
  double q[3], w[3];
  EXPECT_DOUBLE_EQ(KernelMesh::PointTriangleSquaredDistance(P, A, B, C, q, w), 2.0);
  EXPECT_EQ(q[0], 1.0);
  EXPECT_EQ(w[0], 0.0);
  EXPECT_EQ(w[1], 0.0);
  EXPECT_EQ(w[2], 0.0);
}

// Beyond an obtuse corner the weights point to the corner vertex (or to the wrong side),
// while the nearest point lies inside a side next to it.
TEST(PointTriangleSquaredDistance, BeyondAnObtuseCornerTheNearestSideWins) {
  // Angle of about 158 degrees at A.
  const double A[3] = {0, 0, 0}, B[3] = {4, 0.5, 0}, C[3] = {-4, 1, 0};
  // Behind A (both other weights negative), close to side AB.
  const double P[3] = {1, -1, 0};
  double q[3], w[3];
  const double d2 = KernelMesh::PointTriangleSquaredDistance(P, A, B, C, q, w);
  ASSERT_LT(w[1], 0.0);
  ASSERT_LT(w[2], 0.0);
  double t;
  double onAB[3];
  const double expected = KernelMesh::PointSegmentSquaredDistance(P, A, B, &t, onAB);
  ASSERT_GT(t, 0.0);  // the foot is strictly inside side AB, not at A
  EXPECT_NEAR(d2, expected, 1e-12);
  EXPECT_LT(d2, 2.0);  // |P - A|^2
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(q[i], onAB[i], 1e-12);
}

// The answer is the distance to the closest point it reports, that point lies on the
// triangle, and no sampled point of the triangle is nearer.
TEST(PointTriangleSquaredDistance, ClosestPointIsOnTheTriangleAndNearest) {
  std::mt19937 rng(17);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (int trial = 0; trial < 200; ++trial) {
    const Point a = test::RandomPoint(rng), b = test::RandomPoint(rng), c = test::RandomPoint(rng);
    const Point p = test::RandomPoint(rng, -2.0, 2.0);
    double q[3];
    const double d2 = KernelMesh::PointTriangleSquaredDistance(p.data(), a.data(), b.data(), c.data(), q);
    EXPECT_NEAR(d2, Squared(p.data(), q), 1e-9);
    // q in the triangle: the three sub-areas add up to the whole.
    double n[3];
    const double whole = TriangleUnitNormal(a.data(), b.data(), c.data(), n);
    const double parts = TriangleUnitNormal(q, b.data(), c.data(), n) + TriangleUnitNormal(a.data(), q, c.data(), n) +
                         TriangleUnitNormal(a.data(), b.data(), q, n);
    EXPECT_NEAR(parts, whole, 1e-7 * (1 + whole));
    for (int s = 0; s < 50; ++s) {
      double x = u(rng), y = u(rng);
      if (x + y > 1) x = 1 - x, y = 1 - y;
      double r[3];
      for (int i = 0; i < 3; ++i) r[i] = a[i] + x * (b[i] - a[i]) + y * (c[i] - a[i]);
      EXPECT_LE(d2, Squared(p.data(), r) + 1e-9);
    }
  }
}

}  // namespace
}  // namespace kyt::kernel
