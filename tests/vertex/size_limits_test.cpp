// The anisotropy limit of the surface sizes and the two size shocks, on both metric kinds.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "foundation/connectivity/tetra_links.hpp"
#include "foundation/connectivity/tetra_neighbours.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/metric/metric_ops.hpp"
#include "foundation/metric/size_metric.hpp"
#include "support/mesh_fixtures.hpp"
#include "size_zone_fixture.hpp"
#include "vertex/size_gradation.hpp"

namespace kyt::kernel {
namespace {

using Tensor = std::array<double, 6>;

// The diagonal tensor of sizes a, b, c along x, y, z.
Tensor Diagonal(double a, double b, double c) { return {1 / (a * a), 0, 1 / (b * b), 0, 0, 1 / (c * c)}; }

// Tests choose the metric kind first with Metric, then fill sizes or tensors, run one operation of
// SizeField and compare the metric array with what they expect. The size 1 stands for one length
// per vertex, 6 for a symmetric tensor whose eigenvalues are 1 / h².
class SizeLimitsTest : public SizeZoneKernelTest {
 protected:
  void Metric(int size) {
    // The kind is set before the request, so that the array is requested for the right number of
    // values per vertex.
    k.mesh.options.metricSize = size;
    ASSERT_EQ(KernelMesh::RequestVertexMetric(k), 0);
  }
  void SetTensor(int v, const Tensor& t) { ASSERT_EQ(KernelMesh::SetVertexMetric(k, v, t.data()), 0); }
  void SetSize(int v, double h) { ASSERT_EQ(KernelMesh::SetVertexMetric(k, v, &h), 0); }
  Tensor TensorOf(int v) const {
    // Vertex ids start at 1, so vertex 3 has its six values at 12 to 17. The long literal keeps
    // the product out of int arithmetic where long is wider.
    const double* m = k.mesh.metric + 6L * (v - 1);
    return {m[0], m[1], m[2], m[3], m[4], m[5]};
  }
  // The metric array up to the capacity.
  std::vector<double> Snapshot() const {
    // Covering the capacity and not just the vertices in use also catches a stray write behind the
    // last vertex.
    const int n = k.mesh.vertexCapacity * (k.mesh.options.metricSize == 6 ? 6 : 1);
    return std::vector<double>(k.mesh.metric, k.mesh.metric + n);
  }
};

void ExpectTensorNear(const Tensor& a, const Tensor& b) {
  // The tolerance is absolute near zero, which suits the off-diagonal terms, and grows with the
  // expected value for tensors of small sizes.
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(a[i], b[i], 1e-9 * (1 + std::fabs(b[i]))) << i;
}

TEST_F(SizeLimitsTest, LimitAnisotropyWithRatioOneMakesValidMetricsIsotropicAtTheirLargestSize) {
  test::BuildSingleTetra(k, kKindSurface);
  ASSERT_EQ(KernelMesh::BuildVertexToTetra(k), 0);
  Metric(6);
  SetTensor(1, Diagonal(2, 2, 2));
  // Stored as 1, 1/16 and 1/4 on the diagonal. The largest size is 4, and a ratio of 1 raises the
  // other two to it.
  SetTensor(2, Diagonal(1, 4, 2));
  SetTensor(3, {0, 0, 0, 0, 0, 0});
  SetTensor(4, Diagonal(1, 1, 3));
  // The tensor of this vertex is anisotropic, so only its kind can keep it from being changed.
  k.mesh.vertexFlags[4 - 1] = kKindVolume;  // not a surface vertex
  SurfaceSizeContext ctx(k);
  SizeField::LimitAnisotropy(ctx, 1.0);
  ExpectTensorNear(TensorOf(1), Diagonal(2, 2, 2));
  ExpectTensorNear(TensorOf(2), Diagonal(4, 4, 4));
  EXPECT_EQ(TensorOf(3), (Tensor{0, 0, 0, 0, 0, 0}));  // missing stays missing
  ExpectTensorNear(TensorOf(4), Diagonal(1, 1, 3));
}

TEST_F(SizeLimitsTest, LimitAnisotropyRaisesOnlyTheSizesBelowTheRatio) {
  test::BuildSingleTetra(k, kKindSurface);
  ASSERT_EQ(KernelMesh::BuildVertexToTetra(k), 0);
  Metric(6);
  // The lower limit is the ratio times the largest size, 0.5 x 4 = 2: size 1 is raised to 2, while
  // 3 is above the limit and stays.
  SetTensor(1, Diagonal(1, 3, 4));  // 1 / 4 <= 0.5: h1 = 2, h2 stays 3
  SetTensor(2, Diagonal(3, 3, 4));  // 3 / 4 above 0.5: unchanged
  SurfaceSizeContext ctx(k);
  SizeField::LimitAnisotropy(ctx, 0.5);
  ExpectTensorNear(TensorOf(1), Diagonal(2, 3, 4));
  ExpectTensorNear(TensorOf(2), Diagonal(3, 3, 4));
}

TEST_F(SizeLimitsTest, LimitAnisotropyDoesNothingOnAnIsotropicKernel) {
  test::BuildSingleTetra(k, kKindSurface);
  ASSERT_EQ(KernelMesh::BuildVertexToTetra(k), 0);
  Metric(1);
  for (int v = 1; v <= 4; ++v) SetSize(v, 0.5 * v);
  const std::vector<double> before = Snapshot();
  SurfaceSizeContext ctx(k);
  // A ratio of 1 is the one that would change any anisotropic tensor, so an unchanged array shows
  // that the metric kind alone decides.
  SizeField::LimitAnisotropy(ctx, 1.0);
  EXPECT_EQ(Snapshot(), before);
}

// Six vertices, live triangles (1, 2, 3) and (2, 3, 4), a deleted one (4, 5, 6).
class SurfaceShockTest : public SizeLimitsTest {
 protected:
  void SetUp() override {
    SizeLimitsTest::SetUp();
    // Vertices 2 and 3 belong to both live triangles, 4 to a live and the deleted one, 5 and 6 to
    // the deleted one alone. This separates growing once per vertex from growing once per
    // triangle, and live triangles from deleted ones.
    for (int i = 0; i < 6; ++i) test::AddVertex(k, i, i % 2, 0, kKindSurface);
    test::AddTriangle(k, 1, 2, 3);
    test::AddTriangle(k, 2, 3, 4);
    test::AddTriangle(k, 4, 5, 6, kTriangleDeleted);
  }
};

TEST_F(SurfaceShockTest, OnAnIsotropicKernelEachSurfaceSizeIsMultipliedOnce) {
  Metric(1);
  for (int v = 1; v <= 6; ++v) SetSize(v, v);
  std::vector<double> expected = Snapshot();
  // Vertex 2 must become 3, not the 4.5 that a second multiplication through its other triangle
  // would give.
  for (int v = 1; v <= 4; ++v) expected[v - 1] *= 1.5;
  VertexSizeClamp c(k);
  // Set after the clamp is built, so the shock has to be picked up when it is applied. The same
  // clamp is used again below with another value.
  k.mesh.options.volumeSizeShock = 1.5;
  EXPECT_EQ(SizeField::ApplySurfaceSizeShock(c), 0);
  EXPECT_EQ(Snapshot(), expected);

  const std::vector<double> before = Snapshot();
  // Zero means no shock: the sizes stay as they are and are not multiplied by zero.
  k.mesh.options.volumeSizeShock = 0.0;
  EXPECT_EQ(SizeField::ApplySurfaceSizeShock(c), 0);
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(SurfaceShockTest, OnAnAnisotropicKernelTheLargestSizeBecomesIsotropic) {
  Metric(6);
  for (int v = 1; v <= 6; ++v) SetTensor(v, Diagonal(1, 2, v));
  VertexSizeClamp c(k);
  k.mesh.options.volumeSizeShock = 1.5;
  EXPECT_EQ(SizeField::ApplySurfaceSizeShock(c), 0);
  for (int v = 1; v <= 4; ++v) {
    // For vertex 1 the largest of 1, 2 and 1 is 2, giving 3 in all directions; for vertex 4 it is
    // 4, giving 6. Vertices 5 and 6, on the deleted triangle only, keep their tensors.
    const double h = std::max(2.0, double(v)) * 1.5;
    ExpectTensorNear(TensorOf(v), Diagonal(h, h, h));
  }
  for (int v = 5; v <= 6; ++v) ExpectTensorNear(TensorOf(v), Diagonal(1, 2, v));
}

// The 2 x 2 x 2 lattice (27 vertices, 48 tetrahedra) with its neighbours, every
// tetrahedron in region 7 unless told otherwise.
class VolumeShockTest : public SizeLimitsTest {
 protected:
  void SetUp() override {
    SizeLimitsTest::SetUp();
    test::BuildLatticeMesh(k, 2);
    // The neighbours let the shock tell a face between two tetrahedra of the region from one on
    // its boundary, so they are built before it runs.
    ASSERT_EQ(KernelMesh::BuildTetraNeighbours(k), 0);
    ASSERT_EQ(KernelMesh::RequestTetraByteStamps(k), 0);
    // The stamps are indexed from 1 by tetrahedron id, unlike the vertex arrays, which are indexed
    // by id minus one.
    for (int t = 1; t <= k.mesh.tetraCount; ++t) k.mesh.tetraByteStamps[t] = 7;
  }
  // With three points along each axis the id is 1 + 1 + 3 + 9 = 14, whichever axis runs fastest.
  // It is the only one of the 27 points not on the surface of the lattice.
  static constexpr int kCentre = 14;  // lattice point (1, 1, 1)
};

TEST_F(VolumeShockTest, OnAnIsotropicKernelOnlyTheLineIsLogged) {
  Metric(1);
  for (int v = 1; v <= k.mesh.vertexCount; ++v) SetSize(v, 1.0 + v);
  const std::vector<double> before = Snapshot();
  VertexSizeClamp c(k);
  SizeField::ApplyVolumeSizeShock(c, 1.5, 7);
  EXPECT_EQ(Snapshot(), before);
  int lines = 0;
  // Only the end of the message is matched, so the prefix before it does not matter.
  for (const std::string& d : capture.Descriptions()) lines += d.ends_with(" : Applying VolumeSizeShock : 1.5") ? 1 : 0;
  EXPECT_EQ(lines, 1);
}

TEST_F(VolumeShockTest, OnAnAnisotropicKernelTheRegionBoundaryVerticesOfLargeRatioGrow) {
  Metric(6);
  for (int v = 1; v <= k.mesh.vertexCount; ++v) SetTensor(v, Diagonal(1, 1, 2));  // ratio 2
  // Vertex 1 is on the boundary like the others, so its low ratio is the only reason for it to be
  // left alone.
  SetTensor(1, Diagonal(1, 1, 1.1));                                               // ratio 1.1
  VertexSizeClamp c(k);
  SizeField::ApplyVolumeSizeShock(c, 1.5, 7);
  // The centre sits only on faces between two tetrahedra of the region: not stamped.
  ExpectTensorNear(TensorOf(kCentre), Diagonal(1, 1, 2));
  ExpectTensorNear(TensorOf(1), Diagonal(1, 1, 1.1));
  for (int v = 2; v <= k.mesh.vertexCount; ++v) {
    // All three sizes grow by 1.5, so the ratio of 2 is kept. A vertex shared by several boundary
    // faces still grows once; twice would give 2.25 and 4.5.
    if (v != kCentre) ExpectTensorNear(TensorOf(v), Diagonal(1.5, 1.5, 3));
  }
}

TEST_F(VolumeShockTest, TetrahedraOutsideTheRegionOrWithoutASizedVertexStampNothing) {
  Metric(6);
  for (int v = 1; v <= k.mesh.vertexCount; ++v) SetTensor(v, Diagonal(1, 1, 2));
  struct Case {
    const char* name;
    void (*prepare)(Kernel&);
  };
  const Case cases[] = {
      {"another region", [](Kernel& k) { std::fill_n(k.mesh.tetraByteStamps + 1, k.mesh.tetraCount, 3); }},
      {"every vertex size-free",
       [](Kernel& k) {
         // The cases run one after the other on the same kernel, so the region changed by the
         // first is put back here. Otherwise the locked vertices would not be what stops the
         // shock.
         std::fill_n(k.mesh.tetraByteStamps + 1, k.mesh.tetraCount, 7);
         for (int v = 1; v <= k.mesh.vertexCount; ++v) k.mesh.vertexFlags[v - 1] |= kVertexSizeLocked;
       }},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.name);
    cs.prepare(k);
    // Taken after the case is prepared and for each case anew, so only the shock itself can make a
    // difference.
    const std::vector<double> before = Snapshot();
    VertexSizeClamp c(k);
    SizeField::ApplyVolumeSizeShock(c, 1.5, 7);
    EXPECT_EQ(Snapshot(), before);
  }
}

}  // namespace
}  // namespace kyt::kernel
