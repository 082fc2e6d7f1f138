// "Surface-Optimization" through `helper::CreateMesh`: the cad, vertex and surface steps
// with "SurfaceOptimizationSliver" 2 on the models of data/meshes/, the pass sequence of
// each effort and flag, the debug files of the jobs, and the codes of a planted density
// pass (a test double of the step's density member) inside the surface decorator.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "QORIMshKYTCore.h"
#include "api/helper_block.hpp"
#include "api/mesher_fixture.hpp"
#include "api/mesher_run.hpp"
#include "engine/algorithms/surface_optimization.hpp"
#include "engine/step_decorator.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "foundation/kernel/user_constraints.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "host/tarnvelt/gamma_reader.h"
#include "support/mesh_validator.hpp"
#include "support/per_test_folder.hpp"
#include "support/volume_mesh_checks.hpp"
#include "surface/optimization/optimization_jobs.hpp"

namespace kyt::test {
namespace {

using Core = QORIMshKYTCore<0>;
using Sched = Core::HelperBlock::Sched;
namespace KM = kernel::KernelMesh;
namespace Jobs = surface::OptimizationJobs;

constexpr const char* kSlivers = "SO - Removing slivers and min edges";
constexpr const char* kQuality = "SO - Enhancing quality";
constexpr const char* kCross = "SO - Optimizing cross surface-volume";
constexpr const char* kFinalizing = "SO - Finalizing";
constexpr const char* kDensity = "SO - Adjusting density";
constexpr const char* kRemoveCross = "SO - Removing cross patterns";
constexpr const char* kSwapCross = "SO - Swapping cross patterns";
constexpr const char* kIsoUpdate = "Updating size at iso vertex constraint ...";

// The master's lines after its "pid - 1 : " prefix.
std::vector<std::string> MasterLines(const MesherRun& run) {
  std::vector<std::string> out;
  const std::string head = Master("");
  for (const std::string& d : run.host.Descriptions()) {
    if (d.compare(0, head.size(), head) == 0) out.push_back(d.substr(head.size()));
  }
  return out;
}

// From the step's "Surface-Volume optimization" on, the pass headings ("SO - " and a
// text) and the size update lines, in order (the vertex step logs the same update).
std::vector<std::string> Headings(const MesherRun& run) {
  std::vector<std::string> out;
  for (const std::string& l : MasterLines(run)) {
    if (l == "Surface-Volume optimization") out.push_back(l);
    if (out.empty()) continue;
    const bool heading = l.rfind("SO - ", 0) == 0 && l.size() > 5 && !std::isdigit(static_cast<unsigned char>(l[5]));
    if (heading || l == kIsoUpdate) out.push_back(l);
  }
  return out;
}

// The last lines the host received, for the failure messages.
std::string Tail(const MesherRun& run) {
  const std::vector<std::string> all = run.host.Descriptions();
  std::string out;
  for (std::size_t i = all.size() > 8 ? all.size() - 8 : 0; i < all.size(); ++i) out += all[i] + "\n";
  return out;
}

int Count(const std::vector<std::string>& lines, const std::string& head) {
  return static_cast<int>(
      std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(head, 0) == 0; }));
}

// The cad, vertex and surface steps on data/meshes/cgal/<name> with
// "SurfaceOptimizationSliver" 2; `configure` sets the row's parameters first.
template <class Configure>
QORMshStatus RunSurface(MesherRun& run, const std::string& name, Configure configure,
                        const std::vector<QORMshTag>& tags = {}) {
  run.Import(name, tags);
  kernel::Bridge& k = run.MasterKernel();
  k.params.surfaceOptimizationSliver.Set(2.0);
  configure(k);
  return run.Helper().CreateMesh([&] {
    run.Helper().DispatchCADAlgorithms();
    run.Helper().DispatchVertexAlgorithms();
    run.Helper().DispatchSurfaceAlgorithms();
  });
}

bool AllInsertedClear(const kernel::Kernel& k) {
  const kernel::TopoModel& t = k.topology;
  for (const auto& r : t.topoDomains) if (r.inserted) return false;
  for (const auto& r : t.topoFaces) if (r.inserted) return false;
  for (const auto& r : t.topoEdges) if (r.inserted) return false;
  for (const auto& r : t.topoVertices) if (r.inserted) return false;
  return true;
}

