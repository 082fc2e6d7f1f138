// The two mode cores on the wrap grid: which steps each mode and version chains (seen in
// the log and the progress), the create-surface-entities switch, and the debug files of
// a run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/errors/exceptions.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "host/tarnvelt/gamma_reader.h"
#include "support/mesh_validator.hpp"
#include "support/message_capture.hpp"
#include "support/operation_fixtures.hpp"
#include "support/per_test_folder.hpp"
#include "support/region_fixtures.hpp"
#include "support/wrap_fixtures.hpp"
#include "support/wrap_run_fixtures.hpp"
#include "surface/wrapping/cores/core_fixture.hpp"
#include "surface/wrapping/model/wrap_context.hpp"
#include "surface/wrapping/wrap_cores.hpp"

namespace kyt::test {
namespace {

using kernel::Kernel;
using kernel::NewWrapMode;
using kernel::NewWrap::WrapContext;
namespace NewWrap = kernel::NewWrap;

// Runs a mode core directly, without the driver, and judges it by its traces: log lines, progress
// values, triangle counts and exported debug files. A CoreModel builds the box grid, attaches the
// log capture and sets up a WrapContext; a test then adjusts the context or the kernel's switches,
// calls Run once and reads the results back, so adjustments have to come before Run. The five
// texts below are matched whole, leading blank included: a reworded log line drops out of
// StepLines and fails the step tests.
const std::string kInit = " Initializing classification";
const std::string kVoxel = " Classifying using voxel shrink wrap";
const std::string kGaps = " Classifying gaps";
const std::string kPrecise = " Performing precise wrap";
const std::string kSurface = " Creating surface entitities";

// A wrap context of `mode` over a box grid (BoxGrid); the context's progress values are
// recorded.
struct CoreModel {
  // Moving the grid's pointer leaves the Kernel object in place, so the capture and the context
  // refer to the one the model owns. Internal modes get the inside domain, external modes domain
  // 0.
  CoreModel(NewWrapMode mode, int version, bool holed, bool createSurface) {
    BoxGrid grid = NewBoxGrid(version, holed);
    kernel = std::move(grid.kernel);
    triangles = std::move(grid.triangles);
    inside = grid.inside;
    Kernel& k = *kernel;
    capture.Attach(k);
    const bool internal = !kernel::IsExternalMode(mode);
    // The callback holds this, so the model must stay at its address for as long as the context
    // may report progress.
    context = std::make_unique<WrapContext>(k, mode, internal ? inside : 0, createSurface,
                                            [this](double p) { progress.push_back(p); });
    // The grid cells have edge 1, so a voxel is a quarter of a cell. Hole size 2 exceeds the 1 x 1
    // hole of a holed box, which lets the run close it.
    context->voxelSize = 0.25;
    context->holeSize = 2;
    context->gapSize = 0;
    context->optimizationEffort = 0;
    // The seeds are given by hand instead of through CollectSeeds: the tetrahedra of the middle
    // cell [2, 3]^3, one cell away from the box walls.
    if (internal) context->domainSeeds = TetrahedraInside(k, {2, 2, 2, 3, 3, 3});
  }

  // Version 6 and later take RunCore, earlier ones RunCoreLegacy; the result is the core's own
  // code, 0 on success.
  int Run() const {
    return kernel->params.IsVersionAtLeast(6) ? NewWrap::RunCore(*context) : NewWrap::RunCoreLegacy(*context);
  }
  // The core's own lines among the captured texts, in order.
  std::vector<std::string> StepLines() const {
    std::vector<std::string> out;
    for (const std::string& t : capture.Texts()) {
      if (t == kInit || t == kVoxel || t == kGaps || t == kPrecise || t == kSurface) out.push_back(t);
    }
    return out;
  }
  // Gives the file names in the order of their log messages. A text shorter than the lead simply
  // compares unequal; "Exporting mesh : out/wrap_a.meshb" yields "out/wrap_a.meshb".
  std::vector<std::string> Exports() const {
    std::vector<std::string> out;
    const std::string lead = "Exporting mesh : ";
    for (const std::string& t : capture.Texts()) {
      if (t.compare(0, lead.size(), lead) == 0) out.push_back(t.substr(lead.size()));
    }
    return out;
  }

