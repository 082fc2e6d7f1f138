// "Surface-Wrapping", the older wrap engine, through whole runs: the open cube (side 100,
// its face y = 0 missing, each face a 4 x 4 grid) meshed by the cad, vertex and surface
// steps with "HoleSize" 250 and "NewWrap" off; the driver's own progress; a mode run's
// core made to fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "QORIMshKYTCore.h"
#include "api/helper_block.hpp"
#include "api/mesher_fixture.hpp"
#include "api/mesher_run.hpp"
#include "api/open_cube.hpp"
#include "api/wrap_run_lines.hpp"
#include "engine/step_preparation.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "support/mesh_validator.hpp"
#include "surface/wrapping/model/vsw_wrap_components.hpp"
#include "surface/wrapping/older/vsw_mode_runs.hpp"
#include "surface/wrapping/vsw_wrap_engine.hpp"

namespace kyt::test {
namespace {

// In model units. The opening is 100 wide and about 141 across its diagonal, so 250 exceeds it
// either way.
constexpr double kHoleSize = 250.0;

class OlderWrapRun : public ::testing::Test, protected MesherRun {
 protected:
  OlderWrapRun() : MesherRun(1) {}
  // The seam is a raw pointer to an object on a test's stack, so it is cleared here too, for a
  // test that leaves before its own reset.
  ~OlderWrapRun() override { kernel::VSWWrap::SetWrapModeSeamForTesting(nullptr); }

  // Lets one test body make several runs, each on a new core. The host is installed before Init so
  // that it is in place for whatever Init sends, and cleared last so that Ran and Logged count
  // only the run that follows.
  void Restart() {
    ASSERT_EQ(mesher->Reset(), QOR_S_OK);
    mesher = std::make_unique<Core>();
    host.Install(*mesher);
    ASSERT_EQ(mesher->Init(), QOR_S_OK);
    MasterKernel().params.maxNumberOfProcesses.Set(1);
    host.Clear();
  }
  // newWrap stays unset, which leaves the wrap to the older engine. With `wrap` false holeSize
  // stays unset as well, for the test that calls the driver itself.
  void ImportCube(bool wrap = true) {
    const double diagonal = Import(OpenCube(4));
    kernel::UserParams& p = MasterKernel().params;
    p.numericalResolution.Set(diagonal * 1e-6);
    p.version.Set(5);
    if (wrap) p.holeSize.Set(kHoleSize);
  }
  QORMshStatus RunSurfaceSteps() {
    return Helper().CreateMesh([&] {
      Helper().DispatchCADAlgorithms();
      Helper().DispatchVertexAlgorithms();
      Helper().DispatchSurfaceAlgorithms();
    });
  }
};

TEST_F(OlderWrapRun, TheOpenCubeIsWrapped) {
  ImportCube();
  ASSERT_EQ(RunSurfaceSteps(), QOR_S_OK) << host.Tail();
  EXPECT_EQ(Ran("Surface-Wrapping"), 1);
  EXPECT_EQ(Ran("Surface-NewWrapping"), 0);
  const std::vector<std::string> lines = host.Descriptions();
  // The core's line here is "Performing exact wrap" where the new engine writes "Performing
  // precise wrap", so the two tests cannot share one list.
  EXPECT_TRUE(InOrder(lines, {"** Starting wrap process **", " Optimizing connectivity", "* Starting external wrap *",
                              " Initializing classification", " Classifying using voxel shrink wrap",
                              " Classifying gaps", " Performing exact wrap", " Creating surface entitities", kWrapCreated,
                              " Finalizing wrap process"}));
  EXPECT_GE(CreatedTriangles(lines), 1);
  const kernel::MeshStore& m = MasterKernel().mesh;
  // Nothing may stay marked as deleted when the step ends. Ids start at 1, so the last triangle is
  // triangleCount itself.
  EXPECT_EQ(m.deletedVertexCount, 0);
  EXPECT_EQ(m.deletedTetraCount, 0);
  for (int f = 1; f <= m.triangleCount; ++f) EXPECT_FALSE(kernel::IsTriangleDeleted(m, f)) << f;
  EXPECT_MESH_VALID(MasterKernel());
}

// The driver on components of the master kernel: the run made without wrap sizes, then the
// hole size given to the kernel's copy; one external run, or two with the maximum-hole
// closures.
TEST_F(OlderWrapRun, TheDriverReportsItsProgress) {
  for (const bool guarantee : {false, true}) {
    SCOPED_TRACE(guarantee);
    Restart();
    ImportCube(false);
    ASSERT_EQ(RunSurfaceSteps(), QOR_S_OK) << host.Tail();
    kernel::Kernel& k = MasterKernel();
    // The kernel's copy holds sizes scaled by normFactor[0], so the 250 of the model is scaled
    // before it is stored.
    k.mesh.options.holeSize = kHoleSize * k.mesh.normFactor[0];
    k.mesh.options.wrapGuaranteeMaxHoleSizeClosures = guarantee ? 1 : 0;
    surface::PrepareWrapping(k);
    std::vector<double> progress;
    kernel::VSWWrapComponents components(k, [&](double percent) { progress.push_back(percent); });
    EXPECT_EQ(kernel::VSWWrap::RunWrapProcess(components), 0);
    // The whole sequence is compared, so a missing, extra or repeated report fails. The closures
    // add one value, 40, between 5 and 60.
    EXPECT_EQ(progress, guarantee ? (std::vector<double>{5, 40, 60, 100}) : (std::vector<double>{5, 60, 100}));
    EXPECT_MESH_VALID(k);
  }
}

TEST_F(OlderWrapRun, ACoreFailureIsReported) {
  // -5 is the core's out-of-memory code and fails the run; -1 is only reported, and the run still
  // reaches its finalising line.
  for (const int code : {-5, -1}) {
    SCOPED_TRACE(code);
    Restart();
    ImportCube();
    // Replaces the core of a mode run and returns the code at once. It lives for one pass of the
    // loop, so the pointer is taken back before the pass ends.
    kernel::VSWWrap::WrapModeSeam seam{[code](kernel::VSWWrapContext&) { return code; }};
    kernel::VSWWrap::SetWrapModeSeamForTesting(&seam);
    const QORMshStatus status = RunSurfaceSteps();
    kernel::VSWWrap::SetWrapModeSeamForTesting(nullptr);
    if (code == -5) {
      EXPECT_EQ(status, QOR_E_OUTOFMEMORY);
      EXPECT_GE(Logged("Not enough memory to generate the mesh"), 1);
      continue;
    }
    EXPECT_EQ(status, QOR_S_OK) << host.Tail();
    EXPECT_GE(Logged("Wrap mode 1 stopped with code -1"), 1);
    EXPECT_GE(Logged(" Finalizing wrap process"), 1);
  }
}

}  // namespace
}  // namespace kyt::test