TEST(SurfaceOptimizationRun, EachModelEndToEnd) {
  for (const char* name : {"cube.off", "fandisk.off", "anc101.off"}) {
    SCOPED_TRACE(name);
    MesherRun run(1);
    ASSERT_EQ(RunSurface(run, name, [](kernel::Bridge&) {}), QOR_S_OK) << Tail(run);
    EXPECT_EQ(run.Ran("Surface-Optimization"), 1);
    kernel::Bridge& k = run.MasterKernel();
    // The standard effort: slivers, then quality, each once.
    EXPECT_EQ(Headings(run),
              (std::vector<std::string>{"Surface-Volume optimization", kSlivers, kQuality}));
    EXPECT_VOLUME_MESH_VALID(k);
    const tools::VolumeMeshQuality q = QualityHistogram(k);
    EXPECT_GT(q.count, 0);
    EXPECT_GT(q.min, 0.0);

    // The step's own stop, on the kernel as the run left it.
    Jobs::StopJobTask(k);
    EXPECT_EQ(k.mesh.deletedTetraCount, 0);
    EXPECT_EQ(k.mesh.deletedVertexCount, 0);
    for (int t = 1; t <= k.mesh.triangleCount; ++t) ASSERT_FALSE(KM::IsTriangleDeleted(k, t)) << t;
    for (int e = 1; e <= k.mesh.edgeCount; ++e) ASSERT_FALSE(KM::IsEdgeDeleted(k, e)) << e;
    EXPECT_TRUE(AllInsertedClear(k));
    EXPECT_VOLUME_MESH_VALID(k);

    if (std::string(name) != "cube.off") continue;
    // Flat faces and locked ridges: every surface vertex stays on a plane of the cube.
    const double diagonal = run.off.Diagonal();
    double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
    for (std::size_t i = 0; i < run.off.coordinates.size(); ++i) {
      lo[i % 3] = std::min(lo[i % 3], run.off.coordinates[i]);
      hi[i % 3] = std::max(hi[i % 3], run.off.coordinates[i]);
    }
    for (int v = 1; v <= k.mesh.vertexCount; ++v) {
      if (!kernel::IsLiveVertex(k.mesh, v) || !kernel::IsSurfaceVertex(k.mesh, v)) continue;
      const double* p = kernel::VertexPoint(k.mesh, v);
      double off = 1e300;
      for (int a = 0; a < 3; ++a) {
        const double x = (p[a] - k.mesh.normOffset[a]) / k.mesh.normFactor[a];
        off = std::min({off, std::fabs(x - lo[a]), std::fabs(x - hi[a])});
      }
      EXPECT_LE(off, 1e-9 * diagonal) << "vertex " << v;
    }
  }
}

// anc101 at a coarse size (the diagonal over 20, the resolution and the minimum size
// scaled from it): the sliver pass coarsens the surface by far, and each of its
// collapses must keep the closed surface a manifold, whichever sliver flag selects the
// step. A collapse that broke the link of its edge left sides of one, three or four
// triangles, and the volume step then filled less than the surface enclosed.
TEST(SurfaceOptimizationRun, CoarseAnc101KeepsAManifoldSurface) {
  for (const double sliver : {1.0, 2.0}) {
    SCOPED_TRACE(sliver);
    MesherRun run(1);
    const auto coarse = [sliver](kernel::Bridge& k) {
      k.params.surfaceOptimizationSliver.Set(sliver);
      k.params.numericalResolution.Set(0.00014367327941792098);
      k.params.volumeMinSize.Set(0.14367327941792098);
      k.params.volumeMaxSize.Set(7.183663970896049);
    };
    ASSERT_EQ(RunSurface(run, "anc101.off", coarse), QOR_S_OK) << Tail(run);
    EXPECT_EQ(run.Ran("Surface-Optimization"), 1);
    kernel::Bridge& k = run.MasterKernel();
    EXPECT_SURFACE_MANIFOLD(k);
    EXPECT_MESH_VALID(k);
    EXPECT_VOLUME_MESH_VALID(k);
  }
}

