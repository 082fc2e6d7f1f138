// "Volume-BoundaryLayers" end to end through helper::CreateMesh: prism layers on the cube
// and the sphere, two layers that meet inside the plate, the settings the step refuses or
// reads, its debug files, and a driver that fails or ends early.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "foundation/complexes/complex_ops.hpp"
#include "foundation/containers/allocator.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/containers/owned.hpp"
#include "foundation/geometry/orientation.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "host/tarnvelt/gamma_reader.h"
#include "support/cgal_meshes.hpp"
#include "support/layer_setup.hpp"
#include "support/mesh_validator.hpp"
#include "support/per_test_folder.hpp"
#include "support/volume_mesh_checks.hpp"
#include "volume/boundary_layers/driver/layer_driver.hpp"
#include "volume/boundary_layers/driver/layer_step.hpp"
#include "volume/boundary_layers/records/pointer_arrays.hpp"

namespace kyt::test {
namespace {

namespace KM = kernel::KernelMesh;

// The hooks of the step and of the driver, cleared when the test ends.
struct HookScope {
  // Clearing in a destructor also covers a test that a fatal ASSERT leaves early. Hooks that
  // outlived their test would call lambdas whose captured objects are gone.
  ~HookScope() {
    volume::LayerDriverTestHooks() = {};
    volume::BoundaryLayerStep::StopTaskTestHook() = nullptr;
  }
};

// Keeps the host messages that carry the master's prefix, in the order they were logged, and cuts
// the prefix off, so callers compare against the bare text. The order matters to ExpectLayeredRun,
// which reads the list as a timeline.
std::vector<std::string> MasterLines(LayerSetup& setup) {
  std::vector<std::string> out;
  const std::string prefix = Master("");
  for (const std::string& d : setup.Run().host.Descriptions()) {
    if (d.rfind(prefix, 0) == 0) out.push_back(d.substr(prefix.size()));
  }
  return out;
}

// Index of the first line starting with `start` at or after `from`; -1 when none.
int Find(const std::vector<std::string>& lines, const std::string& start, int from = 0) {
  // A negative `from` is raised to 0, so the -1 of an earlier search can be handed on without
  // indexing before the list.
  for (int i = std::max(from, 0); i < static_cast<int>(lines.size()); ++i) {
    if (lines[i].rfind(start, 0) == 0) return i;
  }
  return -1;
}
// Matches by prefix, so "Inserting layer " counts the lines of all layer numbers together.
int Count(const std::vector<std::string>& lines, const std::string& start) {
  return static_cast<int>(
      std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; }));
}

// A boundary-layer run: the geometric layers (h0 0.01, r 1.2, r2 1, N 3, M 3, absolute)
// on every tag, toward the interior, the sizes from the box diagonal, the whole volume
// plan; the kernel checked by the validator at the end of the layer step.
class LayerRun {
 public:
  explicit LayerRun(const OffMesh& off) : setup(off) {
    const double d = off.Diagonal();
    kernel::Bridge& k = setup.K();
    // The resolution and both sizes scale with the model: a diagonal of 2 gives a resolution of
    // 2e-6 and sizes between 0.002 and 0.1.
    k.params.numericalResolution.Set(d * 1e-6);
    k.params.volumeMinSize.Set(d / 1000);
    k.params.volumeMaxSize.Set(d / 20);
    // The set removes repeated tags; Tags() may name the same tag for many triangles, and each tag
    // must get its layers once.
    for (QORMshTag tag : std::set<QORMshTag>(setup.Tags().begin(), setup.Tags().end())) {
      setup.AddGeometric(tag, kReversed, 0.01, 1.2, 1.0, 3, 3, false);
    }
    // Counts the live triangles when the topology state is about to begin, which is the number the
    // prism count is later measured against. The sum restarts from 0 on each entry to that state.
    // The lambda holds `this`, so the object must stay in place while the hook is installed.
    volume::LayerDriverTestHooks().beforeState = [this](kernel::Kernel& kk, volume::LayerContext&, int state) {
      if (state != volume::kLayerTopology) return;
      layeredTriangles = 0;
      for (int t = 1; t <= kk.mesh.triangleCount; ++t) layeredTriangles += kernel::IsTriangleDeleted(kk.mesh, t) ? 0 : 1;
    };
    // The validator runs inside the step's stop task, so it sees the kernel before the later
    // volume steps change it. A test that installs its own hook here replaces both the check and
    // the counter.
    volume::BoundaryLayerStep::StopTaskTestHook() = [this](kernel::Kernel& kk) {
      ++stopTasks;
      EXPECT_MESH_VALID(kk);
    };
  }
  explicit LayerRun(const std::string& cgal) : LayerRun(ReadOffFile(CgalMeshPath(cgal))) {}