  // Members are destroyed in reverse order, so the context, which refers to the kernel, goes
  // before it. Keep the kernel first.
  std::unique_ptr<Kernel> kernel;
  std::unique_ptr<WrapContext> context;
  MessageCapture capture;
  std::vector<double> progress;
  std::vector<int> triangles;
  int inside = 0;
};

TEST(WrapModeCores, StepsByModeAndVersion) {
  struct Row {
    const char* name;
    NewWrapMode mode;
    int version;
    double gap;
    std::vector<std::string> lines;
    std::vector<double> progress;
  };
  // Read the rows against each other: with gap 0 the external mode logs kGaps in version 5 but not
  // in version 6, and idealization reports 66 and 68 in version 6 but nothing in version 5.
  const Row rows[] = {
      {"v6 external: voxels, no gap classification", NewWrapMode::External, 6, 0.0,
       {kInit, kVoxel, kPrecise, kSurface}, {}},
      {"v5 external: voxels, then always the gap tetrahedra", NewWrapMode::External, 5, 0.0,
       {kInit, kVoxel, kGaps, kPrecise, kSurface}, {}},
      {"v6 implicit internal, gap 0: no gap classification, gap boundary still reported",
       NewWrapMode::InternalImplicit, 6, 0.0, {kInit, kPrecise, kSurface}, {66, 68, 95}},
      {"v6 implicit internal with a gap", NewWrapMode::InternalImplicit, 6, 0.5,
       {kInit, kGaps, kPrecise, kSurface}, {62, 62, 66, 68, 95}},
      {"v5 explicit internal with a gap: the legacy gap path", NewWrapMode::InternalExplicit, 5, 0.5,
       {kInit, kGaps, kPrecise, kSurface}, {66, 68, 95}},
      {"v6 idealization: the gap path, no 95", NewWrapMode::IdealizeExternal, 6, 0.0,
       {kInit, kPrecise, kSurface}, {66, 68}},
      {"v5 idealization: no gap path", NewWrapMode::IdealizeExternal, 5, 0.0, {kInit, kPrecise, kSurface}, {}},
      {"no-gap-work mode: filled and wrapped, no component classification", NewWrapMode::NoGapWork, 6, 0.0,
       {kInit, kPrecise, kSurface}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CoreModel model(row.mode, row.version, false, true);
    model.context->gapSize = row.gap;
    ASSERT_EQ(model.Run(), 0);
    EXPECT_EQ(model.StepLines(), row.lines);
    // The gap passes report their own progress (62); the rest is the core's.
    std::vector<double> core;
    // 62 is dropped from both lists, so the row {62, 62, 66, 68, 95} is compared as {66, 68, 95}:
    // how often the gap passes report is left open. Comparing doubles exactly works because the
    // values are whole numbers.
    for (double p : model.progress) {
      if (p != 62) core.push_back(p);
    }
    std::vector<double> expected;
    for (double p : row.progress) {
      if (p != 62) expected.push_back(p);
    }
    EXPECT_EQ(core, expected);
    // Every class array covers the kernel, no tetrahedron is left Unclassified.
    const kernel::MeshStore& m = model.kernel->mesh;
    // Tetrahedron numbers start at 1, so the count itself is the last valid number.
    for (int t = 1; t <= m.tetraCount; ++t) {
      if (!kernel::IsLiveTetra(m, t)) continue;
      ASSERT_NE(model.context->TetraClass(t), kernel::WrapTetraClass::Unclassified) << "tetrahedron " << t;
    }
    EXPECT_MESH_VALID(*model.kernel);
  }
}

TEST(WrapModeCores, SurfaceEntitiesOnlyWhenAsked) {
  for (const bool create : {true, false}) {
    SCOPED_TRACE(create ? "create" : "no create");
    CoreModel model(NewWrapMode::External, 6, true, create);
    // Counted before the run, because the run adds its triangles to the same kernel. With creation
    // on, the live count must grow by exactly createdTriangleCount.
    const int before = LiveTriangleCount(*model.kernel);
    ASSERT_EQ(model.Run(), 0);
    const std::vector<std::string> lines = model.StepLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), kSurface), create ? 1 : 0);
    if (create) {
      EXPECT_GT(model.context->createdTriangleCount, 0) << "the hole is closed by wrap triangles";
      EXPECT_EQ(LiveTriangleCount(*model.kernel), before + model.context->createdTriangleCount);
    } else {
      EXPECT_EQ(model.context->createdTriangleCount, 0);
      EXPECT_EQ(LiveTriangleCount(*model.kernel), before);
    }
    EXPECT_MESH_VALID(*model.kernel);
  }
}

