// Orientation determinant, triangle unit normals, mean normals and in-plane side normals.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>

#include "foundation/geometry/determinant3.hpp"
#include "foundation/geometry/mesh_geometry_ops.hpp"
#include "foundation/geometry/orientation.hpp"
#include "foundation/geometry/vector3.hpp"
#include "foundation/mesh/mesh_store.hpp"
#include "geometry_fixture.hpp"

namespace kyt::kernel {
namespace {

using test::Point;

Point Cross(const Point& a, const Point& b, const Point& c) {
  const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const double w[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  return {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
}

TEST(OrientedVolume, UnitCornerTetrahedronIsOne) {
  const double a[3] = {0, 0, 0}, b[3] = {1, 0, 0}, c[3] = {0, 1, 0}, d[3] = {0, 0, 1};
  EXPECT_EQ(OrientedVolume(a, b, c, d), 1.0);
  EXPECT_EQ(OrientedVolume(a, c, b, d), -1.0);
  EXPECT_EQ(OrientedVolume(a, b, c, a), 0.0);
}

// The sign follows the parity of the vertex permutation; the magnitude is six times the
// volume and does not depend on the order or on a rigid motion.
TEST(OrientedVolume, SignFollowsPermutationParityAndMagnitudeIsInvariant) {
  std::mt19937 rng(11);
  for (int trial = 0; trial < 50; ++trial) {
    std::array<Point, 4> p;
    for (Point& q : p) q = test::RandomPoint(rng);
    const double v0 = OrientedVolume(p[0].data(), p[1].data(), p[2].data(), p[3].data());
    ASSERT_GT(std::fabs(v0), 1e-6);
    // d on the side of the normal (b - a) x (c - a) means positive.
    const Point n = Cross(p[0], p[1], p[2]);
    const double side = n[0] * (p[3][0] - p[0][0]) + n[1] * (p[3][1] - p[0][1]) + n[2] * (p[3][2] - p[0][2]);
    EXPECT_EQ(v0 > 0, side > 0);

    std::array<int, 4> perm = {0, 1, 2, 3};
    do {
      int inversions = 0;
      for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j) inversions += perm[i] > perm[j];
      const double v = OrientedVolume(p[perm[0]].data(), p[perm[1]].data(), p[perm[2]].data(), p[perm[3]].data());
      EXPECT_NEAR(v, inversions % 2 == 0 ? v0 : -v0, 1e-12 * std::max(1.0, std::fabs(v0)));
    } while (std::next_permutation(perm.begin(), perm.end()));

    const test::RigidMotion m = test::RandomMotion(rng);
    std::array<Point, 4> q;
    for (int i = 0; i < 4; ++i) q[i] = m(p[i]);
    EXPECT_NEAR(OrientedVolume(q[0].data(), q[1].data(), q[2].data(), q[3].data()), v0, 1e-9);
  }
}

struct NormalCase {
  const char* name;
  Point a, b, c;
};

// Whichever pair of sides the routine crosses, the result has the orientation and the
// length of (b - a) x (c - a).
TEST(TriangleUnitNormal, MatchesTheReferenceCrossProductForEveryShortestSide) {
  const double h = std::sqrt(3.0) / 2;
  const NormalCase cases[] = {
      {"equilateral", {0, 0, 0}, {1, 0, 0}, {0.5, h, 0}},
      {"sliver, shortest side bc", {0, 0, 0}, {10, 0, 0}, {10, 1e-3, 1e-4}},
      {"sliver, shortest side ab", {0, 0, 0}, {1e-3, 0, 1e-4}, {7, 3, 1}},
      {"sliver, shortest side ac", {0, 0, 0}, {5, -2, 1}, {0, 1e-3, -1e-3}},
      {"needle", {1, 1, 1}, {1 + 1e-7, 1, 1}, {1, 1 + 1e-7, 1 + 1e-9}},
      {"obtuse", {0, 0, 0}, {4, 0, 0}, {2, 0.1, 0}},
  };
  for (const NormalCase& c : cases) {
    SCOPED_TRACE(c.name);
    double n[3];
    const double len = TriangleUnitNormal(c.a.data(), c.b.data(), c.c.data(), n);
    const Point ref = Cross(c.a, c.b, c.c);
    const double refLen = std::sqrt(ref[0] * ref[0] + ref[1] * ref[1] + ref[2] * ref[2]);
    EXPECT_NEAR(len, refLen, 1e-9 * refLen);
    EXPECT_NEAR(SquaredNorm3(n), 1.0, 1e-12);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(n[i], ref[i] / refLen, 1e-6);
  }
}

TEST(TriangleUnitNormal, CollinearAndCoincidentPointsGiveZero) {
  const Point cases[][3] = {{{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}, {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}}};
  for (const auto& c : cases) {
    double n[3] = {7, 7, 7};
    EXPECT_EQ(TriangleUnitNormal(c[0].data(), c[1].data(), c[2].data(), n), 0.0);
    EXPECT_EQ(n[0], 0.0);
    EXPECT_EQ(n[1], 0.0);
    EXPECT_EQ(n[2], 0.0);
  }
}

TEST(Vector3Normalize, LeavesZeroAndNonFiniteVectorsUnchanged) {
  double v[3] = {3, 0, 4};
  Vector3Normalize(v);
  EXPECT_DOUBLE_EQ(v[0], 0.6);
  EXPECT_DOUBLE_EQ(v[2], 0.8);
  double z[3] = {0, 0, 0};
  Vector3Normalize(z);
  EXPECT_EQ(z[0], 0.0);
  double tiny[3] = {1e-200, 0, 0};  // squared length underflows to 0
  Vector3Normalize(tiny);
  EXPECT_EQ(tiny[0], 1e-200);
}

TEST(TetraMeanFaceNormal, PlanarQuadrilateralGivesItsNormal) {
  // A parallelogram in the plane x + y + z = 1, counter-clockwise
  // seen from the side of (1, 1, 1).
  const double a[3] = {1, 0, 0}, b[3] = {0, 1, 0}, c[3] = {-0.5, 0.5, 1}, d[3] = {0.5, -0.5, 1};
  double n[3];
  KernelMesh::TetraMeanFaceNormal(a, b, c, d, n);
  const double s = 1 / std::sqrt(3.0);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(n[i], s, 1e-12);
  // Reversing the boundary order reverses the normal.
  KernelMesh::TetraMeanFaceNormal(a, d, c, b, n);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(n[i], -s, 1e-12);
}

TEST(InPlaneEdgeNormal, PointsTowardTheThirdVertexWithinThePlane) {
  std::mt19937 rng(5);
  for (int trial = 0; trial < 20; ++trial) {
    const Point p0 = test::RandomPoint(rng), p1 = test::RandomPoint(rng), p2 = test::RandomPoint(rng);
    double v[3], n[3];
    InPlaneEdgeNormal(p0.data(), p1.data(), p2.data(), v);
    TriangleUnitNormal(p0.data(), p1.data(), p2.data(), n);
    const double e[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
    const double toP2[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
    EXPECT_NEAR(SquaredNorm3(v), 1.0, 1e-12);
    EXPECT_NEAR(Dot3(v, n), 0.0, 1e-9);
    EXPECT_NEAR(Dot3(v, e), 0.0, 1e-9);
    EXPECT_GT(Dot3(v, toP2), 0.0);
  }
  // No direction for a degenerate triangle: the zero vector, not NaN.
  const double a[3] = {0, 0, 0}, b[3] = {1, 0, 0}, c[3] = {2, 0, 0};
  double v[3];
  InPlaneEdgeNormal(a, b, c, v);
  EXPECT_EQ(SquaredNorm3(v), 0.0);
}

// det(P, C, Q) = Q . (P x C) in the argument order of the edge walks, on unit vectors:
// the right-handed and left-handed frames, a repeated vector and a tilted triple.
TEST(Determinant3, ThreeUnitVectorsGiveTheirTripleProduct) {
  const double s = 1.0 / std::sqrt(2.0);
  struct Row {
    std::array<double, 3> P, C, Q;
  };
  const Row rows[] = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                      {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},
                      {{1, 0, 0}, {1, 0, 0}, {0, 1, 0}},
                      {{s, s, 0}, {0, s, s}, {s, 0, s}}};
  for (const Row& r : rows) {
    double pc[3];
    Cross3(r.P.data(), r.C.data(), pc);
    const double triple = Dot3(r.Q.data(), pc);
    EXPECT_NEAR(Determinant3(r.P.data(), r.C.data(), r.Q.data()), triple, 1e-15);
    EXPECT_NEAR(Determinant3(r.C[0], r.Q[0], r.P[0], r.C[1], r.Q[1], r.P[1], r.C[2], r.Q[2], r.P[2]), triple, 1e-15);
  }
  EXPECT_EQ(Determinant3(rows[0].P.data(), rows[0].C.data(), rows[0].Q.data()), 1.0);
  EXPECT_EQ(Determinant3(rows[1].P.data(), rows[1].C.data(), rows[1].Q.data()), -1.0);
}

}  // namespace
}  // namespace kyt::kernel