  QORMshStatus Mesh() { return setup.MeshWithLayers(); }

  // Declared before `setup`, hence destroyed after it: the hooks are cleared last, and also when
  // the constructor body throws.
  HookScope scope;
  LayerSetup setup;
  // Stays -1 until the topology state is reached, so a run that never gets there cannot match a
  // prism count: 3 * -1 is negative.
  int layeredTriangles = -1;
  int stopTasks = 0;
};

// Totals over the live complexes of a kernel. `uninserted` counts prisms that own no tetrahedron,
// and these are not part of `prisms`; `nonPositive` judges the summed volume of a prism, not its
// single tetrahedra.
struct PrismCensus {
  int prisms = 0;
  int uninserted = 0;
  int nonPositive = 0;
  int shared = 0;  // tetrahedra in two complexes
};

PrismCensus CensusOf(const kernel::Kernel& k) {
  PrismCensus c;
  const kernel::MeshStore& m = k.mesh;
  // Shared by the whole walk and filled from complexes of every kind, so an overlap between a
  // prism and another kind of complex is noticed too.
  std::set<int> used;
  const kernel::Owned<kernel::IntList> tetras(kernel::IntList::Create(8));
  for (int id = 1; id <= KM::ComplexCount(k); ++id) {
    if (KM::IsComplexDeleted(k, id)) continue;
    const bool prism = KM::GetComplexKind(k, id) == 2;
    // A complex without a first tetrahedron has no volume to measure; it is recorded if it is a
    // prism and then skipped, before the tetrahedra are asked for.
    if (KM::GetFirstTetraOfComplex(k, id) == 0) {
      c.uninserted += prism ? 1 : 0;
      continue;
    }
    EXPECT_EQ(KM::GetComplexTetras(k, id, tetras.get()), 0);
    double volume = 0.0;
    for (int i = 1; i <= tetras->count; ++i) {
      const int t = kernel::IntList::At(tetras.get(), i);
      // The insertion fails when an earlier complex already listed the tetrahedron: number 7 in
      // complexes 2 and 5 adds 1 to `shared`.
      c.shared += used.insert(t).second ? 0 : 1;
      const int* tv = kernel::TetraVertices(m, t);
      // Signed volumes are added, so one inverted tetrahedron can be hidden by its neighbours in
      // the sum. NonPositiveTetras looks at them one by one and complements this check.
      volume += kernel::OrientedVolume(kernel::VertexPoint(m, tv[0]), kernel::VertexPoint(m, tv[1]),
                                       kernel::VertexPoint(m, tv[2]), kernel::VertexPoint(m, tv[3]));
    }
    // Tested only here, after the loop, because the other kinds must still feed `used`.
    if (!prism) continue;
    ++c.prisms;
    // Written as "not greater than 0" so that a volume of zero or NaN counts as a failure as well.
    c.nonPositive += volume > 0.0 ? 0 : 1;
  }
  return c;
}