// The pass sequence of each effort and flag on the cube.
TEST(SurfaceOptimizationRun, EffortsAndFlagsChooseThePasses) {
  struct Row {
    const char* name;
    void (*configure)(kernel::Bridge&);
    std::vector<std::string> headings;
  };
  const std::vector<std::string> maximal = {kSlivers, kQuality, kSlivers, kQuality, kFinalizing};
  const Row rows[] = {
      {"light", [](kernel::Bridge& k) { k.params.surfaceOptimizationEffort.Set(0); }, {kSlivers}},
      {"standard, the cross option ignored",
       [](kernel::Bridge& k) {
         k.params.surfaceOptimizationEffort.Set(1);
         k.params.crossSurfaceVolumeOptimization.Set(true);
       },
       {kSlivers, kQuality}},
      {"maximal", [](kernel::Bridge& k) { k.params.surfaceOptimizationEffort.Set(2); }, maximal},
      {"maximal with the cross loops",
       [](kernel::Bridge& k) {
         k.params.surfaceOptimizationEffort.Set(3);
         k.params.crossSurfaceVolumeOptimization.Set(true);
       },
       {kSlivers, kQuality, kCross, kQuality, kSlivers, kQuality, kFinalizing}},
      // The cube's kernel version is below 6: the vertex constraints (none) are imposed here.
      {"density asked", [](kernel::Bridge& k) { k.params.surfaceOptimizationDensity.Set(true); },
       {kIsoUpdate, kDensity, kRemoveCross, kSwapCross, kSlivers, kQuality}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    MesherRun run(1);
    ASSERT_EQ(RunSurface(run, "cube.off", row.configure), QOR_S_OK) << Tail(run);
    std::vector<std::string> want = {"Surface-Volume optimization"};
    want.insert(want.end(), row.headings.begin(), row.headings.end());
    EXPECT_EQ(Headings(run), want);
    const std::vector<std::string> lines = MasterLines(run);
    // Every sequence closes with a sweep after its last pass.
    std::size_t lastHeading = 0, lastSweep = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].rfind("SO - ", 0) != 0) continue;
      (std::isdigit(static_cast<unsigned char>(lines[i][5])) ? lastSweep : lastHeading) = i;
    }
    EXPECT_GT(lastSweep, lastHeading);
    if (row.headings.size() == 7) {
      EXPECT_GE(Count(lines, "  enhance_quality_cross_pinched : "), 1);
      EXPECT_GE(Count(lines, "  enhance_quality_cross_overlap : "), 1);
    }
    if (row.headings.back() == kFinalizing) {
      EXPECT_GE(Count(lines, "  finalize_details n_removed : "), 2);
    }
    EXPECT_VOLUME_MESH_VALID(run.MasterKernel());
  }
}

// The vertex size constraints: imposed by this step before version 6, by the vertex step
// from version 6 on (then the gradation is switched off and nothing is imposed here).
TEST(SurfaceOptimizationRun, VertexSizeConstraintsByVersion) {
  for (const int version : {5, 6}) {
    SCOPED_TRACE(version);
    MesherRun run(1);
    auto configure = [&](kernel::Bridge& k) {
      k.params.version.Set(version);
      // On the cube's first input vertex, a corner of its surface.
      EXPECT_EQ(run.mesher->AddVertexSizeConstraint(run.input.get(), QORMshVertexIndex(1), 0.05, false), QOR_S_OK);
    };
    ASSERT_EQ(RunSurface(run, "cube.off", configure), QOR_S_OK) << Tail(run);
    const std::vector<std::string> h = Headings(run);
    const std::vector<std::string> lines = MasterLines(run);
    if (version == 5) {
      ASSERT_GE(h.size(), 3u);
      EXPECT_EQ(h[1], kIsoUpdate);
      EXPECT_EQ(h[2], kDensity);
    } else {
      EXPECT_EQ(Count(h, kIsoUpdate), 0) << "only the vertex step imposes them";
      EXPECT_EQ(Count(h, kDensity), 1);
    }
    EXPECT_VOLUME_MESH_VALID(run.MasterKernel());
  }
}

// Every face of the cube box-constrained: "Volume-BoxOptimization" has them all, the
// passes find no work.
TEST(SurfaceOptimizationRun, AllFacesBoxConstrainedLeaveNoWork) {
  MesherRun run(1);
  auto configure = [](kernel::Bridge& k) {
    k.params.surfaceOptimizationEffort.Set(2);
    k.params.surfaceOptimizationDensity.Set(true);
    kernel::UserConstraints::AddBoxConstraint_Tag(k, 1);
  };
  ASSERT_EQ(RunSurface(run, "cube.off", configure, {1}), QOR_S_OK) << Tail(run);
  const std::regex counter(R"(^  ([a-z_]+) : (\d+) \((\d+)\))");
  int passes = 0;
  for (const std::string& l : MasterLines(run)) {
    std::smatch m;
    if (!std::regex_search(l, m, counter)) continue;
    ++passes;
    EXPECT_EQ(m[2].str() + " " + m[3].str(), "0 0") << l;
  }
  EXPECT_GT(passes, 10);
  for (const std::string& l : MasterLines(run)) {
    if (l.rfind("  srf - worst sliver : ", 0) == 0) {
      EXPECT_NE(l.find("total=0"), std::string::npos) << l;
    }
  }
  EXPECT_EQ(Count(MasterLines(run), "Edges_removed : 0"), 1);
}

// The step whose density pass returns `planted` (the real one when 0).
class PlantedDensity : public surface::Optimization<Sched> {
 public:
  using surface::Optimization<Sched>::Optimization;
  static inline int planted = 0;
  int AdjustDensity(kernel::so_context& c) override {
    return planted == 0 ? surface::Optimization<Sched>::AdjustDensity(c) : planted;
  }
};

