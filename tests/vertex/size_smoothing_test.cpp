// Size smoothing: the surface forms along mesh edges, the volume forms over the balls of
// the inner vertices.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/tetra_neighbours.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/metric/metric_ops.hpp"
#include "foundation/metric/size_metric.hpp"
#include "foundation/metric/vertex_size_record.hpp"
#include "support/mesh_fixtures.hpp"
#include "size_zone_fixture.hpp"
#include "vertex/size_gradation.hpp"

namespace kyt::kernel {
namespace {

using Tensor = std::array<double, 6>;
const double kLn105 = std::log(1.05);

Tensor Isotropic(double h) { return {1 / (h * h), 0, 1 / (h * h), 0, 0, 1 / (h * h)}; }

class SmoothingTest : public SizeZoneKernelTest {
 protected:
  void SetUp() override {
    SizeZoneKernelTest::SetUp();
    k.mesh.options.surfaceGradationLog = kLn105;
    k.mesh.options.volumeGradationLog = kLn105;
  }
  // The nx x 2 x 2 lattice box with its neighbours, vertex marks and metric array of the
  // given size, the kernel box its box.
  void Lattice(int nx, int metricSize) {
    test::BuildLatticeBox(k, nx, 2, 2);
    ASSERT_EQ(KernelMesh::BuildTetraNeighbours(k), 0);
    ASSERT_EQ(KernelMesh::RequestVertexMarks(k), 0);
    k.mesh.options.metricSize = metricSize;
    ASSERT_EQ(KernelMesh::RequestVertexMetric(k), 0);
    for (int i = 0; i < 3; ++i) k.mesh.boxMin[i] = 0;
    k.mesh.boxMax[0] = nx, k.mesh.boxMax[1] = 2, k.mesh.boxMax[2] = 2;
  }
  // Lattice point (i, 1, 1) of an nx x 2 x 2 box.
  static int Inner(int nx, int i) { return 1 + i + (nx + 1) * (1 + 3 * 1); }