int NonPositiveTetras(const kernel::Kernel& k) {
  const kernel::MeshStore& m = k.mesh;
  int n = 0;
  for (int t = 1; t <= m.tetraCount; ++t) {
    if (kernel::IsTetraDeleted(m, t)) continue;
    const int* tv = kernel::TetraVertices(m, t);
    // A fourth vertex of 0 names no point, vertex ids being 1-based, so there is no volume to
    // compute.
    if (tv[3] == 0) continue;
    n += kernel::OrientedVolume(kernel::VertexPoint(m, tv[0]), kernel::VertexPoint(m, tv[1]),
                                kernel::VertexPoint(m, tv[2]), kernel::VertexPoint(m, tv[3])) > 0.0
             ? 0
             : 1;
  }
  return n;
}

// Checks shared by the cube and the sphere: first the log, then the final mesh. The ASSERTs return
// from this helper only, so a caller's own expectations still run after a failure here.
void ExpectLayeredRun(LayerRun& run) {
  ASSERT_EQ(run.Mesh(), QOR_S_OK) << run.setup.Run().host.Tail();
  const std::vector<std::string> lines = MasterLines(run.setup);
  int at = 0;
  for (const char* start : {"  (topology)", "  (wireframe)", "  (action)", "  (selecter)", "Inserting layer 1",
                            "Inserting layer 2", "Inserting layer 3", "Inserting layer 4"}) {
    // Each search starts at the previous match, so the loop proves the order of the messages and
    // not just their presence. A missing line gives -1, which is below `at` and stops the helper.
    const int i = Find(lines, start, at);
    ASSERT_GE(i, at) << start;
    at = i;
  }
  EXPECT_EQ(Count(lines, "Inserting layer "), 4);
  // Searched from the "Inserting layer 4" line on: three layers are requested, yet a fourth
  // insertion is logged, and it must extract no action.
  EXPECT_GE(Find(lines, "  total     0 action extracted", at), at);
  EXPECT_EQ(Count(lines, "armor points inserted "), 1);
  EXPECT_EQ(Count(lines, "TOTAL     0 complex uninserted"), 1);
  EXPECT_EQ(run.stopTasks, 1);
  const kernel::Kernel& k = run.setup.K();
  EXPECT_EQ(NonPositiveTetras(k), 0);
  const PrismCensus c = CensusOf(k);
  // Three layers over each triangle counted before the topology state: 100 triangles must give
  // exactly 300 prisms. Together with no uninserted complex this means that no column was cut
  // short.
  EXPECT_EQ(c.prisms, 3 * run.layeredTriangles);
  EXPECT_EQ(c.uninserted, 0);
  EXPECT_EQ(c.nonPositive, 0);
  EXPECT_EQ(c.shared, 0);
  EXPECT_VOLUME_MESH_VALID(k);
}

TEST(BoundaryLayerRunModels, CubeGetsThreePrismLayers) {
  LayerRun run("cube.off");
  ExpectLayeredRun(run);
}

// The prisms of layers 1 to 3 whose thickness along their bottom's normal between the
// bottom's and the top's centres, in input units, is not h0 r^(k - 1) within 5 % for the
// layer k of their priority; `checked` counts the prisms looked at.
int PrismsOffTheGeometricThickness(const kernel::Kernel& k, int* checked) {
  const kernel::MeshStore& m = k.mesh;
  const kernel::Owned<kernel::IntList> v(kernel::IntList::Create(8));
  int off = 0;
  *checked = 0;
  for (int id = 1; id <= KM::ComplexCount(k); ++id) {
    if (KM::IsComplexDeleted(k, id) || KM::GetComplexKind(k, id) != 2) continue;
    // The complex's reference serves as the layer number k in the thickness formula; prisms with a
    // reference outside 1 to 3 are neither checked nor counted.
    const int layer = KM::GetComplexReference(k, id);
    if (layer < 1 || layer > 3) continue;
    EXPECT_EQ(KM::GetComplexVertices(k, id, v.get()), 0);
    double x[6][3];
    for (int i = 0; i < 6; ++i) {
      // IntList is read from 1, hence i + 1. The first three vertices are taken as the bottom and
      // the last three as the top, in matching order.
      const double* p = kernel::VertexPoint(m, kernel::IntList::At(v.get(), i + 1));
      // Undoes the kernel's normalisation axis by axis, since h0 is given in input units: with
      // offset 0.1 and factor 0.5, a stored 0.6 becomes 1.0.
      for (int c = 0; c < 3; ++c) x[i][c] = (p[c] - m.normOffset[c]) / m.normFactor[c];
    }
    double n[3];
    kernel::TriangleUnitNormal(x[0], x[1], x[2], n);
    double thickness = 0.0;
    // The difference of the two centres projected on the bottom's unit normal, so a sideways shift
    // of the top does not add to the thickness.
    for (int c = 0; c < 3; ++c) thickness += ((x[3][c] + x[4][c] + x[5][c]) - (x[0][c] + x[1][c] + x[2][c])) / 3 * n[c];
    // Gives 0.01, 0.012 and 0.0144 for layers 1, 2 and 3.
    const double expected = 0.01 * std::pow(1.2, layer - 1);
    ++*checked;
    // The absolute value makes the result independent of which way the bottom's normal points. For
    // layer 2 the accepted range is 0.0114 to 0.0126.
    off += std::fabs(std::fabs(thickness) - expected) <= 0.05 * expected ? 0 : 1;
  }
  return off;
}

