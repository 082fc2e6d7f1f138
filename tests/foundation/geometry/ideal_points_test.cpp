// Orthonormalisation and the ideal-point constructions of the ball optimizer.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>

#include "foundation/geometry/basis.hpp"
#include "foundation/geometry/ideal_points.hpp"
#include "foundation/geometry/mesh_geometry_ops.hpp"
#include "foundation/geometry/vector3.hpp"
#include "foundation/mesh/mesh_store.hpp"
#include "geometry_fixture.hpp"

namespace kyt::kernel {
namespace {

TEST(OrthonormalizeBasis, RandomVectorsBecomeOrthonormalInPlace) {
  std::mt19937 rng(29);
  for (int trial = 0; trial < 50; ++trial) {
    test::Point a = test::RandomPoint(rng), b = test::RandomPoint(rng), c = test::RandomPoint(rng);
    const test::Point a0 = a;
    ASSERT_EQ(OrthonormalizeBasis(a.data(), b.data(), c.data(), a.data(), b.data(), c.data()), 1);
    EXPECT_NEAR(SquaredNorm3(a.data()), 1.0, 1e-12);
    EXPECT_NEAR(SquaredNorm3(b.data()), 1.0, 1e-12);
    EXPECT_NEAR(SquaredNorm3(c.data()), 1.0, 1e-12);
    EXPECT_NEAR(Dot3(a.data(), b.data()), 0.0, 1e-9);
    EXPECT_NEAR(Dot3(a.data(), c.data()), 0.0, 1e-9);
    EXPECT_NEAR(Dot3(b.data(), c.data()), 0.0, 1e-9);
    // The first vector keeps its direction.
    EXPECT_NEAR(Dot3(a.data(), a0.data()), std::sqrt(SquaredNorm3(a0.data())), 1e-12);
  }
}

TEST(OrthonormalizeBasis, FailsForZeroAndParallelInputs) {
  const double x[3] = {1, 0, 0}, twoX[3] = {2, 0, 0}, y[3] = {0, 1, 0}, zero[3] = {0, 0, 0}, xy[3] = {1, 1, 0};
  double u[3] = {9, 9, 9}, v[3], w[3];
  EXPECT_EQ(OrthonormalizeBasis(x, twoX, y, u, v, w), 0);
  EXPECT_EQ(u[0], 9.0);  // nothing written
  EXPECT_EQ(OrthonormalizeBasis(zero, x, y, u, v, w), 0);
  EXPECT_EQ(OrthonormalizeBasis(x, y, xy, u, v, w), 0);  // c in the plane of a and b
}

TEST(RegularApexPoint, EquilateralBaseGivesTheRegularTetrahedronApex) {
  const double s = 3.0, h = std::sqrt(3.0) / 2 * s;
  const double a[3] = {0, 0, 0}, b[3] = {s, 0, 0}, c[3] = {s / 2, h, 0};
  double p[3];
  ASSERT_EQ(RegularApexPoint(a, b, c, p), 1);
  EXPECT_NEAR(p[0], s / 2, 1e-9);
  EXPECT_NEAR(p[1], h / 3, 1e-9);
  EXPECT_NEAR(p[2], std::sqrt(2.0 / 3.0) * s, 1e-9);
  // Every edge to the apex has the base side's length.
  EXPECT_NEAR(test::Distance(p, a), s, 1e-9);
  EXPECT_NEAR(test::Distance(p, c), s, 1e-9);
  // Reversed orientation puts it below.
  ASSERT_EQ(RegularApexPoint(a, c, b, p), 1);
  EXPECT_LT(p[2], 0.0);

  const double l[3] = {2 * s, 0, 0};
  EXPECT_EQ(RegularApexPoint(a, b, l, p), 0);
  EXPECT_EQ(RegularApexPoint(a, b, nullptr, p), 0);
}

TEST(RegularApexPoint, ScaleneBaseGivesTheApexOverItsIncentre) {
  // Each base vertex weighs with its opposite side: the foot is the incentre, the height
  // sqrt(6) / 9 of the perimeter, on the side the normal (b - a) x (c - a) points to.
  std::mt19937 rng(31);
  for (int trial = 0; trial < 50; ++trial) {
    SCOPED_TRACE(trial);
    const test::Point a = test::RandomPoint(rng), b = test::RandomPoint(rng), c = test::RandomPoint(rng);
    const double la = test::Distance(b.data(), c.data()), lb = test::Distance(a.data(), c.data()),
                 lc = test::Distance(a.data(), b.data());
    const double perimeter = la + lb + lc;
    double ab[3], ac[3], n[3];
    Sub3(b.data(), a.data(), ab);
    Sub3(c.data(), a.data(), ac);
    Cross3(ab, ac, n);
    const double ln = std::sqrt(SquaredNorm3(n));
    double p[3];
    ASSERT_EQ(RegularApexPoint(a.data(), b.data(), c.data(), p), 1);
    for (int i = 0; i < 3; ++i) {
      const double foot = (la * a[i] + lb * b[i] + lc * c[i]) / perimeter;
      EXPECT_NEAR(p[i], foot + std::sqrt(6.0) / 9.0 * perimeter * n[i] / ln, 1e-9 * perimeter);
    }
  }
}

TEST(RegularApexPoint, GivesTheBitsOfThePlainFormula) {
  // The smoother's targets, and so the meshes, depend on every bit: the apex must be the
  // plain formula's, whatever lanes it is computed in (a sum taken in another order or a
  // side length read from the wrong pair differs in the last bits only).
  const auto plain = [](const double* a, const double* b, const double* c, double* out) {
    double ab[3], ac[3], n[3];
    Sub3(b, a, ab);
    Sub3(c, a, ac);
    Cross3(ab, ac, n);
    const double ln = std::sqrt(SquaredNorm3(n));
    const double lBC = std::sqrt(SquaredDistance3(b, c)), lAC = std::sqrt(SquaredDistance3(a, c)),
                 lAB = std::sqrt(SquaredDistance3(a, b));
    const double p = lAB + lAC + lBC;
    const double h = p * 0.27216552697 / ln;
    for (int i = 0; i < 3; ++i) out[i] = (lBC * a[i] + lAC * b[i] + lAB * c[i]) / p + h * n[i];
  };
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> jitter(-1.0, 1.0);
  for (const double scale : {1e-7, 1e-3, 1.0, 1e4}) {
    for (const double offset : {0.0, 1.0, -250.0}) {
      for (int trial = 0; trial < 200; ++trial) {
        double x[3][3];
        for (auto& point : x) {
          for (double& value : point) value = offset + scale * jitter(rng);
        }
        double want[3], got[3];
        plain(x[0], x[1], x[2], want);
        ASSERT_EQ(RegularApexPoint(x[0], x[1], x[2], got), 1);
        for (int i = 0; i < 3; ++i) {
          ASSERT_EQ(std::bit_cast<std::uint64_t>(got[i]), std::bit_cast<std::uint64_t>(want[i]))
              << "scale " << scale << " offset " << offset << " trial " << trial << " coordinate " << i;
        }
      }
    }
  }
}

TEST(RightAnglePointOppositeEdge, SeesTheEdgeUnderARightAngleOnTheFarSide) {
  auto k = test::KernelWithPoints({{0, 0, 0}, {1, 0, 0}, {0.3, 1, 0}, {0.2, 0.3, 1}, {5, 5, 5}});
  const int q[4] = {1, 2, 3, 4};
  for (int v = 1; v <= 4; ++v) {
    SCOPED_TRACE(v);
    // The face rotation (A, B, C) for each position of v.
    const int faces[5][3] = {{0, 0, 0}, {4, 2, 3}, {1, 3, 4}, {2, 4, 1}, {3, 1, 2}};
    const double* A = test::At(*k, faces[v][0]);
    const double* B = test::At(*k, faces[v][1]);
    const double* C = test::At(*k, faces[v][2]);
    double p[3];
    ASSERT_EQ(KernelMesh::RightAnglePointOppositeEdge(*k, v, q, p), 1);
    double pa[3], pb[3];
    Sub3(A, p, pa);
    Sub3(B, p, pb);
    EXPECT_NEAR(Dot3(pa, pb), 0.0, 1e-12);  // right angle at p
    // In the plane (A, B, C), on the far side of AB from C.
    double n[3], ab[3], ac[3], ap[3];
    Sub3(B, A, ab);
    Sub3(C, A, ac);
    Sub3(p, A, ap);
    Cross3(ab, ac, n);
    EXPECT_NEAR(Dot3(n, ap), 0.0, 1e-12);
    double sideC[3], sideP[3];
    Cross3(ab, ac, sideC);
    Cross3(ab, ap, sideP);
    EXPECT_LT(Dot3(sideC, sideP), 0.0);
  }
  double p[3];
  EXPECT_EQ(KernelMesh::RightAnglePointOppositeEdge(*k, 5, q, p), 0);
}

TEST(EquilateralApexPoint, ApexOnTheSideOppositeTheVertexTowardIt) {
  auto k = test::KernelWithPoints({{0, 0, 0}, {2, 0, 0}, {1, 3, 0}, {9, 9, 9}});
  const int t[3] = {1, 2, 3};
  const int others[4][2] = {{0, 0}, {2, 3}, {1, 3}, {1, 2}};
  for (int v = 1; v <= 3; ++v) {
    SCOPED_TRACE(v);
    double p[3];
    ASSERT_EQ(KernelMesh::EquilateralApexPoint(*k, v, t, p), 1);
    const double* u = test::At(*k, others[v][0]);
    const double* w = test::At(*k, others[v][1]);
    const double side = test::Distance(u, w);
    EXPECT_NEAR(test::Distance(p, u), side, 1e-9);
    EXPECT_NEAR(test::Distance(p, w), side, 1e-9);
    EXPECT_NEAR(p[2], 0.0, 1e-12);
    // Same side of line (u, w) as v.
    double uw[3], up[3], uv[3], c1[3], c2[3];
    Sub3(w, u, uw);
    Sub3(p, u, up);
    Sub3(test::At(*k, v), u, uv);
    Cross3(uw, up, c1);
    Cross3(uw, uv, c2);
    EXPECT_GT(Dot3(c1, c2), 0.0);
  }
  double p[3];
  EXPECT_EQ(KernelMesh::EquilateralApexPoint(*k, 4, t, p), 0);
  EXPECT_EQ(KernelMesh::EquilateralApexPoint(*k, 1, nullptr, p), 0);
}

}  // namespace
}  // namespace kyt::kernel
