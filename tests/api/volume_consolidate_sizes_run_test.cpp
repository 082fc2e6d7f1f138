// "Volume-ConsolidateSizes" inside the volume decorator, on fandisk's vertex-step output
// relabelled as one finite domain whose inner vertices have no size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/mesh/mesh_access.hpp"
#include "QORIMshKYTCore.h"
#include "api/helper_block.hpp"
#include "api/mesher_fixture.hpp"
#include "api/mesher_run.hpp"
#include "engine/algorithms/volume_consolidate_sizes.hpp"
#include "engine/step_decorator.hpp"
#include "foundation/containers/allocator.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/mesh/mesh_store.hpp"
#include "foundation/metric/metric_ops.hpp"
#include "foundation/metric/size_metric.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "host/mesh/mesh.h"
#include "host/tarnvelt/gamma_reader.h"
#include "support/mesh_validator.hpp"
#include "support/off_reader.hpp"
#include "support/per_test_folder.hpp"
#include "support/solution_file_reader.hpp"

namespace kyt::test {
namespace {

using Core = QORIMshKYTCore<0>;
using Sched = Core::HelperBlock::Sched;
using Step = volume::Decorator<volume::ConsolidateSizesAlgorithm<Sched>, Sched>;
namespace KM = kernel::KernelMesh;

class VolumeConsolidateSizesTest : public PerTestFolder, protected MesherRun {
 protected:
  VolumeConsolidateSizesTest() : PerTestFolder("volume_sizes") {}
  kernel::Bridge& K() { return MasterKernel(); }

  // The vertex step on the model (fandisk unless told), then the relabelling: every live tetrahedron in one new
  // finite domain (TETRA mode), every surface vertex a size of its own (the vertex step
  // leaves them unset), every other vertex none.
  void Relabelled(int metric = 0, const std::string& model = "fandisk.off") {
    const double diagonal = Import(model);
    kernel::Bridge& k = K();
    k.params.metric.Set(metric);
    ASSERT_EQ(RunVertexAlgorithms(), QOR_S_OK);

    kernel::MeshStore& m = k.mesh;
    kernel::TopoModel::SwitchToDomainTetraMode(k);
    const int id = 77;
    const int d = kernel::TopoModel::NewTopoDomain(k, &id, nullptr, true, false, false);
    for (int t = 1; t <= m.tetraCount; ++t) {
      if (!KM::IsTetraDeleted(k, t)) m.tetraDomains[t - 1] = d;
    }
    ASSERT_EQ(KM::RequestVertexMetric(k), 0);
    const double base = diagonal * m.normFactor[0] / 40;
    for (int v = 1; v <= m.vertexCount; ++v) {
      const bool surface = !KM::IsVertexDeleted(k, v) && KM::VertexKind(k, v) == kernel::kKindSurface;
      const double h = surface ? base * (1 + (v % 5) / 5.0) : 0.0;
      double tensor[6] = {0, 0, 0, 0, 0, 0};
      if (h > 0) kernel::SizeMetric::SetIsotropic(tensor, h);
      ASSERT_EQ(KM::SetVertexMetric(k, v, m.options.metricSize == 6 ? tensor : &h), 0);
    }
  }
  // A second CreateMesh that queues only the step, inside the volume decorator.
  QORMshStatus RunStep() {
    return Helper().CreateMesh([&] {
      Core::HelperBlock& block = *BlockOf(*mesher);
      if (!loaded) block.workflow.GetBank().LoadAlgo<Step>();
      loaded = true;
      block.workflow.Populate(std::make_unique<Step>(&block.scheduler));
    });
  }
  double Size(int v) { return K().mesh.metric[v - 1]; }
  std::vector<double> Sizes() {
    const kernel::MeshStore& m = K().mesh;
    return std::vector<double>(m.metric, m.metric + m.vertexCount);
  }
  // The vertices of live tetrahedra.
  std::vector<int> VolumeVertices() {
    const kernel::MeshStore& m = K().mesh;
    std::vector<bool> used(static_cast<std::size_t>(m.vertexCount) + 1, false);
    for (int t = 1; t <= m.tetraCount; ++t) {
      if (KM::IsTetraDeleted(K(), t)) continue;
      for (int j = 0; j < 4; ++j) used[TetraVertices(m, t)[j]] = true;
    }
    std::vector<int> out;
    for (int v = 1; v <= m.vertexCount; ++v) {
      if (used[v]) out.push_back(v);
    }
    return out;
  }

