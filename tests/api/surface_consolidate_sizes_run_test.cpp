// "Surface-ConsolidateSizes" inside the surface decorator, on fandisk's output of the
// vertex and surface dispatches.
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "QORIMshKYTCore.h"
#include "api/helper_block.hpp"
#include "api/mesher_fixture.hpp"
#include "api/mesher_run.hpp"
#include "engine/algorithms/surface_consolidate_sizes.hpp"
#include "engine/step_decorator.hpp"
#include "foundation/containers/allocator.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/mesh/mesh_store.hpp"
#include "foundation/metric/metric_ops.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "host/gamma/gamma_mesh.h"
#include "support/mesh_validator.hpp"
#include "support/per_test_folder.hpp"
#include "support/solution_file_reader.hpp"

namespace kyt::test {
namespace {

using Core = QORIMshKYTCore<0>;
using Sched = Core::HelperBlock::Sched;
using Step = surface::Decorator<surface::SurfaceConsolidateSizesAlgorithm<Sched>, Sched>;
namespace KM = kernel::KernelMesh;

// Runs the step alone on a prepared surface mesh. A test calls Prepared once, then changes
// parameters or constraints, calls Debug if it wants the stage files, and ends with RunStep;
// changes made before Prepared would act on the preparing dispatches as well.
class SurfaceConsolidateSizesRun : public PerTestFolder, protected MesherRun {
 public:
  SurfaceConsolidateSizesRun() : PerTestFolder("surface_sizes") {}
  using MesherRun::Logged;
  kernel::Bridge& K() { return MasterKernel(); }

  // fandisk through the vertex and surface dispatches (default version), then version 6.
  void Prepared(int metric = 0) {
    Import("fandisk.off");
    kernel::Bridge& k = K();
    // Must be set before the dispatches, which fix the layout of the sizes: 0 gives one value per
    // vertex, 1 gives six.
    k.params.metric.Set(metric);
    ASSERT_EQ(Helper().CreateMesh([&] {
      Helper().DispatchVertexAlgorithms();
      Helper().DispatchSurfaceAlgorithms();
    }),
              QOR_S_OK);
    // Shows that the preparing run did not execute the step, so a later count of 1 can only come
    // from RunStep.
    ASSERT_EQ(Ran("Surface-ConsolidateSizes"), 0);  // not on the version-5 surface plan
    // Raised only after the dispatches, so the mesh is the product of the default plan and only
    // the step itself runs under version 6.
    k.params.version.Set(6);
    loaded = true;  // the surface dispatcher has loaded the step into the bank
    // The tests count messages, so those of the preparing run must go.
    host.Clear();
  }
  // Queues this one step in place of a whole surface plan and runs it through CreateMesh, so
  // exceptions become a status as in a full run. It can be called again on the same mesher.
  QORMshStatus RunStep() {
    const QORMshStatus s = Helper().CreateMesh([&] {
      Core::HelperBlock& block = *BlockOf(*mesher);
      // Keeps the step from being loaded into the bank twice. After Prepared the flag is already
      // set, and RunStep only queues the step.
      if (!loaded) block.workflow.GetBank().LoadAlgo<Step>();
      loaded = true;
      block.workflow.Populate(std::make_unique<Step>(&block.scheduler));
    });
    if (s != QOR_S_OK) {
      // The assertion in the test shows only the status, so the captured messages are printed to
      // tell why the run failed.
      for (const std::string& d : host.Descriptions()) std::cerr << d << "\n";
    }
    return s;
  }
  // Both settings are needed, as a debug run without a prefix fails. The prefix "run" has to agree
  // with the names that File builds.
  void Debug() {
    K().params.debug.Set(true);
    K().params.debugPrefix.Set(PathOf("run"));
  }
  // The path of a stage file: File("prox_1", ".sol") gives
  // run_prox_1_surfacic_sizes_consolidation.sol in the test's folder.
  std::string File(const std::string& stage, const char* ext) {
    return PathOf("run_" + stage + "_surfacic_sizes_consolidation" + ext);
  }
  // The live surface vertices with an incident edge of a live triangle.
  std::vector<int> SurfaceVertices() {
    const kernel::MeshStore& m = K().mesh;
    // Vertices are numbered from 1, hence the extra entry; index 0 stays unused.
    std::vector<bool> used(static_cast<std::size_t>(m.vertexCount) + 1, false);
    for (int t = 1; t <= m.triangleCount; ++t) {
      if (KM::IsTriangleDeleted(K(), t)) continue;
      for (int j = 0; j < 3; ++j) used[TriangleVertices(m, t)[j]] = true;
    }
    std::vector<int> out;
    for (int v = 1; v <= m.vertexCount; ++v) {
      // The result is in ascending order without duplicates. Vertices of other kinds, or on no
      // live triangle, are left out.
      if (used[v] && !KM::IsVertexDeleted(K(), v) && KM::VertexKind(K(), v) == kernel::kKindSurface) out.push_back(v);
    }
    return out;
  }
  // An absolute isotropic size z on the middle surface vertex, given a handle of its own
  // (the import of a host mesh tracks no vertex).
  int ConstrainOneVertex(double z) {
    // Returns the number of the constrained vertex, or 0 if there is no surface vertex, which
    // callers must check before using it as an index.
    kernel::Bridge& k = K();
    const std::vector<int> vertices = SurfaceVertices();
    if (vertices.empty()) return 0;
    const int v = vertices[vertices.size() / 2];
    std::vector<int>& tracking = k.vectors.vertexTracking;
    // Grown only when too short, so existing handles survive; the new entries are 0, meaning no
    // handle.
    if (tracking.size() < static_cast<std::size_t>(k.mesh.vertexCount)) tracking.resize(k.mesh.vertexCount, 0);
    const int handle = 4242;
    // The tracking array counts from 0 and the vertices from 1. The constraint below is found
    // through this handle, so both must carry the same number.
    tracking[v - 1] = handle;
    k.constraints.vertexSizesIso[kernel::Handle<int>{handle}].records.push_back({false, 0.0, z});
    return v;
  }