TEST(BoundaryLayerRunModels, SphereGetsThreePrismLayersOfTheGeometricThickness) {
  LayerRun run("sphere.off");
  // `off` starts at -1 so that the final comparison with 0 fails if the hook never runs.
  int checked = 0, off = -1;
  // Replaces the hook set by LayerRun, so it has to repeat the counting and the validation that
  // ExpectLayeredRun relies on before it measures the prisms.
  volume::BoundaryLayerStep::StopTaskTestHook() = [&](kernel::Kernel& kk) {
    ++run.stopTasks;
    EXPECT_MESH_VALID(kk);
    off = PrismsOffTheGeometricThickness(kk, &checked);
  };
  ExpectLayeredRun(run);
  // As the layer step leaves them.
  EXPECT_EQ(checked, 3 * run.layeredTriangles);
  EXPECT_EQ(off, 0) << off << " of " << checked;
}

// The volume optimisation after the layers used to move the layer vertices (layer 3 ended
// 0.004 thick on average): the layer vertices of the prisms must stay where the layer
// step put them.
TEST(BoundaryLayerRunModels, SphereLayersKeepTheirThicknessToTheEnd) {
  LayerRun run("sphere.off");
  ASSERT_EQ(run.Mesh(), QOR_S_OK) << run.setup.Run().host.Tail();
  int checked = 0;
  const int off = PrismsOffTheGeometricThickness(run.setup.K(), &checked);
  // Without this a mesh that lost its prisms would pass, as there would be none to be off.
  EXPECT_GT(checked, 0);
  EXPECT_EQ(off, 0) << off << " of " << checked;
}

TEST(BoundaryLayerRunModels, PlateLayersThatMeetAreStopped) {
  HookScope scope;
  LayerSetup setup(PlateOff());
  // The two directions select the tags of the plate's opposite faces, so layers grow from both
  // sides toward each other and the remaining tags get none.
  const double up[3] = {0, 0, 1}, down[3] = {0, 0, -1};
  setup.AddUniform(TagOfNormal(setup.Off(), up), kReversed, 0.004, 3, false);
  setup.AddUniform(TagOfNormal(setup.Off(), down), kReversed, 0.004, 3, false);
  volume::BoundaryLayerStep::StopTaskTestHook() = [](kernel::Kernel& kk) { EXPECT_MESH_VALID(kk); };
  ASSERT_EQ(setup.MeshWithLayers(), QOR_S_OK) << setup.Run().host.Tail();
  const kernel::Kernel& k = setup.K();
  EXPECT_EQ(NonPositiveTetras(k), 0);
  EXPECT_EQ(CensusOf(k).shared, 0);
  const std::vector<std::string> lines = MasterLines(setup);
  int stoppedLater = 0;
  // The scan begins at the second insertion, so what is logged for the first layer does not count.
  const int second = Find(lines, "Inserting layer 2");
  ASSERT_GE(second, 0);
  for (int i = second; i < static_cast<int>(lines.size()); ++i) {
    int n = 0;
    if (std::sscanf(lines[i].c_str(), "  total     %d action stopped", &n) == 1 && n > 0) ++stoppedLater;
  }
  EXPECT_GT(stoppedLater, 0);
}

