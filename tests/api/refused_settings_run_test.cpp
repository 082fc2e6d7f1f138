// A job that asks for what it cannot have fails: values a parameter's rule refuses (a
// not-a-number and an infinity among them) leave the block as it was and say so; sizes that
// cannot hold together stop the run with both values named; a step the settings select that
// is not built yet fails the run instead of passing for work done.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "api/mesher_run.hpp"
#include "support/volume_mesh_checks.hpp"

namespace kyt::test {
namespace {

using Core = QORIMshKYTCore<0>;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct SizeParam {
  const char* name;
  void (Core::*set)(double);
  kernel::OptionalValue<double> kernel::UserParams::*field;
};

TEST(RefusedSettingsRun, ARefusedSizeLeavesTheBlockAsItWasAndSaysSo) {
  const SizeParam params[] = {
      {"VolumeMaxSize", &Core::SetVolumeMaxSize, &kernel::UserParams::volumeMaxSize},
      {"VolumeMinSize", &Core::SetVolumeMinSize, &kernel::UserParams::volumeMinSize},
      {"NumericalResolution", &Core::SetNumericalResolution, &kernel::UserParams::numericalResolution},
  };
  for (const SizeParam& param : params) {
    for (const double value : {kNaN, kInf, -kInf, -1.0}) {
      SCOPED_TRACE(std::string(param.name) + " = " + std::to_string(value));
      MesherRun run;
      run.Import("cube.off");
      const kernel::OptionalValue<double> before = run.MasterKernel().params.*param.field;
      run.host.Clear();
      ((*run.mesher).*param.set)(value);
      const kernel::OptionalValue<double> after = run.MasterKernel().params.*param.field;
      EXPECT_EQ(after.isSet, before.isSet);
      EXPECT_EQ(after.value, before.value);
      const std::vector<HostMessage> sent = run.host.Messages();
      ASSERT_EQ(sent.size(), 1u);
      EXPECT_EQ(sent[0].severity, 2);
      EXPECT_NE(sent[0].description.find("An error occurred while setting parameter."), std::string::npos);
      EXPECT_NE(sent[0].description.find(param.name), std::string::npos) << sent[0].description;
    }
  }
}

TEST(RefusedSettingsRun, SizesThatCannotHoldTogetherFailTheRunNamingBothValues) {
  struct Row {
    double resolution, minSize, maxSize;
    const char* text;
  } rows[] = {
      {1e-6, 0.1, 0.05, "VolumeMaxSize 0.05 is below VolumeMinSize 0.1"},
      {1e-6, 0.1, 1e-300, "VolumeMaxSize 1e-300 is below VolumeMinSize 0.1"},
      {1e-6, 1e-8, 1e-7, "VolumeMaxSize 1e-07 is below NumericalResolution 1e-06"},
      {1e-6, 1e-8, 0.3, "VolumeMinSize 1e-08 is below NumericalResolution 1e-06"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    MesherRun run;
    run.Import("cube.off");
    kernel::UserParams& p = run.MasterKernel().params;
    p.numericalResolution.Set(row.resolution);
    p.volumeMinSize.Set(row.minSize);
    p.volumeMaxSize.Set(row.maxSize);
    EXPECT_EQ(run.RunAllAlgorithms(), QOR_E_FAIL);
    EXPECT_TRUE(run.host.Mentions(row.text));
    EXPECT_EQ(run.Ran("Volume-Regular"), 0);
  }
}

TEST(RefusedSettingsRun, TheDefaultSettingsStillMeshTheCube) {
  MesherRun run;
  run.Import("cube.off");
  ASSERT_EQ(run.RunAllAlgorithms(), QOR_S_OK);
  const VolumeMeshCheck check = CheckVolumeMesh(run.MasterKernel(), &run.off);
  EXPECT_TRUE(check.ok()) << check.Text();
  EXPECT_EQ(check.boundaryCount, 12);
  EXPECT_GT(check.tetraCount, 0);
}

// "IdealizationTolerance" plans the idealization, which runs and leaves the cube's mesh
// whole: the cube has no part thinner than the tolerance.
TEST(RefusedSettingsRun, TheIdealizationToleranceRunsTheIdealization) {
  MesherRun run;
  run.Import("cube.off");
  run.MasterKernel().params.idealizationTolerance.Set(0.01);
  ASSERT_EQ(run.RunAllAlgorithms(), QOR_S_OK);
  EXPECT_EQ(run.Ran("Surface-Idealization"), 1);
  const VolumeMeshCheck check = CheckVolumeMesh(run.MasterKernel(), &run.off);
  EXPECT_TRUE(check.ok()) << check.Text();
  EXPECT_EQ(check.boundaryCount, 12);
}

// "ResilientInsertionNewENR" runs the resilient insertion, which cannot recover the
// triangle crossing the tetrahedron: the run fails with the surface exception and goes
// no further.
TEST(RefusedSettingsRun, TheResilientInsertionFailsAnIntersectingSurface) {
  MesherRun run;
  run.Import("tetra_intersected_by_triangle.off");
  run.MasterKernel().params.resilientInsertionNewENR.Set(true);
  EXPECT_EQ(run.RunAllAlgorithms(), QOR_E_FAIL);
  EXPECT_EQ(run.Ran("Surface-Insertion-ENR"), 1);
  EXPECT_TRUE(run.host.Mentions("Cannot insert all surface elements"));
  EXPECT_FALSE(run.host.Mentions("Surface-Insertion-ENR is not built yet"));
  EXPECT_EQ(run.Ran("Volume-Optimization"), 0);
}

// Each row selects one step that is not built yet through the user's own setting.
TEST(RefusedSettingsRun, ASelectedStepThatIsNotBuiltYetFailsTheRun) {
  struct Row {
    const char* model;
    const char* step;
    void (*select)(kernel::UserParams&);
    const char* message = nullptr;  // the refusal, when it is not "<step> is not built yet"
  } rows[] = {
      {"cube.off", "Surface-Wrapping", [](kernel::UserParams& p) { p.holeSize.Set(0.1); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.step);
    MesherRun run;
    run.Import(row.model);
    row.select(run.MasterKernel().params);
    EXPECT_EQ(run.RunAllAlgorithms(), QOR_E_FAIL);
    EXPECT_TRUE(run.host.Mentions(row.message != nullptr ? std::string(row.message)
                                                         : std::string(row.step) + " is not built yet"));
    EXPECT_EQ(run.Ran("Volume-Optimization"), 0);
  }
}

}  // namespace
}  // namespace kyt::test