  bool loaded = false;
};

// One setting of the gates and the stage files it must and must not produce. setUp runs after
// Prepared and before the step.
struct GateRow {
  std::string name;
  std::function<void(SurfaceConsolidateSizesRun&, kernel::Bridge&)> setUp;
  std::vector<std::string> present;  // stages written besides "before" and "after"
  std::vector<std::string> absent;
};

class SurfaceConsolidateSizesGates : public SurfaceConsolidateSizesRun,
                                     public ::testing::WithParamInterface<GateRow> {};

// Each stage the step passes leaves a .meshb and a .sol file in debug mode, so the files on disk
// show which branch was taken.
TEST_P(SurfaceConsolidateSizesGates, TheGatesChooseTheBranchAndItsFiles) {
  const GateRow& row = GetParam();
  Prepared();
  kernel::Bridge& k = K();
  row.setUp(*this, k);
  Debug();
  ASSERT_EQ(RunStep(), QOR_S_OK);
  EXPECT_EQ(Ran("Surface-ConsolidateSizes"), 1);
  std::vector<std::string> present = row.present;
  // These two stages are written whichever branch runs, even when no gate opens, so the rows do
  // not list them.
  present.insert(present.end(), {"before", "after"});
  for (const std::string& stage : present) {
    for (const char* ext : {".meshb", ".sol"}) {
      const std::string name = File(stage, ext);
      ASSERT_TRUE(std::filesystem::exists(name)) << name;
      // The first and last stages are announced as a mesh, those in between as a volume.
      const char* announcement = stage == "before" || stage == "after" ? "Exporting mesh : " : "Exporting volume : ";
      EXPECT_EQ(Logged(announcement + name), 1) << name;
    }
    // Compared with the vertex count after the run, so the check also fails if the count changed
    // after a stage was written.
    EXPECT_EQ(ReadSolutionFile(File(stage, ".sol")).size(), static_cast<std::size_t>(k.mesh.vertexCount)) << stage;
    const std::unique_ptr<QORMshMesh> read(ReadGammaMesh(File(stage, ".meshb")));
    EXPECT_NE(read, nullptr) << stage;
  }
  for (const std::string& stage : row.absent) EXPECT_FALSE(std::filesystem::exists(File(stage, ".sol"))) << stage;
  EXPECT_MESH_VALID(k);
}

// The two branches exclude each other: proximity layers give the prox stages even when a vertex is
// constrained too, and a constraint without layers gives the between stages. kEither serves the
// rows where neither may run.
const std::vector<std::string> kProx = {"prox_1", "prox_2", "prox_3"};
const std::vector<std::string> kBetween = {"between_1_1", "between_1_2"};
const std::vector<std::string> kEither = {"prox_1", "prox_2", "prox_3", "between_1_1", "between_1_2"};

INSTANTIATE_TEST_SUITE_P(
    Rows, SurfaceConsolidateSizesGates,
    ::testing::Values(
        GateRow{"None", [](SurfaceConsolidateSizesRun&, kernel::Bridge&) {}, {}, kEither},
        GateRow{"DensityAlone",
                [](SurfaceConsolidateSizesRun&, kernel::Bridge& k) { k.params.surfaceOptimizationDensity.Set(true); },
                {}, kEither},
        GateRow{"VertexConstraintsAndProximity",
                [](SurfaceConsolidateSizesRun& f, kernel::Bridge& k) {
                  ASSERT_GT(f.ConstrainOneVertex(0.5), 0);
                  k.params.volumeProximityLayers.Set(3.0);
                },
                kProx, kBetween},
        GateRow{"VertexConstraintsAlone",
                [](SurfaceConsolidateSizesRun& f, kernel::Bridge&) { ASSERT_GT(f.ConstrainOneVertex(0.5), 0); },
                kBetween, kProx},
        GateRow{"FrozenSurfaceWithLayers",
                [](SurfaceConsolidateSizesRun&, kernel::Bridge& k) {
                  // The frozen surface wins over the layers, which would otherwise open the
                  // proximity branch.
                  k.params.surfaceFrozen.Set(true);
                  k.params.volumeProximityLayers.Set(3.0);
                },
                {}, kEither}),
    [](const ::testing::TestParamInfo<GateRow>& info) { return info.param.name; });

TEST_F(SurfaceConsolidateSizesRun, WithoutConstraintsEverySurfaceVertexEndsWithinTheSurfaceBounds) {
  Prepared();
  ASSERT_EQ(RunStep(), QOR_S_OK);
  const kernel::Bridge& k = K();
  const kernel::KernelOptions& o = k.mesh.options;
  const std::vector<int> vertices = SurfaceVertices();
  ASSERT_FALSE(vertices.empty());
  for (int v : vertices) {
    const double h = k.mesh.metric[v - 1];
    ASSERT_TRUE(std::isfinite(h)) << v;
    // The relative slack of 1e-12 allows for rounding only; a size clamped to a bound may miss it
    // in the last digits.
    ASSERT_GE(h, o.surfaceMinSize * (1 - 1e-12)) << v;
    ASSERT_LE(h, o.surfaceMaxSize * (1 + 1e-12)) << v;
  }
  EXPECT_MESH_VALID(k);
}

// A second run beside the test's own, with no folder of its own (it writes no file).
struct SecondRun : SurfaceConsolidateSizesRun {
  // TestBody is pure virtual in googletest's Test, so a fixture created by hand needs a body, even
  // an empty one.
  void TestBody() override {}
};

// "SurfaceOptimizationDensity" alone opens the step but changes no size: the same run
// without it ends with the same sizes, bit for bit.
TEST_F(SurfaceConsolidateSizesRun, TheDensityAloneChangesNoSize) {
  Prepared();
  ASSERT_EQ(RunStep(), QOR_S_OK);
  const kernel::MeshStore& m = K().mesh;
  const std::vector<double> plain(m.metric, m.metric + m.vertexCount);

  // Has a mesher of its own and repeats the preparation from the start, so the density setting
  // cannot reach the first run.
  SecondRun dense;
  dense.Prepared();
  dense.K().params.surfaceOptimizationDensity.Set(true);
  ASSERT_EQ(dense.RunStep(), QOR_S_OK);
  // Proves that the step really ran, so equal sizes do not come from a skipped step.
  EXPECT_EQ(dense.Logged("Running algorithm Surface-ConsolidateSizes ..."), 1);
  const kernel::MeshStore& d = dense.K().mesh;
  ASSERT_EQ(d.vertexCount, m.vertexCount);
  EXPECT_EQ(std::vector<double>(d.metric, d.metric + d.vertexCount), plain);
}

TEST_F(SurfaceConsolidateSizesRun, RemovedAnisotropicSizesAreCompletedAsSoundTensors) {
  Prepared(1);
  kernel::Bridge& k = K();
  ASSERT_EQ(k.mesh.options.metricSize, 6);
  const std::vector<int> vertices = SurfaceVertices();
  const double zero[6] = {0, 0, 0, 0, 0, 0};
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    // Zeroes the first three of every ten: with 25 vertices these are the indices 0-2, 10-12 and
    // 20-22, nine in all. The choice is the same on every run.
    if (i % 10 < 3) {
      ASSERT_EQ(KM::SetVertexMetric(k, vertices[i], zero), 0);
    }
  }
  ASSERT_EQ(RunStep(), QOR_S_OK);
  // Checks the vertices that kept their tensor as well as the zeroed ones, since the step may
  // alter both.
  for (int v : vertices) {
    double* tensor = nullptr;
    ASSERT_EQ(KM::GetVertexMetric(k, v, &tensor), 0);
    ASSERT_TRUE(KM::IsSoundTensor(tensor)) << v;
  }
}

TEST_F(SurfaceConsolidateSizesRun, AVertexConstraintAloneImposesItsSize) {
  Prepared();
  const double z = 0.01 * K().params.volumeMaxSize.value;
  const int v = ConstrainOneVertex(z);
  ASSERT_GT(v, 0);
  ASSERT_EQ(RunStep(), QOR_S_OK);
  const kernel::Bridge& k = K();
  // The constraint is given in model units and the kernel stores normalised ones. With a maximum
  // of 10 and a factor of 0.1, z is 0.1 and the stored size 0.01.
  const double expected = z * k.mesh.normFactor[0];
  EXPECT_NEAR(k.mesh.metric[v - 1], expected, 1e-12 * expected);
  // The lock on the size must not outlast the step.
  EXPECT_EQ(kernel::VertexFlags(k.mesh, v) & kernel::kVertexSizeLocked, 0);
  EXPECT_MESH_VALID(k);
}

TEST_F(SurfaceConsolidateSizesRun, ADebugRunWithoutPrefixFails) {
  Prepared();
  K().params.debug.Set(true);
  K().params.debugPrefix.Unset();
  EXPECT_EQ(RunStep(), QOR_E_FAIL);
  EXPECT_GE(Logged("No default for debug prefix"), 1);
}

TEST_F(SurfaceConsolidateSizesRun, AnAllocationFailureAnywhereIsOutOfMemory) {
  Prepared();
  // The constraint opens the between branch, so its allocations are among those made to fail.
  ASSERT_GT(ConstrainOneVertex(0.01 * K().params.volumeMaxSize.value), 0);
  // RunStep is called repeatedly on the same mesher, which works because each call queues a new
  // step and does not load it again.
  ExpectOutOfMemoryAtEveryAllocation([this] { return RunStep(); });
}

}  // namespace
}  // namespace kyt::test