  bool loaded = false;
};

TEST_F(VolumeConsolidateSizesTest, AtVersionFiveEveryVolumeVertexEndsSizedWithinTheGlobalLimits) {
  Relabelled();
  kernel::Bridge& k = K();
  ASSERT_EQ(k.params.GetVersion(), 5);
  ASSERT_EQ(RunStep(), QOR_S_OK);
  const kernel::KernelOptions& o = k.mesh.options;
  const std::vector<int> used = VolumeVertices();
  ASSERT_FALSE(used.empty());
  for (int v : used) {
    ASSERT_GE(Size(v), 0.1 * o.globalMinSize * (1 - 1e-12)) << v;
    ASSERT_LE(Size(v), 1.1 * o.globalMaxSize * (1 + 1e-12)) << v;
  }
  EXPECT_EQ(k.mesh.backSizes, nullptr);
  EXPECT_MESH_VALID(k);
}

// The whole default road, with no relabelling: the step consolidates the sizes the surface
// recovery left, and its last export shows every vertex of a tetrahedron sized within the
// global limits.
TEST_F(VolumeConsolidateSizesTest, OnTheWholeRoadEveryVertexOfATetrahedronEndsWithinTheGlobalLimits) {
  Import("fandisk.off");
  kernel::Bridge& k = K();
  ASSERT_EQ(k.params.GetVersion(), 5);
  k.params.debug.Set(true);
  k.params.debugPrefix.Set(PathOf("run"));
  ASSERT_EQ(RunAllAlgorithms(), QOR_S_OK);
  ASSERT_EQ(Ran("Volume-ConsolidateSizes"), 1);
  const std::string stage = PathOf("run_after_sizes_consolidation");
  const tarnvelt_gamma::GammaMesh mesh = tarnvelt_gamma::ReadGammaFile(stage + ".meshb");
  const std::vector<std::vector<double>> sizes = ReadSolutionFile(stage + ".sol");
  ASSERT_EQ(static_cast<int>(sizes.size()), mesh.VertexCount());
  const std::vector<int>& tetras = mesh.elements[static_cast<int>(tarnvelt_gamma::GammaKind::kTetrahedra)].vertices;
  ASSERT_FALSE(tetras.empty());
  const kernel::KernelOptions& o = k.mesh.options;
  for (const int v : tetras) {
    const double h = sizes[static_cast<std::size_t>(v - 1)][0];
    ASSERT_GT(h, 0.0) << v;
    ASSERT_GE(h, 0.1 * o.globalMinSize * (1 - 1e-12)) << v;
    ASSERT_LE(h, 1.1 * o.globalMaxSize * (1 + 1e-12)) << v;
  }
}

TEST_F(VolumeConsolidateSizesTest, AVolumeSizeShockOnTheIsotropicKernelRunsClean) {
  Relabelled();
  kernel::Bridge& k = K();
  k.mesh.options.volumeSizeShock = 1.5;
  ASSERT_EQ(RunStep(), QOR_S_OK);
  for (int v : VolumeVertices()) ASSERT_GT(Size(v), 0.0) << v;
  EXPECT_MESH_VALID(k);
}

TEST_F(VolumeConsolidateSizesTest, FromVersionSixTheFirstRunMakesBackgroundSizesAndTheSecondSmooths) {
  Relabelled();
  kernel::Bridge& k = K();
  k.params.version.Set(6);
  const std::vector<double> before = Sizes();
  ASSERT_EQ(RunStep(), QOR_S_OK);
  ASSERT_NE(k.mesh.backSizes, nullptr);
  // The exchange makes the copy current and the sizes before the step the background.
  for (int v = 1; v <= k.mesh.vertexCount; ++v) ASSERT_EQ(k.mesh.backSizes[v - 1], before[v - 1]) << v;
  EXPECT_EQ(Logged("Smoothing sizes on"), 0);
  host.Clear();
  ASSERT_EQ(RunStep(), QOR_S_OK);
  EXPECT_EQ(Logged("vertices updated in backSizes"), 1);
  EXPECT_EQ(Logged("Smoothing sizes on"), 1);
}

TEST_F(VolumeConsolidateSizesTest, ADebugRunWritesAndAnnouncesItsEightFiles) {
  Relabelled();
  kernel::Bridge& k = K();
  k.params.debug.Set(true);
  k.params.debugPrefix.Set(PathOf("run"));
  ASSERT_EQ(RunStep(), QOR_S_OK);
  for (const char* stage : {"_before_", "_between_1_", "_between_2_", "_after_"}) {
    for (const char* ext : {".meshb", ".sol"}) {
      const std::string name = PathOf(std::string("run") + stage + "sizes_consolidation" + ext);
      EXPECT_TRUE(std::filesystem::exists(name)) << name;
      EXPECT_EQ(Logged("Exporting volume : " + name), std::string(stage) == "_before_" ? 2 : 1) << name;
      if (std::string(ext) == ".sol") {
        EXPECT_EQ(ReadSolutionFile(name).size(), static_cast<std::size_t>(k.mesh.vertexCount)) << name;
      }
    }
  }
}

// Zero, or a non-positive trace.
bool IsMissing(const std::vector<double>& e) {
  return e.size() == 1 ? !(e[0] > 0) : !(e[0] + e[2] + e[5] > 0);
}

TEST_F(VolumeConsolidateSizesTest, TheCompletionChangesOnlyTheMissingEntries) {
  Relabelled();
  kernel::Bridge& k = K();
  // The tetrahedra of today's vertex step hold only the box corners, none of them sized:
  // one of them gets a size for the others to grow from.
  const std::vector<int> used = VolumeVertices();
  const double h = 0.5 * k.mesh.options.volumeMaxSize;
  ASSERT_EQ(KM::SetVertexMetric(k, used.front(), &h), 0);
  k.params.debug.Set(true);
  k.params.debugPrefix.Set(PathOf("run"));
  ASSERT_EQ(RunStep(), QOR_S_OK);
  const auto first = ReadSolutionFile(PathOf("run_between_1_sizes_consolidation.sol"));
  const auto second = ReadSolutionFile(PathOf("run_between_2_sizes_consolidation.sol"));
  ASSERT_EQ(first.size(), static_cast<std::size_t>(k.mesh.vertexCount));
  ASSERT_EQ(second.size(), first.size());
  int completed = 0;
  for (std::size_t i = 0; i < first.size(); ++i) {
    if (IsMissing(first[i])) {
      completed += second[i] != first[i] ? 1 : 0;
    } else {
      EXPECT_EQ(second[i], first[i]) << i + 1;
    }
  }
  EXPECT_GT(completed, 0);
  for (int v : VolumeVertices()) EXPECT_FALSE(IsMissing(second[v - 1])) << v;
}

TEST_F(VolumeConsolidateSizesTest, AtVersionSixADegenerateMetricIsEmptiedThenCompleted) {
  Relabelled(1);
  kernel::Bridge& k = K();
  ASSERT_EQ(k.mesh.options.metricSize, 6);
  k.params.version.Set(6);
  const std::vector<int> used = VolumeVertices();
  ASSERT_GE(used.size(), 4u);
  // Every volume vertex sized; the first one degenerate (sizes 1, 1 and 1e5).
  double iso[6];
  kernel::SizeMetric::SetIsotropic(iso, 0.5 * k.mesh.options.volumeMaxSize);
  for (int v : used) ASSERT_EQ(KM::SetVertexMetric(k, v, iso), 0);
  const double degenerate[6] = {1, 0, 1, 0, 0, 1e-10};
  ASSERT_EQ(KM::SetVertexMetric(k, used[0], degenerate), 0);
  k.params.debug.Set(true);
  k.params.debugPrefix.Set(PathOf("run"));
  ASSERT_EQ(RunStep(), QOR_S_OK);
  const auto first = ReadSolutionFile(PathOf("run_between_1_sizes_consolidation.sol"));
  const auto second = ReadSolutionFile(PathOf("run_between_2_sizes_consolidation.sol"));
  EXPECT_EQ(first[used[0] - 1], std::vector<double>(6, 0.0));
  EXPECT_FALSE(IsMissing(second[used[0] - 1]));
}

TEST_F(VolumeConsolidateSizesTest, ADebugRunWithoutPrefixFails) {
  Relabelled();
  kernel::Bridge& k = K();
  k.params.debug.Set(true);
  k.params.debugPrefix.Unset();
  EXPECT_EQ(RunStep(), QOR_E_FAIL);
  EXPECT_GE(Logged("No default for debug prefix"), 1);
}

TEST_F(VolumeConsolidateSizesTest, AnAllocationFailureAnywhereIsOutOfMemory) {
  Relabelled(0, "cube.off");  // few allocations per run
  // The runs share the kernel: every failed run leaves sizes the next one accepts.
  ExpectOutOfMemoryAtEveryAllocation([this] { return RunStep(); });
}

}  // namespace
}  // namespace kyt::test
