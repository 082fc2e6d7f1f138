// Vertex metrics: setting them with size records, clamping, and bounding every vertex.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>

#include "foundation/kernel/single_kernel.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/metric/metric_ops.hpp"
#include "foundation/metric/size_metric.hpp"
#include "foundation/metric/vertex_size_record.hpp"
#include "metric_fixture.hpp"
#include "support/mesh_validator.hpp"

namespace kyt::kernel {
namespace {

using test::Tensor;

// A kernel of the given metric size with vertices of the given kinds and the size
// limits: surface [0.5, 4], volume [1, 8], global [2, 10] (so [0.2, 11] with margins).
std::unique_ptr<Kernel> MetricKernel(int metricSize, std::initializer_list<int> kinds, bool records) {
  auto k = std::make_unique<Kernel>();
  k->params.debug.Set(false);  // the enriched-metric request logs
  k->params.debugDeep.Set(false);
  KernelOptions& o = k->mesh.options;
  o.metricSize = metricSize;
  o.surfaceMinSize = 0.5, o.surfaceMaxSize = 4;
  o.volumeMinSize = 1, o.volumeMaxSize = 8;
  o.globalMinSize = 2, o.globalMaxSize = 10;
  for (int kind : kinds) EXPECT_NE(KernelMesh::AppendVertex(*k, kind), 0);
  EXPECT_EQ(KernelMesh::RequestVertexMetric(*k), 0);
  if (records) {
    EXPECT_EQ(KernelMesh::RequestEnrichedMetric(*k), 0);
  }
  return k;
}

Tensor Metric(Kernel& k, int v) {
  double* m = nullptr;
  EXPECT_EQ(KernelMesh::GetVertexMetric(k, v, &m), 0);
  Tensor t{};
  for (int i = 0; i < 6; ++i) t[i] = m[i];
  return t;
}

Tensor IsotropicTensor(double h) {
  Tensor t;
  SizeMetric::SetIsotropic(t.data(), h);
  return t;
}

void ExpectTensorNear(const Tensor& a, const Tensor& b) {
  EXPECT_LE(test::MaxDifference(a, b), 1e-9 * std::max(1.0, test::MaxAbs(b)));
}

TEST(SetVertexMetric, StoresAndResetsTheSizeRecord) {
  auto k = MetricKernel(6, {kKindSurface, kKindVolume}, true);
  VertexSizeRecord* r = &k->mesh.sizeRecords[1];
  VertexSizeRecord::SetIsotropicEigenSystem(r, 3.0);  // a stale eigen form to be dropped
  const Tensor t = {1, 0.5, 2, 0, 0.25, 3};
  ASSERT_EQ(KernelMesh::SetVertexMetric(*k, 2, t.data()), 0);
  EXPECT_EQ(r->flags, VertexSizeRecord::kTensorValid);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(r->tensor[i], t[i]);
  EXPECT_EQ(Metric(*k, 2), t);
  EXPECT_MESH_VALID(*k);

  auto iso = MetricKernel(1, {kKindSurface}, false);
  const double h = 0.75;
  ASSERT_EQ(KernelMesh::SetVertexMetric(*iso, 1, &h), 0);
  EXPECT_EQ(iso->mesh.metric[0], 0.75);

  // Bad ids and a missing metric array are refused.
  EXPECT_EQ(KernelMesh::SetVertexMetric(*k, 3, t.data()), -1);
  EXPECT_EQ(KernelMesh::SetVertexMetric(*k, 0, t.data()), -1);
  auto bare = std::make_unique<Kernel>();
  bare->mesh.options.metricSize = 6;
  ASSERT_NE(KernelMesh::AppendVertex(*bare, kKindVolume), 0);
  EXPECT_EQ(KernelMesh::SetVertexMetric(*bare, 1, t.data()), -1);
}

// The shared validator sees a record whose two forms both claim validity but disagree.
TEST(SetVertexMetric, ValidatorFlagsARecordWithAStaleSecondForm) {
  auto k = MetricKernel(6, {kKindVolume}, true);
  const Tensor t = IsotropicTensor(2.0);
  ASSERT_EQ(KernelMesh::SetVertexMetric(*k, 1, t.data()), 0);
  VertexSizeRecord* r = &k->mesh.sizeRecords[0];
  VertexSizeRecord::EnsureEigenDecomposition(r);
  EXPECT_MESH_VALID(*k);
  r->h[0] = r->h[1] = r->h[2] = 3.0;  // eigen form changed behind the tensor's back
  EXPECT_FALSE(::kyt::test::ValidateMesh(*k).ok());
}

TEST(ClampVertexMetric, BoundsTheSizeOrThePrincipalSizes) {
  auto iso = MetricKernel(1, {kKindSurface, kKindSurface, kKindSurface}, false);
  const double sizes[3] = {0.1, 2.0, 50.0};
  for (int v = 1; v <= 3; ++v) ASSERT_EQ(KernelMesh::SetVertexMetric(*iso, v, &sizes[v - 1]), 0);
  for (int v = 1; v <= 3; ++v) ASSERT_EQ(KernelMesh::ClampVertexMetric(*iso, v, 1.0, 5.0), 0);
  EXPECT_EQ(iso->mesh.metric[0], 1.0);
  EXPECT_EQ(iso->mesh.metric[1], 2.0);
  EXPECT_EQ(iso->mesh.metric[2], 5.0);

  auto k = MetricKernel(6, {kKindVolume}, true);
  const test::Frame f = test::Rotation({1, 1, 0}, 0.4);
  double l[3] = {1 / (0.1 * 0.1), 1 / (2.0 * 2.0), 1 / (50.0 * 50.0)};  // sizes 0.1, 2, 50
  const Tensor t = test::FromEigen(l, f);
  ASSERT_EQ(KernelMesh::SetVertexMetric(*k, 1, t.data()), 0);
  ASSERT_EQ(KernelMesh::ClampVertexMetric(*k, 1, 1.0, 5.0), 0);
  double clamped[3] = {1.0, 1 / 4.0, 1 / 25.0};
  ExpectTensorNear(Metric(*k, 1), test::FromEigen(clamped, f));
  EXPECT_NEAR(VertexSizeRecord::GetFirstEigenvalue(&k->mesh.sizeRecords[0]), 1.0, 1e-9);
  EXPECT_NEAR(VertexSizeRecord::GetThirdEigenvalue(&k->mesh.sizeRecords[0]), 5.0, 1e-9);
  EXPECT_MESH_VALID(*k);
}

TEST(ClampToLimits, GlobalBoundsWithTheirMargins) {
  auto k = MetricKernel(1, {kKindSurface}, false);
  double s = 0.01;
  KernelMesh::ClampSizeToLimits(*k, &s);
  EXPECT_DOUBLE_EQ(s, 0.2);
  s = 100;
  KernelMesh::ClampSizeToLimits(*k, &s);
  EXPECT_DOUBLE_EQ(s, 11.0);
  VertexSizeRecord r;
  VertexSizeRecord::Clear(&r);
  VertexSizeRecord::SetIsotropicEigenSystem(&r, 0.01);
  KernelMesh::ClampMetricToLimits(*k, &r);
  EXPECT_DOUBLE_EQ(r.h[0], 0.2);
  EXPECT_DOUBLE_EQ(r.h[2], 0.2);
}

// Version 1 bounds by the limits of the vertex's kind, version 2 and later by the global
// limits for every vertex.
TEST(BoundAllVertexMetrics, VersionChoosesTheBounds) {
  struct Case {
    int version;
    int kind;
    double size, expected;
  };
  const Case cases[] = {
      {1, kKindSurface, 0.01, 0.5}, {1, kKindSurface, 100, 4},   {1, kKindVolume, 0.01, 1},
      {1, kKindVolume, 100, 8},     {2, kKindSurface, 0.01, 0.2}, {2, kKindSurface, 100, 11},
      {5, kKindVolume, 0.01, 0.2},  {5, kKindVolume, 100, 11},    {1, kKindVolume, 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "version " << c.version << " kind " << c.kind << " size " << c.size);
    // Isotropic.
    auto iso = MetricKernel(1, {c.kind}, false);
    iso->params.version.Set(c.version);
    ASSERT_EQ(KernelMesh::SetVertexMetric(*iso, 1, &c.size), 0);
    ASSERT_EQ(KernelMesh::BoundAllVertexMetrics(*iso, 0), 0);
    EXPECT_DOUBLE_EQ(iso->mesh.metric[0], c.expected);
    // Anisotropic, the same size on every axis.
    auto k = MetricKernel(6, {c.kind}, true);
    k->params.version.Set(c.version);
    const Tensor t = IsotropicTensor(c.size);
    ASSERT_EQ(KernelMesh::SetVertexMetric(*k, 1, t.data()), 0);
    ASSERT_EQ(KernelMesh::BoundAllVertexMetrics(*k, 0), 0);
    ExpectTensorNear(Metric(*k, 1), IsotropicTensor(c.expected));
    EXPECT_MESH_VALID(*k);
  }
}

TEST(BoundAllVertexMetrics, UnsoundTensorsAreReplacedAndUnsetOnesKept) {
  // Sizes 1e-5, 1 and 2 survive version-1 clamping with minima of 1e-6, so their ratio
  // stays above 10000 (vertex 1 on the surface, vertex 2 in the volume). Vertex 3 is
  // sound; vertex 4 is unset.
  for (int keepUnset = 0; keepUnset < 2; ++keepUnset) {
    SCOPED_TRACE(keepUnset);
    auto k = MetricKernel(6, {kKindSurface, kKindVolume, kKindVolume, kKindSurface}, true);
    k->params.version.Set(1);
    KernelOptions& o = k->mesh.options;
    o.surfaceMinSize = 1e-6;  // lets a surface size ratio above 10000 survive the clamp
    o.volumeMinSize = 1e-6;
    const double spread[3] = {1 / (1e-5 * 1e-5), 1 / (1.0 * 1.0), 1 / (2.0 * 2.0)};  // sizes 1e-5, 1, 2
    const Tensor bad = test::FromEigen(spread, test::Rotation({0, 1, 1}, 0.3));
    const Tensor good = IsotropicTensor(2.0);
    const Tensor unset = {0, 0, 0, 0, 0, 0};
    ASSERT_EQ(KernelMesh::SetVertexMetric(*k, 1, bad.data()), 0);
    ASSERT_EQ(KernelMesh::SetVertexMetric(*k, 2, bad.data()), 0);
    ASSERT_EQ(KernelMesh::SetVertexMetric(*k, 3, good.data()), 0);
    ASSERT_EQ(KernelMesh::SetVertexMetric(*k, 4, unset.data()), 0);
    ASSERT_EQ(KernelMesh::BoundAllVertexMetrics(*k, keepUnset), 0);
    if (keepUnset) {
      EXPECT_EQ(Metric(*k, 1), unset);
      EXPECT_EQ(Metric(*k, 2), unset);
      EXPECT_EQ(Metric(*k, 4), unset);  // left alone
    } else {
      ExpectTensorNear(Metric(*k, 1), IsotropicTensor(4.0));  // surface maximum
      ExpectTensorNear(Metric(*k, 2), IsotropicTensor(8.0));  // volume maximum
      // The zero tensor decomposes to sizes 1e30, clamped to the surface maximum.
      ExpectTensorNear(Metric(*k, 4), IsotropicTensor(4.0));
    }
    ExpectTensorNear(Metric(*k, 3), good);
    EXPECT_MESH_VALID(*k);
  }
}

TEST(BoundAllVertexMetrics, UnsetVersionThrowsAfterTheVerticesBeforeIt) {
  auto k = MetricKernel(1, {kKindSurface, kKindSurface}, false);
  const double zero = 0, small = 0.01;
  ASSERT_EQ(KernelMesh::SetVertexMetric(*k, 1, &zero), 0);
  ASSERT_EQ(KernelMesh::SetVertexMetric(*k, 2, &small), 0);
  // Kept unset vertices need no version...
  k->mesh.vertexFlags[1] |= kVertexDeleted;
  EXPECT_EQ(KernelMesh::BoundAllVertexMetrics(*k, 1), 0);
  k->mesh.vertexFlags[1] &= static_cast<std::uint8_t>(~kVertexDeleted);
  // ...the first bounded one does.
  EXPECT_THROW(
      {
        try {
          KernelMesh::BoundAllVertexMetrics(*k, 1);
        } catch (const KernelException& e) {
          EXPECT_STREQ(e.what(), "KYTKernel-Exception : No default for version");
          throw;
        }
      },
      KernelException);
  EXPECT_EQ(k->mesh.metric[1], 0.01);
}

// Given eigen forms can carry what a stored tensor cannot: a non-positive size, a short
// direction.
TEST(SoundEigenForm, SizesRatiosAndDirections) {
  const double e1[3] = {1, 0, 0}, e2[3] = {0, 1, 0}, e3[3] = {0, 0, 1};
  const double shortDir[3] = {std::sqrt(1e-7), 0, 0}, fineDir[3] = {std::sqrt(1.1e-6), 0, 0};
  struct Case {
    std::array<double, 3> h;
    const double* first;
    bool sound;
  } cases[] = {
      {{1, 2, 3}, e1, true},       {{0, 2, 3}, e1, false},      {{1, -2, 3}, e1, false},
      {{1, 1, 10001}, e1, false},  {{1, 1, 10000}, e1, true},   {{1, 1, 1}, shortDir, false},
      {{1, 1, 1}, fineDir, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KernelMesh::IsSoundEigenForm(c.h.data(), c.first, e2, e3), c.sound)
        << c.h[0] << " " << c.h[1] << " " << c.h[2] << " " << c.first[0];
  }
}

}  // namespace
}  // namespace kyt::kernel
