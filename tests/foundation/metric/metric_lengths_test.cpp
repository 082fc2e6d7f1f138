// Lengths in a metric, graded edge lengths and the mean of two tensors.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "foundation/metric/metric_lengths.hpp"
#include "support/mesh_fixtures.hpp"

namespace kyt::kernel {
namespace {

TEST(MetricLength, IsZeroWhenTheFormIsNotPositive) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Row {
    const char* name;
    double e[3];
    double m[6];
    double expected;
  };
  const Row rows[] = {
      {"zero vector", {0, 0, 0}, {1, 0, 1, 0, 0, 1}, 0.0},
      {"negative along e", {1, 0, 0}, {-4, 0, 1, 0, 0, 1}, 0.0},
      {"NaN tensor", {1, 1, 1}, {nan, 0, 1, 0, 0, 1}, 0.0},
      {"unit metric", {3, 4, 0}, {1, 0, 1, 0, 0, 1}, 5.0},
      // xx = 4 along x, the cross term counted twice: q = 4 + 2 * 1 + 1 = 7.
      {"cross term", {1, 1, 0}, {4, 1, 1, 0, 0, 1}, std::sqrt(7.0)},
  };
  for (const Row& r : rows) {
    EXPECT_DOUBLE_EQ(KernelMesh::MetricLength(r.e, r.m), r.expected) << r.name;
  }
}

TEST(MetricEdgeLength, IsotropicGradedLengths) {
  auto k = test::NewKernel();
  k->mesh.options.metricSize = 1;
  const double p0[3] = {0, 0, 0}, p1[3] = {0, 1, 0};  // L = 1
  struct Row {
    double h0, h1, expected;
  };
  const Row rows[] = {
      {1.0, 2.0, std::log(2.0)},
      {2.0, 1.0, 0.5},        // one-sided test: L / h0
      {1.0, 1.0000005, 1.0},  // difference not above 1e-6
      {0.0, 0.0, 0.0},
      {2.0, 3.0, std::log(1.5)},
  };
  for (const Row& r : rows) {
    double out = -7.0;
    ASSERT_EQ(KernelMesh::MetricEdgeLength(*k, p0, &r.h0, p1, &r.h1, &out), 0);
    EXPECT_NEAR(out, r.expected, 1e-12) << r.h0 << " " << r.h1;
    double viaFill = -7.0;
    ASSERT_EQ(KernelMesh::MetricEdgeLength(*k, p0, &r.h0, p1, &r.h1, 1.0, &viaFill, 1), 0);
    EXPECT_EQ(viaFill, out);
  }
}

// One IsoEdgeLengths serves edges to several ends, whether or not ln h0 is needed, and
// gives each exactly what MetricEdgeLength gives it alone.
TEST(MetricEdgeLength, SharedEndGivesTheSameLengths) {
  auto k = test::NewKernel();
  k->mesh.options.metricSize = 1;
  const double p0[3] = {0, 0, 0};
  const double h0 = 0.3;
  struct End {
    double p[3];
    double h;
  };
  const End ends[] = {
      {{0.2, 0.1, 0.0}, 0.2},   // smaller end: no logarithm
      {{0.0, 0.7, 0.1}, 0.9},   // the first logarithm
      {{1.5, 0.0, 0.4}, 0.45},  // ln h0 reused
      {{0.3, 0.3, 0.3}, 0.3},   // equal sizes
      {{0.0, 0.0, 2.0}, 7.0},
  };
  IsoEdgeLengths from(h0);
  for (const End& e : ends) {
    double alone = -7.0;
    ASSERT_EQ(KernelMesh::MetricEdgeLength(*k, p0, &h0, e.p, &e.h, &alone), 0);
    const double length = std::sqrt(e.p[0] * e.p[0] + e.p[1] * e.p[1] + e.p[2] * e.p[2]);
    EXPECT_EQ(from.Of(length, e.h), alone) << e.h;
  }
}

// A far end kept as an IsoSize serves lengths from ends of several sizes (its logarithm
// taken at the first that needs it, reused after, skipped where none does), each exactly
// what MetricEdgeLength gives alone.
TEST(MetricEdgeLength, KeptFarEndGivesTheSameLengths) {
  auto k = test::NewKernel();
  k->mesh.options.metricSize = 1;
  const double p1[3] = {0.4, -0.2, 0.9};
  const double h1 = 0.6;
  struct Near {
    double p[3];
    double h;
  };
  const Near nears[] = {
      {{0.0, 0.0, 0.0}, 0.8},   // larger near end: no logarithm
      {{0.1, 0.5, 0.0}, 0.2},   // ln h1 taken
      {{1.0, 1.0, 1.0}, 0.35},  // ln h1 reused
      {{0.3, 0.0, 0.2}, 0.6},   // equal sizes
      {{0.0, 2.0, 0.0}, 0.0},   // zero near size
  };
  IsoSize far(h1);
  for (const Near& n : nears) {
    double alone = -7.0;
    ASSERT_EQ(KernelMesh::MetricEdgeLength(*k, n.p, &n.h, p1, &h1, &alone), 0);
    const double e[3] = {p1[0] - n.p[0], p1[1] - n.p[1], p1[2] - n.p[2]};
    const double length = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
    EXPECT_EQ(IsoEdgeLengths(n.h).Of(length, far), alone) << n.h;
    // A near end whose log is lent gives the same length.
    IsoEdgeLengths lent(IsoSize(n.h, std::log(n.h)));
    EXPECT_TRUE(lent.Near().HasLog());
    EXPECT_EQ(lent.Of(length, h1), alone) << n.h;
  }
}

TEST(MetricEdgeLength, AnisotropicIsTheMeanOfBothEnds) {
  auto k = test::NewKernel();
  k->mesh.options.metricSize = 6;
  const double p0[3] = {1, 1, 1}, p1[3] = {3, 1, 1};  // e = (2, 0, 0)
  const double m0[6] = {1, 0, 1, 0, 0, 1};             // length 2
  const double m1[6] = {16, 0, 1, 0, 0, 1};            // length 8
  double out = 0.0;
  ASSERT_EQ(KernelMesh::MetricEdgeLength(*k, p0, m0, p1, m1, &out), 0);
  EXPECT_DOUBLE_EQ(out, 5.0);
  const double e[3] = {2, 0, 0};
  EXPECT_DOUBLE_EQ(KernelMesh::MetricLength(*k, e, m1), 8.0);
}

TEST(MetricEdgeLength, NullPointerWritesNothing) {
  auto k = test::NewKernel();
  k->mesh.options.metricSize = 1;
  const double p[3] = {0, 0, 0}, h = 1.0;
  double out = 42.0;
  EXPECT_EQ(KernelMesh::MetricEdgeLength(*k, nullptr, &h, p, &h, &out), -1);
  EXPECT_EQ(KernelMesh::MetricEdgeLength(*k, p, nullptr, p, &h, &out), -1);
  EXPECT_EQ(KernelMesh::MetricEdgeLength(*k, p, &h, nullptr, &h, &out), -1);
  EXPECT_EQ(KernelMesh::MetricEdgeLength(*k, p, &h, p, nullptr, &out), -1);
  EXPECT_EQ(KernelMesh::MetricEdgeLength(*k, p, &h, p, &h, nullptr), -1);
  EXPECT_EQ(out, 42.0);
}

TEST(MidPoint, AveragesAndCountsUnsetCoefficientsAsZero) {
  const double big = 1.7976931348623157e308;
  const double a[6] = {2, 4, big, 6, -2, big};
  const double b[6] = {4, 0, 8, big, 2, std::numeric_limits<double>::infinity()};
  double out[6];
  MidPoint(a, b, out);
  const double expected[6] = {3, 2, 4, 3, 0, 0};
  for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(out[i], expected[i]) << i;
}

}  // namespace
}  // namespace kyt::kernel