class WrapModeCoreFiles : public PerTestFolder {
 protected:
  WrapModeCoreFiles() : PerTestFolder("wrap_cores") {}
};

TEST_F(WrapModeCoreFiles, DebugFilesInOrder) {
  struct Row {
    const char* name;
    NewWrapMode mode;
    int version;
    std::vector<std::string> suffixes;
  };
  const Row rows[] = {
      {"v6 external", NewWrapMode::External, 6,
       {"_NewWrap_exterior_TetraClassification_Initialization.meshb",
        "_NewWrap_exterior_TetraClassification_Result_before_postProcess.meshb",
        "_NewWrap_exterior_TetraClassification_Result.meshb",
        "_NewWrap_exterior_VolumeTopologyMapping_Result.meshb"}},
      {"v5 external", NewWrapMode::External, 5, {"_NewWrap_exterior_TetraClassification_Initialization.meshb"}},
      {"v6 internal", NewWrapMode::InternalImplicit, 6,
       {"_NewWrap_interior_TriangleClassification_BeforeOptimizeGapBoundary.meshb",
        "_NewWrap_interior_TetraClassification_BeforeOptimizeGapBoundary.meshb",
        "_NewWrap_interior_TetraClassification_AfterOptimizeGapBoundary.meshb",
        "_NewWrap_interior_TriangleClassification_AfterOptimizeGapBoundary.meshb",
        "_NewWrap_interior_TetraClassification_Initialization.meshb",
        "_NewWrap_interior_TetraClassification_Result.meshb",
        "_NewWrap_interior_VolumeTopologyMapping_Result.meshb"}},
      {"v6 idealization", NewWrapMode::IdealizeExternal, 6,
       {"_NewWrap_exterior_ideal_TriangleClassification_BeforeOptimizeGapBoundary.meshb",
        "_NewWrap_exterior_ideal_TetraClassification_BeforeOptimizeGapBoundary.meshb",
        "_NewWrap_exterior_ideal_TetraClassification_AfterOptimizeGapBoundary.meshb",
        "_NewWrap_exterior_ideal_TriangleClassification_AfterOptimizeGapBoundary.meshb",
        "_NewWrap_exterior_ideal_TetraClassification_Initialization.meshb"}},
  };
  // A folder per row keeps the rows apart: with a shared one, a file left by an earlier row could
  // satisfy the existence check of a later one.
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CoreModel model(row.mode, row.version, false, true);
    const std::string folder = (dir_ / std::to_string(n++)).string();
    std::filesystem::create_directories(folder);
    EnableWrapDebug(*model.kernel, folder);
    ASSERT_EQ(model.Run(), 0);
    std::vector<std::string> expected;
    for (const std::string& s : row.suffixes) expected.push_back(folder + "/wrap" + s);
    // Compares the whole list in order, so an extra, missing or reordered export fails. In the
    // version 6 internal row the four gap boundary files come before the initialization file.
    EXPECT_EQ(model.Exports(), expected);
    for (const std::string& name : expected) {
      ASSERT_TRUE(std::filesystem::exists(name)) << name;
      const tarnvelt_gamma::GammaMesh mesh = tarnvelt_gamma::ReadGammaFile(name);
      // Files of early and late stages alike are held against the vertex count after the run, so a
      // run that added vertices between two exports would fail here.
      EXPECT_EQ(mesh.VertexCount(), model.kernel->mesh.vertexCount) << name;
    }
  }
}

TEST(WrapModeCores, DebugWithoutPrefixThrowsBeforeAnyFile) {
  CoreModel model(NewWrapMode::External, 6, false, true);
  model.kernel->params.debug.Set(true);
  try {
    model.Run();
    // Reached only when nothing was thrown; FAIL leaves the test, so the log check after the
    // handler is not run then.
    FAIL() << "no exception";
  } catch (const kernel::KernelException& e) {
    EXPECT_TRUE(IsKernelMessage(e.what(), "No default for debug prefix")) << e.what();
  }
  EXPECT_TRUE(model.Exports().empty());
}

}  // namespace
}  // namespace kyt::test