// ---- settings --------------------------------------------------------------------------------------------

class BoundaryLayerRunSettings : public PerTestFolder {
 protected:
  BoundaryLayerRunSettings() : PerTestFolder("layers") {}
};

TEST_F(BoundaryLayerRunSettings, RefusedMetricsFailTheRunBeforeAnyFile) {
  struct Row {
    const char* name;
    QORMshKYTMetric metric;
    QORMshKYTMetricPropagation propagation;
    const char* error;
  };
  const Row rows[] = {
      {"isotropic", QORMshKYTMetricIsotropic, QORMshKYTMetricPropagationTowardIsotropic,
       "KYTVolume-Exception : Isotropic metric not supported for boundary layer insertion"},
      {"in direction", QORMshKYTMetricAnisotropic, QORMshKYTMetricPropagationInDirection,
       "KYTVolume-Exception : Boundary layer insertion needs to propagate metric toward isotropic"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A new run for each row, so neither the metric settings nor the stop count carry over.
    LayerRun run("cube.off");
    run.setup.Mesher().SetMetric(row.metric);
    run.setup.Mesher().SetMetricPropagation(row.propagation);
    // The prefix differs per row, so a file left by one row cannot affect the check of the other.
    const std::string prefix = PathOf(std::string("run_") + (row.metric == QORMshKYTMetricIsotropic ? "iso" : "dir"));
    // Debug mode has to be on here: without it the missing file would say nothing about when the
    // metric is refused.
    run.setup.K().params.debug.Set(true);
    run.setup.K().params.debugPrefix.Set(prefix);
    EXPECT_EQ(run.Mesh(), QOR_E_FAIL);
    EXPECT_TRUE(run.setup.Run().host.Mentions(row.error)) << run.setup.Run().host.Tail();
    EXPECT_FALSE(std::ifstream(prefix + "_before_boundary_layers.meshb").good());
    EXPECT_EQ(run.stopTasks, 0);
  }
}

TEST_F(BoundaryLayerRunSettings, TheSizeUpdateCanBeSwitchedOff) {
  for (const bool update : {true, false}) {
    SCOPED_TRACE(update);
    LayerRun run("cube.off");
    // The true case leaves the setting alone, so it also shows that the update is on by default.
    if (!update) run.setup.Mesher().SetUpdateBoundaryLayersSize(false);
    ASSERT_EQ(run.Mesh(), QOR_S_OK) << run.setup.Run().host.Tail();
    EXPECT_EQ(Count(MasterLines(run.setup), "Updating sizes for boundary layers"), update ? 1 : 0);
  }
}

TEST_F(BoundaryLayerRunSettings, DebugModeWritesTheFourFiles) {
  LayerRun run("cube.off");
  const std::string prefix = PathOf("run");
  run.setup.K().params.debug.Set(true);
  run.setup.K().params.debugPrefix.Set(prefix);
  ASSERT_EQ(run.Mesh(), QOR_S_OK) << run.setup.Run().host.Tail();
  const std::vector<std::string> lines = MasterLines(run.setup);
  for (const char* when : {"_before_boundary_layers", "_after_boundary_layers"}) {
    SCOPED_TRACE(when);
    const std::string mesh = prefix + when + ".meshb", sol = prefix + when + ".sol";
    EXPECT_EQ(Count(lines, "Exporting volume : " + mesh), 1);
    EXPECT_EQ(Count(lines, "Exporting volume : " + sol), 1);
    const tarnvelt_gamma::GammaMesh g = tarnvelt_gamma::ReadGammaFile(mesh);
    EXPECT_GT(g.VertexCount(), 0);
    std::ifstream in(sol);
    std::string l1, l2, l3;
    std::getline(in, l1);
    std::getline(in, l2);
    // Skips blank lines before the keyword. At the end of the file l3 is left empty, and the
    // prefix check below then fails.
    while (std::getline(in, l3) && l3.empty()) {
    }
    EXPECT_EQ(l1, "MeshVersionFormatted 2");
    EXPECT_EQ(l2, "Dimension 3");
    EXPECT_EQ(l3.rfind("SolAtVertices", 0), 0u) << l3;
  }
}

TEST(BoundaryLayerRunStartTask, DebugWithoutPrefixFailsOnlyAfterTheMetricChecks) {
  // The start task alone on a prepared kernel, in debug mode without a prefix (every
  // earlier step of a debug run would ask for the prefix first).
  LayerSetup setup("cube.off");
  setup.Mesh();
  kernel::Bridge& k = setup.K();
  k.params.debug.Set(true);
  // With acceptable metrics the missing prefix is the first thing the task trips over.
  k.params.debugPrefix.Unset();
  EXPECT_EQ(ExceptionText([&] { volume::BoundaryLayerStep::StartTask(k); }), "KYTKernel-Exception : No default for debug prefix");
  // The prefix stays unset, so getting the metric message now proves that this check comes first.
  k.mesh.options.metricPropagation = 1;
  EXPECT_EQ(ExceptionText([&] { volume::BoundaryLayerStep::StartTask(k); }),
            "KYTVolume-Exception : Boundary layer insertion needs to propagate metric toward isotropic");
  // All three conditions now hold at once, which fixes the full order: metric size, then
  // propagation, then the prefix.
  k.mesh.options.metricSize = 1;
  EXPECT_EQ(ExceptionText([&] { volume::BoundaryLayerStep::StartTask(k); }),
            "KYTVolume-Exception : Isotropic metric not supported for boundary layer insertion");
  k.params.debug.Set(false);
}

// ---- the driver's result ---------------------------------------------------------------------------------

TEST(BoundaryLayerRunDriverResult, MemoryRunningOutFailsTheRun) {
  LayerRun run("cube.off");
  // Replaces the counting hook, so layeredTriangles stays -1 in this test. Arming at the insertion
  // state lets the earlier steps and states allocate normally.
  volume::LayerDriverTestHooks().beforeState = [](kernel::Kernel&, volume::LayerContext&, int state) {
    if (state == volume::kLayerInsertion) kernel::AllocFailureInjector::Arm(1);
  };
  const QORMshStatus s = run.Mesh();
  // Disarmed before anything else, so the injected failure cannot reach the expectations or the
  // teardown.
  kernel::AllocFailureInjector::Disarm();
  EXPECT_EQ(s, QOR_E_OUTOFMEMORY);
  EXPECT_TRUE(run.setup.Run().host.Mentions("Not enough memory to generate the mesh"));
}

TEST(BoundaryLayerRunDriverResult, AnEndedGrowthWarnsOnceAndTheStepGoesOn) {
  LayerRun run("cube.off");
  volume::LayerDriverTestHooks().beforeState = [](kernel::Kernel&, volume::LayerContext& ctx, int state) {
    if (state != volume::kLayerExtraction) return;
    // A null action is appended just before extraction to make the driver end with code -1. The
    // run must still return QOR_S_OK and reach its stop task.
    volume::LayerAction* none = nullptr;
    EXPECT_EQ(volume::AppendPointer(ctx.actions, ctx.actionCount, ctx.actionCapacity, none,
                                    volume::kContextArrayGrowth),
              0);
  };
  ASSERT_EQ(run.Mesh(), QOR_S_OK) << run.setup.Run().host.Tail();
  EXPECT_EQ(run.setup.Run().Logged("Boundary layer growth ended early (code -1)"), 1);
  EXPECT_EQ(run.stopTasks, 1);
}

}  // namespace
}  // namespace kyt::test
