// Eigen decomposition of symmetric tensors: the cubic solver, the analytic and iterative
// methods, the fallbacks and the sorted form.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "foundation/geometry/vector3.hpp"
#include "foundation/metric/eigen_decomposition.hpp"
#include "metric_fixture.hpp"

namespace kyt::kernel {
namespace {

using test::Tensor;

TEST(SolveCubic, RootCountCodes) {
  double r[3];
  // (x - 1)(x - 2)(x - 3)
  ASSERT_EQ(SolveCubic(-6, 11, -6, r), 1);
  std::sort(r, r + 3);
  EXPECT_NEAR(r[0], 1, 1e-10);
  EXPECT_NEAR(r[1], 2, 1e-10);
  EXPECT_NEAR(r[2], 3, 1e-10);
  // (x - 1)^2 (x - 3): the double root first.
  ASSERT_EQ(SolveCubic(-3, 7, -5, r), 2);
  EXPECT_NEAR(r[0], 1, 1e-12);
  EXPECT_EQ(r[0], r[1]);
  EXPECT_NEAR(r[2], 3, 1e-12);
  // (x - 2)^3
  ASSERT_EQ(SolveCubic(-8, 12, -6, r), 3);
  EXPECT_EQ(r[0], 2.0);
  EXPECT_EQ(r[2], 2.0);
  // x^3 + x and x^3 - 1: one real root only.
  EXPECT_EQ(SolveCubic(0, 1, 0, r), 0);
  EXPECT_EQ(SolveCubic(-1, 0, 0, r), 0);
}

// Eigenvalues decrease, eigenvectors are unit vectors, and they rebuild the tensor.
// Eigenvectors come from each root separately, so their mutual orthogonality is only as
// good as the root's accuracy over the eigenvalue gap; the table checks it where the
// gaps are wide.
void ExpectSoundDecomposition(const Tensor& m, double relative, bool orthogonal) {
  double v[3][3], l[3];
  SortedEigenDecomposition(m.data(), v, l);
  EXPECT_GE(l[0], l[1]);
  EXPECT_GE(l[1], l[2]);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(SquaredNorm3(v[i]), 1.0, 1e-9);
    if (!orthogonal) continue;
    for (int j = i + 1; j < 3; ++j) EXPECT_NEAR(Dot3(v[i], v[j]), 0.0, 1e-9);
  }
  const Tensor back = test::FromEigen(l, v);
  EXPECT_LE(test::MaxDifference(back, m), relative * test::MaxAbs(m)) << "l = " << l[0] << ", " << l[1] << ", " << l[2];
}

TEST(SortedEigenDecomposition, TableOfTensorsRebuildsWithinRelativeTolerance) {
  const test::Frame tilt = test::Rotation({1, 2, 3}, 0.7);
  const test::Frame quarter = test::Rotation({0, 0, 1}, 0.25 * 3.141592653589793);
  struct Case {
    const char* name;
    double l[3];
    test::Frame frame;
  };
  const Case cases[] = {
      {"diagonal", {1, 4, 9}, test::Axes()},
      {"diagonal, unordered", {9, 1, 4}, test::Axes()},
      {"rotated", {2, 5, 11}, tilt},
      {"rotated in a plane", {1, 3, 7}, quarter},
      {"two equal", {4, 4, 1}, tilt},
      {"two equal, the larger pair", {1, 4, 4}, tilt},
      {"three equal", {2.5, 2.5, 2.5}, tilt},
      {"rank two", {3, 1, 0}, tilt},
      {"rank one", {5, 0, 0}, tilt},
      {"indefinite", {2, -1, 0.5}, tilt},
      {"anisotropy 1e8", {1e8, 1, 1e4}, tilt},
      {"large scale", {3e12, 1e12, 2e12}, tilt},
      {"tiny diagonal", {3e-8, 1e-8, 2e-8}, test::Axes()},
      // Below 5e-6 the closed form keeps the diagonal; the iteration, with a smaller
      // residual, replaces it.
      {"tiny rotated", {4e-7, 1e-7, 2e-8}, tilt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectSoundDecomposition(test::FromEigen(c.l, c.frame), 1e-9, true);
  }
}

TEST(SortedEigenDecomposition, RandomPositiveTensorsRebuild) {
  std::mt19937 rng(41);
  std::uniform_real_distribution<double> exponent(-4.0, 4.0);
  for (int trial = 0; trial < 500; ++trial) {
    const double l[3] = {std::pow(10.0, exponent(rng)), std::pow(10.0, exponent(rng)), std::pow(10.0, exponent(rng))};
    SCOPED_TRACE(trial);
    ExpectSoundDecomposition(test::FromEigen(l, test::RandomRotation(rng)), 1e-9, false);
  }
}

TEST(SortedEigenDecomposition, DiagonalAndZeroTensorsGiveExactAnswers) {
  double v[3][3], l[3];
  const double diag[6] = {1, 0, 4, 0, 0, 9};
  SortedEigenDecomposition(diag, v, l);
  EXPECT_EQ(l[0], 9.0);
  EXPECT_EQ(l[1], 4.0);
  EXPECT_EQ(l[2], 1.0);
  const double expectDiag[3][3] = {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_EQ(v[i][j], expectDiag[i][j]);

  const double zero[6] = {0, 0, 0, 0, 0, 0};
  SortedEigenDecomposition(zero, v, l);
  const double expectZero[3][3] = {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(l[i], 0.0);
    for (int j = 0; j < 3; ++j) EXPECT_EQ(v[i][j], expectZero[i][j]);
  }
}

// A closed-form result holding a non-finite number has a finite residual (non-positive
// or NaN eigenvalues are not counted), so it must be refused as a result, not compared.
TEST(EigenDecomposition, NonFiniteResultsFallBackInsteadOfSticking) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const double tensors[][6] = {{nan, 0, 1, 0, 0, 1}, {1, 0, 1, 0, 0, inf}, {2, nan, 1, 0, 0, 1}};
  for (const auto& m : tensors) {
    double l[3], v[3][3];
    EXPECT_EQ(EigenDecomposition(m, l, v), 0);
    SortedEigenDecomposition(m, v, l);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(l[i], 1.0);
      for (int j = 0; j < 3; ++j) EXPECT_EQ(v[i][j], i == j ? 1.0 : 0.0);
    }
  }
}

TEST(AnalyticEigenDecomposition, CodesAndUnscaledShortcuts) {
  double l[3], v[3][3];
  // Tiny tensors keep their diagonal and the unit axes, whatever the off-diagonal terms.
  const double tiny[6] = {1e-6, 2e-6, 3e-6, 0, 0, 4e-6};
  EXPECT_EQ(AnalyticEigenDecomposition(tiny, l, v), 1);
  EXPECT_EQ(l[0], 1e-6);
  EXPECT_EQ(l[1], 3e-6);
  EXPECT_EQ(l[2], 4e-6);
  EXPECT_EQ(v[0][1], 0.0);
  // [[2,1,0],[1,2,0],[0,0,1]]: eigenvalues 1 (double) and 3.
  const double twoEqual[6] = {2, 1, 2, 0, 0, 1};
  ASSERT_EQ(AnalyticEigenDecomposition(twoEqual, l, v), 2);
  EXPECT_NEAR(l[0], 1, 1e-12);
  EXPECT_NEAR(l[1], 1, 1e-12);
  EXPECT_NEAR(l[2], 3, 1e-12);
  EXPECT_NEAR(std::fabs(v[2][0]), std::sqrt(0.5), 1e-12);
  EXPECT_NEAR(std::fabs(v[2][1]), std::sqrt(0.5), 1e-12);
  // The iteration only knows magnitudes.
  const double negative[6] = {-2, 0, 1, 0, 0, 3};
  ASSERT_EQ(SubspaceIterationEigen(negative, l, v), 1);
  for (double x : l) EXPECT_GE(x, 0.0);
}

}  // namespace
}  // namespace kyt::kernel