  void SetSize(int v, double h) {
    if (k.mesh.options.metricSize == 6) {
      const Tensor t = Isotropic(h);
      ASSERT_EQ(KernelMesh::SetVertexMetric(k, v, t.data()), 0);
    } else {
      ASSERT_EQ(KernelMesh::SetVertexMetric(k, v, &h), 0);
    }
  }
  void SetAll(double h) {
    for (int v = 1; v <= k.mesh.vertexCount; ++v) SetSize(v, h);
  }
  // The size of an isotropic vertex, or the largest size of an anisotropic one.
  double Size(int v) {
    double* m = nullptr;
    KernelMesh::GetVertexMetric(k, v, &m);
    if (k.mesh.options.metricSize != 6) return m[0];
    double e1[3], e2[3], e3[3], h1, h2, h3;
    MetricToSizeSystem(m, e1, e2, e3, &h1, &h2, &h3);
    return h3;
  }
  int Count(const std::string& text) const {
    int n = 0;
    for (const std::string& d : capture.Descriptions()) n += d.ends_with(" : " + text) ? 1 : 0;
    return n;
  }
  // The iteration count of the last final line.
  int Iterations() const {
    int n = -1;
    for (const std::string& d : capture.Descriptions()) {
      const std::size_t at = d.find(" sizes in ");
      if (at != std::string::npos) n = std::stoi(d.substr(at + 10));
    }
    return n;
  }
};

// ---------------------------------------------------------------- surface forms

// BuildLatticeBox(3, 2, 2) whose interior points (1, 1, 1) and (2, 1, 1) are the only
// surface vertices, joined by a registered edge, both active; the smoothing arrays of the
// context all zero otherwise.
class SurfaceSmoothingTest : public SmoothingTest {
 protected:
  void Prepare(int metricSize, double ha, double hb) {
    Lattice(3, metricSize);
    for (int v = 1; v <= k.mesh.vertexCount; ++v) k.mesh.vertexFlags[v - 1] = kKindVolume;
    k.mesh.vertexFlags[a - 1] = k.mesh.vertexFlags[b - 1] = kKindSurface;
    test::AddEdge(k, a, b);
    ASSERT_EQ(KernelMesh::BuildEdgeFaceHashes(k), 0);
    SetAll(1.0);
    SetSize(a, ha);
    SetSize(b, hb);
    const std::size_t n = static_cast<std::size_t>(k.mesh.vertexCount) + 1;
    stamps.assign(n, 0), locked.assign(n, 0), ignored.assign(n, 0);
    stamps[a] = stamps[b] = 2;
    ctx.smoothStamp = stamps.data(), ctx.locked = locked.data(), ctx.ignored = ignored.data();
  }
  const int a = Inner(3, 1), b = Inner(3, 2);
  std::vector<std::uint8_t> stamps, locked, ignored;
  SurfaceSizeContext ctx{k};
};

TEST_F(SurfaceSmoothingTest, TheLargerSizeDropsToTheGradationOfTheSmaller) {
  Prepare(1, 10.0, 1.0);
  ctx.SmoothSizes(false);
  EXPECT_DOUBLE_EQ(Size(a), 1.0 + kLn105);
  EXPECT_EQ(Size(b), 1.0);
  EXPECT_EQ(Count("  Smoothing isotropic sizes on 36 vertices"), 1);
  EXPECT_EQ(Count("    Modified 1 sizes in 2 iterations"), 1);
  EXPECT_FALSE(k.mesh.vertexFlags[a - 1] & kVertexSizeLocked);
}

TEST_F(SurfaceSmoothingTest, WithoutIncreasesTheSmallerSizeNeverGrows) {
  Prepare(1, 1.0, 10.0);
  ignored[b] = 1;  // b is no neighbour: a has nothing to follow
  ctx.SmoothSizes(false);
  EXPECT_EQ(Size(a), 1.0);
  EXPECT_DOUBLE_EQ(Size(b), 1.0 + kLn105);
}

TEST_F(SurfaceSmoothingTest, TheAnisotropicFormStoresTheSmallerRecordPropagated) {
  Prepare(6, 10.0, 1.0);
  ctx.SmoothSizes(false);
  double* m = nullptr;
  KernelMesh::GetVertexMetric(k, a, &m);
  const Tensor expected = Isotropic(1.0 + kLn105);
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(m[i], expected[i], 1e-12) << i;
  EXPECT_DOUBLE_EQ(Size(b), 1.0);
  EXPECT_EQ(Count("  Smoothing anisotropic sizes on 36 vertices"), 1);
  EXPECT_EQ(Count("    Modified 1 sizes in 2 iterations"), 1);
}

// Both sizes within the gradation: nothing to do; the per-iteration line only with
// Verbose maximal.
class SurfaceSmoothingQuietTest : public SurfaceSmoothingTest, public ::testing::WithParamInterface<int> {};

TEST_P(SurfaceSmoothingQuietTest, NoViolationStopsAfterOneIteration) {
  const int verbose = GetParam();
  k.params.verbose.Set(verbose);
  Prepare(1, 1.0, 1.0 + kLn105);
  ctx.SmoothSizes(false);
  EXPECT_EQ(Size(a), 1.0);
  EXPECT_EQ(Count("    Modified 0 sizes in 1 iterations"), 1);
  EXPECT_EQ(Count("    Modified 0 / 0 / 2 sizes at iteration 0"), verbose == 2 ? 1 : 0);
}
INSTANTIATE_TEST_SUITE_P(NormalAndMaximal, SurfaceSmoothingQuietTest, ::testing::Values(1, 2));

// ---------------------------------------------------------------- volume forms

// BuildLatticeBox(6, 2, 2): the five inner points (1..5, 1, 1), kind 6, between surface
// vertices (kind 3) that are never changed.
class VolumeSmoothingTest : public SmoothingTest {
 protected:
  static constexpr int kNx = 6;
  static int P(int i) { return Inner(kNx, i); }
  void Smooth(double e) {
    VertexSizeClamp c(k);
    SizeField::SmoothSizes(c, e);
  }
};

// A small corner size that the large inner points feel step by step.
struct EffortCase {
  double effort;
  int fewest, most;
};
class VolumeSmoothingEffortTest : public VolumeSmoothingTest, public ::testing::WithParamInterface<EffortCase> {};

TEST_P(VolumeSmoothingEffortTest, TheEffortCapsTheIterations) {
  const EffortCase c = GetParam();
  Lattice(kNx, 1);
  SetAll(1.0);
  SetSize(1, 0.01);
  for (int i = 1; i <= 5; ++i) SetSize(P(i), 50.0);
  Smooth(c.effort);
  EXPECT_EQ(Count("Smoothing sizes on 63 vertices"), 1);
  EXPECT_GE(Iterations(), c.fewest);
  EXPECT_LE(Iterations(), c.most);
  EXPECT_LT(Size(P(1)), 50.0);
  for (int v = 1; v <= k.mesh.vertexCount; ++v) {
    if (KernelMesh::VertexKind(k, v) == kKindSurface) {
      EXPECT_EQ(Size(v), v == 1 ? 0.01 : 1.0) << v;
    }
  }
}
INSTANTIATE_TEST_SUITE_P(FullAndNone, VolumeSmoothingEffortTest,
                         ::testing::Values(EffortCase{1.0, 3, 3}, EffortCase{0.0, 4, 22}));

// (3, 1, 1) of size 5 among sizes 1: with bit 0x40 it stays and its neighbours grow
// towards it; without it it drops and they do not grow.
class VolumeSmoothingExplicitTest : public VolumeSmoothingTest, public ::testing::WithParamInterface<bool> {};

TEST_P(VolumeSmoothingExplicitTest, AnExplicitSizeIsKeptAndItsNeighboursMayGrow) {
  const bool explicitSize = GetParam();
  Lattice(kNx, 1);
  SetAll(1.0);
  SetSize(P(3), 5.0);
  if (explicitSize) k.mesh.vertexFlags[P(3) - 1] |= kVertexExplicitSize;
  Smooth(0.0);
  if (explicitSize) {
    EXPECT_EQ(Size(P(3)), 5.0);
    EXPECT_GT(Size(P(2)), 1.0);
    EXPECT_GT(Size(P(4)), 1.0);
  } else {
    EXPECT_LT(Size(P(3)), 5.0);
    EXPECT_LE(Size(P(2)), 1.0);
  }
}
INSTANTIATE_TEST_SUITE_P(ExplicitAndPlain, VolumeSmoothingExplicitTest, ::testing::Bool());

// Only (4, 1, 1) is sized (size-free bit clear) and small. (3, 1, 1) follows it, which
// wakes up (2, 1, 1) of size 1.5; (1, 1, 1), of size 100 and in no tetrahedron of a sized
// vertex, holds (2, 1, 1) back as long as it counts as a neighbour, which a box corner
// or an outer armor vertex does not. It never changes.
class VolumeSmoothingKindTest : public VolumeSmoothingTest, public ::testing::WithParamInterface<int> {};

TEST_P(VolumeSmoothingKindTest, AnOuterVertexAwayFromSizedOnesIsNeitherANeighbourNorChanged) {
  const int kind = GetParam();
  Lattice(kNx, 1);
  SetAll(1.0);
  for (int v = 1; v <= k.mesh.vertexCount; ++v) k.mesh.vertexFlags[v - 1] |= kVertexSizeLocked;
  k.mesh.vertexFlags[P(4) - 1] &= static_cast<std::uint8_t>(~kVertexSizeLocked);
  SetSize(P(4), 0.1);
  SetSize(P(2), 1.5);
  SetSize(P(1), 100.0);
  k.mesh.vertexFlags[P(1) - 1] = static_cast<std::uint8_t>(kind | kVertexSizeLocked);
  Smooth(0.0);
  EXPECT_LT(Size(P(3)), 1.0);
  EXPECT_EQ(Size(P(1)), 100.0);
  EXPECT_TRUE(k.mesh.vertexFlags[P(1) - 1] & kVertexSizeLocked);
  if (kind == kKindVolume) {
    EXPECT_EQ(Size(P(2)), 1.5);
  } else {
    EXPECT_LT(Size(P(2)), 1.5);
  }
}
INSTANTIATE_TEST_SUITE_P(InnerCornerArmor, VolumeSmoothingKindTest,
                         ::testing::Values(int{kKindVolume}, int{kKindBoxCorner}, int{kKindArmorOutside}));

TEST_F(VolumeSmoothingTest, TheAnisotropicFormCapsTheRecordFromVersionSix) {
  Lattice(kNx, 6);
  SetAll(1.0);
  SetSize(P(3), 5.0);
  k.params.version.Set(5);
  Smooth(0.0);
  EXPECT_NEAR(Size(P(3)), 5.0, 1e-9);  // below version 6: nothing
  EXPECT_EQ(Iterations(), -1);
  k.params.version.Set(6);
  Smooth(0.0);
  EXPECT_LT(Size(P(3)), 5.0);
  EXPECT_GE(Size(P(3)), 1.0);
  EXPECT_EQ(Count("Smoothing anisotropic sizes on 63 vertices"), 1);
  k.params.version.Unset();
  try {
    Smooth(0.0);
    FAIL() << "no exception";
  } catch (const KernelException& e) {
    EXPECT_NE(std::string(e.what()).find("No default for version"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace kyt::kernel