class SurfaceOptimizationJobsTest : public PerTestFolder {
 protected:
  SurfaceOptimizationJobsTest() : PerTestFolder("so_step") {}
  // The cube through the cad, vertex and surface steps without the step.
  std::unique_ptr<MesherRun> Prepared() {
    auto run = std::make_unique<MesherRun>(1);
    run->Import("cube.off");
    EXPECT_EQ(run->Helper().CreateMesh([&] {
      run->Helper().DispatchCADAlgorithms();
      run->Helper().DispatchVertexAlgorithms();
      run->Helper().DispatchSurfaceAlgorithms();
    }),
              QOR_S_OK);
    run->host.Clear();
    return run;
  }
  // A second CreateMesh that queues only the planted step, inside the surface decorator
  // (the first run registered the real steps under their names).
  static QORMshStatus RunPlanted(MesherRun& run) {
    using Step = surface::Decorator<PlantedDensity, Sched>;
    return run.Helper().CreateMesh([&] {
      Core::HelperBlock& block = *BlockOf(*run.mesher);
      block.workflow.GetBank().Clear();
      block.workflow.GetBank().template LoadAlgo<Step>();
      block.workflow.Populate(std::make_unique<Step>(&block.scheduler));
    });
  }
};

TEST_F(SurfaceOptimizationJobsTest, DensityCodesBecomeTheRunsStatus) {
  for (const int code : {-5, 3}) {
    SCOPED_TRACE(code);
    auto run = Prepared();
    run->MasterKernel().params.surfaceOptimizationDensity.Set(true);
    PlantedDensity::planted = code;
    const QORMshStatus status = RunPlanted(*run);
    if (code == -5) {
      EXPECT_EQ(static_cast<std::uint32_t>(status), 0x8007000Eu) << Tail(*run);
    } else {
      EXPECT_NE(status, QOR_S_OK);
      EXPECT_TRUE(run->host.Mentions("A KYT Legacy kernel error occurred")) << Tail(*run);
    }
    // No pass after the density ran.
    EXPECT_EQ(Count(Headings(*run), kRemoveCross), 0);
  }
  PlantedDensity::planted = 0;
}

TEST_F(SurfaceOptimizationJobsTest, DebugFilesOfTheJobs) {
  auto run = Prepared();
  kernel::Bridge& k = run->MasterKernel();
  k.params.debug.Set(true);
  k.params.debugPrefix.Set(PathOf("run"));
  PlantedDensity::planted = 0;
  ASSERT_EQ(RunPlanted(*run), QOR_S_OK) << Tail(*run);
  for (const char* name : {"run_before_surface_optimization.meshb", "run_after_surface_optimization.meshb",
                           "run_after_surface_optimization_topo.meshb"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(std::filesystem::exists(PathOf(name)));
    const tarnvelt_gamma::GammaMesh mesh = tarnvelt_gamma::ReadGammaFile(PathOf(name));
    EXPECT_GT(mesh.VertexCount(), 0);
    EXPECT_GT(mesh.Of(tarnvelt_gamma::GammaKind::kTetrahedra).Count(), 0);
  }
  for (const char* name : {"run_before_surface_optimization.sol", "run_after_surface_optimization.sol"}) {
    EXPECT_TRUE(std::filesystem::exists(PathOf(name))) << name;
  }
  EXPECT_FALSE(std::filesystem::exists(PathOf("run_after_surface_optimization_topo.sol")));
}

TEST_F(SurfaceOptimizationJobsTest, UnsetParametersThrow) {
  auto run = Prepared();
  kernel::Bridge& k = run->MasterKernel();
  k.params.debug.Set(true);
  k.params.debugPrefix.Unset();
  try {
    Jobs::StartJobTask(k);
    ADD_FAILURE() << "no exception";
  } catch (const kernel::KernelException& e) {
    EXPECT_NE(std::string(e.what()).find("No default for debug prefix"), std::string::npos) << e.what();
  }
  k.params.debug.Set(false);
  k.params.version.Unset();
  try {
    Jobs::ComputeRunFlags(k);
    ADD_FAILURE() << "no exception";
  } catch (const kernel::KernelException& e) {
    EXPECT_NE(std::string(e.what()).find("No default for version"), std::string::npos) << e.what();
  }
  try {
    Jobs::DoJobTask(k, Jobs::RunFlags{});
    ADD_FAILURE() << "no exception";
  } catch (const kernel::KernelException& e) {
    EXPECT_NE(std::string(e.what()).find("No default for version"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace kyt::test
