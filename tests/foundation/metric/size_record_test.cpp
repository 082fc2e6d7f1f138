// Metric tensors from sizes, size-record state, intersection and propagation.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "foundation/geometry/vector3.hpp"
#include "foundation/mesh/mesh_store.hpp"
#include "foundation/metric/metric_ops.hpp"
#include "foundation/metric/size_metric.hpp"
#include "foundation/metric/vertex_size_record.hpp"
#include "metric_fixture.hpp"

namespace kyt::kernel {
namespace {

using test::Tensor;

constexpr double kX[3] = {1, 0, 0}, kY[3] = {0, 1, 0}, kZ[3] = {0, 0, 1};

VertexSizeRecord Cleared() {
  VertexSizeRecord r;
  VertexSizeRecord::Clear(&r);
  return r;
}

VertexSizeRecord Isotropic(double h) {
  VertexSizeRecord r = Cleared();
  VertexSizeRecord::SetIsotropicEigenSystem(&r, h);
  return r;
}

void ExpectSizes(const VertexSizeRecord& r, double h1, double h2, double h3, double tol = 1e-12) {
  EXPECT_NEAR(r.h[0], h1, tol);
  EXPECT_NEAR(r.h[1], h2, tol);
  EXPECT_NEAR(r.h[2], h3, tol);
}

TEST(MetricFromSizes, WeightsOfSizesAndSquaredSizes) {
  Tensor t;
  KernelMesh::MetricFromEigenSystem(kX, kY, kZ, 1, 2, 4, t.data());
  EXPECT_EQ(t, (Tensor{1, 0, 0.25, 0, 0, 0.0625}));
  KernelMesh::MetricFromEigenSystem(kX, kY, kZ, 0, -2, 1, t.data());
  EXPECT_EQ(t, (Tensor{1e30, 0, 0.25, 0, 0, 1}));
  MetricFromSquaredSizes(kX, kY, kZ, 4, 0, -1, t.data());
  EXPECT_EQ(t, (Tensor{0.25, 0, 1e30, 0, 0, 1e30}));
  SizeMetric::SetIsotropic(t.data(), 0.5);
  EXPECT_EQ(t, (Tensor{4, 0, 4, 0, 0, 4}));
  SizeMetric::SetIsotropic(t.data(), 0);
  EXPECT_EQ(t[0], 1e30);
  EXPECT_EQ(SizeMetric::IsTraceNonPositive(t.data()), 0);
  const double negative[6] = {-1, 5, 0.5, 5, 5, 0.25};
  EXPECT_EQ(SizeMetric::IsTraceNonPositive(negative), 1);
  EXPECT_EQ(SizeMetric::IsTraceNonPositive(nullptr), 0);
}

// Sizes along a unit direction agree between the tensor and its eigen form, and with
// the edge-length definition 1 / sqrt(d^T M d).
TEST(MetricFromSizes, SquaredSizeAlongTensorAndEigenFormAgree) {
  std::mt19937 rng(43);
  std::uniform_real_distribution<double> size(0.1, 10.0);
  for (int trial = 0; trial < 100; ++trial) {
    const test::Frame f = test::RandomRotation(rng);
    const double h[3] = {size(rng), size(rng), size(rng)};
    Tensor t;
    KernelMesh::MetricFromEigenSystem(f[0].data(), f[1].data(), f[2].data(), h[0], h[1], h[2], t.data());
    // Along each principal direction the size is h_i.
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(VertexSizeRecord::SquaredSizeAlongTensor(f[i].data(), t.data()), h[i] * h[i], 1e-9 * h[i] * h[i]);
    const test::Frame g = test::RandomRotation(rng);
    const double* d = g[0].data();
    EXPECT_NEAR(VertexSizeRecord::SquaredSizeAlongTensor(d, t.data()),
                VertexSizeRecord::SquaredSizeAlongEigen(d, f[0].data(), f[1].data(), f[2].data(), h[0], h[1], h[2]),
                1e-9 * 100);
  }
  const double zero[6] = {0, 0, 0, 0, 0, 0};
  EXPECT_EQ(VertexSizeRecord::SquaredSizeAlongTensor(kX, zero), 1e30);
  // A zero size weighs 1e30 on its axis.
  EXPECT_DOUBLE_EQ(VertexSizeRecord::SquaredSizeAlongEigen(kX, kX, kY, kZ, 0, 1, 1), 1.0 / (1e30 * 1e30));
}

TEST(VertexSizeRecord, DiagonalTensorGivesIncreasingSizes) {
  VertexSizeRecord r = Cleared();
  const double diag[6] = {1, 0, 4, 0, 0, 9};
  VertexSizeRecord::SetMetric(&r, diag);
  EXPECT_EQ(r.flags, VertexSizeRecord::kTensorValid);
  EXPECT_NEAR(VertexSizeRecord::GetFirstEigenvalue(&r), 1.0 / 3, 1e-15);
  EXPECT_NEAR(VertexSizeRecord::GetThirdEigenvalue(&r), 1.0, 1e-15);
  EXPECT_EQ(r.flags, VertexSizeRecord::kTensorValid | VertexSizeRecord::kEigenValid);
  ExpectSizes(r, 1.0 / 3, 0.5, 1.0);
  EXPECT_EQ(r.e1[2], 1.0);
  EXPECT_EQ(r.e3[0], 1.0);
  EXPECT_EQ(VertexSizeRecord::IsEigenSpreadWithin(&r, 0.7), 1);
  EXPECT_EQ(VertexSizeRecord::IsEigenSpreadWithin(&r, 0.6), 0);
}

// SetMetric, then the eigen form, then the tensor rebuilt from it: the same tensor.
TEST(VertexSizeRecord, TensorRoundTripThroughTheEigenForm) {
  std::mt19937 rng(47);
  std::uniform_real_distribution<double> size(0.01, 100.0);
  for (int trial = 0; trial < 200; ++trial) {
    const double l[3] = {1 / std::pow(size(rng), 2), 1 / std::pow(size(rng), 2), 1 / std::pow(size(rng), 2)};
    const Tensor m = test::FromEigen(l, test::RandomRotation(rng));
    VertexSizeRecord r = Cleared();
    VertexSizeRecord::SetMetric(&r, m.data());
    VertexSizeRecord::EnsureEigenDecomposition(&r);
    EXPECT_LE(r.h[0], r.h[1]);
    EXPECT_LE(r.h[1], r.h[2]);
    // Rebuild from the eigen form alone.
    VertexSizeRecord e = Cleared();
    VertexSizeRecord::SetEigenSystem(&e, r.e1, r.e2, r.e3, r.h[0], r.h[1], r.h[2]);
    EXPECT_EQ(e.flags, VertexSizeRecord::kEigenValid);
    Tensor back;
    VertexSizeRecord::GetMetric(&e, back.data());
    EXPECT_LE(test::MaxDifference(back, m), 1e-9 * test::MaxAbs(m));
    EXPECT_EQ(e.flags, VertexSizeRecord::kTensorValid | VertexSizeRecord::kEigenValid);
  }
}

// Kernel-unit tensors are tiny (sizes of thousands of units), and a nearly isotropic one
// defeats both the closed form (which keeps the diagonal below 5e-6) and the iteration:
// the eigen form taken from it must still give the tensor back before both are valid.
TEST(VertexSizeRecord, EigenCacheOfATinyNearlyIsotropicTensorAgreesWithIt) {
  const Tensor cases[] = {
      {4.4e-8, 1.8e-10, 4.41e-8, 0, 0, 4.42e-8},
      {4.4e-8, 0, 4.4e-8, 1.8e-10, -1.1e-10, 4.4e-8},
      {2e-12, 3e-15, 2.001e-12, 1e-15, 2e-15, 1.999e-12},
  };
  for (const Tensor& m : cases) {
    VertexSizeRecord r = Cleared();
    VertexSizeRecord::SetMetric(&r, m.data());
    VertexSizeRecord::EnsureEigenDecomposition(&r);
    EXPECT_EQ(r.flags, VertexSizeRecord::kTensorValid | VertexSizeRecord::kEigenValid) << m[0] << " " << m[1];
    Tensor back;
    KernelMesh::MetricFromEigenSystem(r.e1, r.e2, r.e3, r.h[0], r.h[1], r.h[2], back.data());
    EXPECT_LE(test::MaxDifference(back, m), 1e-6 * test::MaxAbs(m)) << m[0] << " " << m[1];
    for (int i = 0; i < 6; ++i) EXPECT_EQ(r.tensor[i], m[i]);  // the tensor is the truth
  }
}

TEST(VertexSizeRecord, SettersSortMoveDirectionsAndKeepOtherFlagBits) {
  VertexSizeRecord r = Cleared();
  r.flags = 0x80;  // a bit this code does not own
  const double a[3] = {1, 0, 0}, b[3] = {0, 1, 0}, c[3] = {0, 0, 1};
  EXPECT_EQ(VertexSizeRecord::SetEigenSystem(&r, a, b, c, 3, 1, 2), 0x80 | VertexSizeRecord::kEigenValid);
  ExpectSizes(r, 1, 2, 3);
  EXPECT_EQ(r.e1[1], 1.0);
  EXPECT_EQ(r.e2[2], 1.0);
  EXPECT_EQ(r.e3[0], 1.0);
  const double m[6] = {1, 0, 1, 0, 0, 1};
  VertexSizeRecord::SetMetric(&r, m);
  EXPECT_EQ(r.flags, 0x80 | VertexSizeRecord::kTensorValid);

  // Every order of three sizes, with ties keeping their given order.
  const double orders[][3] = {{1, 2, 3}, {1, 3, 2}, {2, 1, 3}, {2, 3, 1}, {3, 1, 2}, {3, 2, 1},
                              {2, 2, 1}, {1, 2, 2}, {2, 1, 2}, {5, 5, 5}};
  for (const auto& h : orders) {
    VertexSizeRecord s = Cleared();
    const double d0[3] = {h[0], 0, 0}, d1[3] = {h[1], 1, 0}, d2[3] = {h[2], 2, 0};  // tag each direction
    VertexSizeRecord::SetEigenSystem(&s, d0, d1, d2, h[0], h[1], h[2]);
    EXPECT_LE(s.h[0], s.h[1]);
    EXPECT_LE(s.h[1], s.h[2]);
    const double* dirs[3] = {s.e1, s.e2, s.e3};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(dirs[i][0], s.h[i]);  // each direction moved with its size
    for (int i = 0; i + 1 < 3; ++i) {
      if (s.h[i] == s.h[i + 1]) {
        EXPECT_LT(dirs[i][1], dirs[i + 1][1]);  // stable
      }
    }
  }
}

TEST(VertexSizeRecord, UnsetAndNullRecords) {
  VertexSizeRecord r = Cleared();
  EXPECT_EQ(VertexSizeRecord::IsUnset(&r), 1);
  VertexSizeRecord::SetIsotropicEigenSystem(&r, 2.0);
  EXPECT_EQ(VertexSizeRecord::IsUnset(&r), 0);
  const double zero[6] = {0, 0, 0, 0, 0, 0};
  VertexSizeRecord::SetMetric(&r, zero);
  EXPECT_EQ(VertexSizeRecord::IsUnset(&r), 1);  // a valid tensor of trace 0
  // An unset record decomposes what it holds: zeros, so no bound on any axis.
  VertexSizeRecord c = Cleared();
  VertexSizeRecord::EnsureEigenDecomposition(&c);
  ExpectSizes(c, 1e30, 1e30, 1e30, 0);

  EXPECT_EQ(VertexSizeRecord::GetFirstEigenvalue(nullptr), 0.0);
  EXPECT_EQ(VertexSizeRecord::IsUnset(nullptr), 0);
  EXPECT_EQ(VertexSizeRecord::SetEigenSystem(nullptr, kX, kY, kZ, 1, 2, 3), 0);
  VertexSizeRecord::GetMetric(nullptr, nullptr);
  double e[3], h;
  VertexSizeRecord::GetEigenDecomposition(&r, e, e, e, &h, &h, nullptr);  // incomplete outputs: nothing
  EXPECT_EQ(r.flags, VertexSizeRecord::kTensorValid);
}

TEST(VertexSizeRecord, IntersectionTakesTheSmallerSizeAlongTheSecondRecordsAxes) {
  for (int order = 0; order < 2; ++order) {
    VertexSizeRecord a = Isotropic(order == 0 ? 1.0 : 2.0), b = Isotropic(order == 0 ? 2.0 : 1.0), out = Cleared();
    VertexSizeRecord::IntersectAlongAxes(&a, &b, &out);
    ExpectSizes(out, 1, 1, 1);
  }
  // Anisotropic: b's axes are kept; along each the smaller of the two sizes.
  std::mt19937 rng(53);
  std::uniform_real_distribution<double> size(0.1, 10.0);
  for (int trial = 0; trial < 100; ++trial) {
    const test::Frame fa = test::RandomRotation(rng), fb = test::RandomRotation(rng);
    VertexSizeRecord a = Cleared(), b = Cleared(), out = Cleared();
    VertexSizeRecord::SetEigenSystem(&a, fa[0].data(), fa[1].data(), fa[2].data(), size(rng), size(rng), size(rng));
    VertexSizeRecord::SetEigenSystem(&b, fb[0].data(), fb[1].data(), fb[2].data(), size(rng), size(rng), size(rng));
    VertexSizeRecord::IntersectAlongAxes(&a, &b, &out);
    const double* eo[3] = {out.e1, out.e2, out.e3};
    for (int i = 0; i < 3; ++i) {
      const double alongA = VertexSizeRecord::SquaredSizeAlongEigen(eo[i], a.e1, a.e2, a.e3, a.h[0], a.h[1], a.h[2]);
      const double alongB = VertexSizeRecord::SquaredSizeAlongEigen(eo[i], b.e1, b.e2, b.e3, b.h[0], b.h[1], b.h[2]);
      // Never larger than either input along its own axes, and one of the two.
      EXPECT_LE(out.h[i] * out.h[i], alongA * (1 + 1e-12));
      EXPECT_LE(out.h[i] * out.h[i], alongB * (1 + 1e-12));
      EXPECT_NEAR(out.h[i] * out.h[i], std::min(alongA, alongB), 1e-9 * alongB);
      EXPECT_NEAR(std::fabs(Dot3(eo[i], b.e1)) + std::fabs(Dot3(eo[i], b.e2)) + std::fabs(Dot3(eo[i], b.e3)), 1.0,
                  1e-12);
    }
  }
}

TEST(VertexSizeRecord, IsFinerAlongAxesReadsEitherFormOfTheSecondRecord) {
  VertexSizeRecord small = Isotropic(1.0), large = Cleared();
  const double m[6] = {0.25, 0, 0.25, 0, 0, 0.25};  // size 2 everywhere, tensor form only
  VertexSizeRecord::SetMetric(&large, m);
  EXPECT_EQ(VertexSizeRecord::IsFinerAlongAxes(&small, &large), 1);
  EXPECT_EQ(large.flags, VertexSizeRecord::kTensorValid);  // b is read, not converted
  EXPECT_EQ(VertexSizeRecord::IsFinerAlongAxes(&large, &small), 0);
  EXPECT_EQ(VertexSizeRecord::IsFinerAlongAxes(nullptr, &small), 0);
}

TEST(VertexSizeRecord, PropagationFunctions) {
  const double d[3] = {0.6, 0.8, 0};
  VertexSizeRecord src = Cleared(), out = Cleared();
  VertexSizeRecord::SetEigenSystem(&src, kX, kY, kZ, 1, 1.5, 4);

  VertexSizeRecord::PropagateTowardIsotropic(&src, d, 0.5, 2.0, &out);
  ExpectSizes(out, 2, 2, 4);
  VertexSizeRecord::PropagateTowardIsotropic(&src, d, -1.5, 2.0, &out);
  ExpectSizes(out, 0, 0, 1);
  VertexSizeRecord::PropagateTowardIsotropic(&src, d, 0.0, 2.0, &out);
  ExpectSizes(out, 1, 1.5, 4);

  VertexSizeRecord::PropagateInAllDirections(&src, d, 0.25, 2.0, &out);
  ExpectSizes(out, 1.5, 2, 4.5);
  VertexSizeRecord::PropagateInAllDirections(&src, d, -1.0, 1.25, &out);
  ExpectSizes(out, 0, 0.25, 2.75);

  // Growth |d . e_i| t along each axis; the order is restored with the directions.
  VertexSizeRecord::PropagateInDirection(&src, d, 99.0, 1.0, &out);
  ExpectSizes(out, 1.6, 2.3, 4);
  EXPECT_EQ(out.e1[0], 1.0);
  EXPECT_EQ(out.e2[1], 1.0);
  EXPECT_EQ(out.flags, VertexSizeRecord::kEigenValid);

  // In place, and nothing without a direction.
  VertexSizeRecord::PropagateInAllDirections(&src, d, 1.0, 1.0, &src);
  ExpectSizes(src, 2, 2.5, 5);
  VertexSizeRecord::PropagateInAllDirections(&src, nullptr, 1.0, 1.0, &out);
  ExpectSizes(out, 1.6, 2.3, 4);
}

TEST(ClampMetricEigenvalues, BoundsSizesAndRewritesOnlyOnChange) {
  VertexSizeRecord r = Cleared();
  VertexSizeRecord::SetEigenSystem(&r, kX, kY, kZ, 0.5, 1.5, 3);
  ClampMetricEigenvalues(&r, 1.0, 2.0);
  ExpectSizes(r, 1, 1.5, 2);
  EXPECT_EQ(r.e1[0], 1.0);

  VertexSizeRecord inverted = Cleared();
  VertexSizeRecord::SetEigenSystem(&inverted, kX, kY, kZ, 0.5, 1.5, 3);
  ClampMetricEigenvalues(&inverted, 2.0, 1.0);
  ExpectSizes(inverted, 1, 1, 1);

  // Within bounds: the tensor form stays valid (no rewrite).
  VertexSizeRecord t = Cleared();
  const double m[6] = {1, 0, 1, 0, 0, 1};
  VertexSizeRecord::SetMetric(&t, m);
  ClampMetricEigenvalues(&t, 0.5, 2.0);
  EXPECT_EQ(t.flags, VertexSizeRecord::kTensorValid | VertexSizeRecord::kEigenValid);

  double s = 5;
  ClampSize(&s, 1, 3);
  EXPECT_EQ(s, 3);
  s = 0.5;
  ClampSize(&s, 1, 3);
  EXPECT_EQ(s, 1);
  ClampSize(&s, 4, 2);
  EXPECT_EQ(s, 2);
}

}  // namespace
}  // namespace kyt::kernel
