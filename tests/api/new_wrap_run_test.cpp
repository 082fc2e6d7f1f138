// "Surface-NewWrapping" through whole runs: an open cube (a cube of side 100 without its
// face y = 0) meshed by the cad, vertex and surface steps with "NewWrap" and "HoleSize"
// 250, at kernel versions 5 and 6, in debug mode, on the driver's own progress, and with
// a mode run's core made to fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "QORIMshKYTCore.h"
#include "api/helper_block.hpp"
#include "api/mesher_fixture.hpp"
#include "api/mesher_run.hpp"
#include "api/open_cube.hpp"
#include "api/wrap_run_lines.hpp"
#include "engine/step_preparation.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "host/tarnvelt/gamma_reader.h"
#include "support/mesh_validator.hpp"
#include "support/per_test_folder.hpp"
#include "surface/wrapping/new_wrap_engine.hpp"
#include "surface/wrapping/wrap_driver.hpp"

namespace kyt::test {
namespace {

constexpr double kHoleSize = 250.0;

class NewWrapRun : public PerTestFolder, protected MesherRun {
 protected:
  NewWrapRun() : PerTestFolder("new_wrap_run"), MesherRun(1) {}
  ~NewWrapRun() override { kernel::NewWrap::SetWrapModeSeamForTesting(nullptr); }

  // The model imported with the wrap settings (no wrap sizes when `wrap` is false).
  void ImportCube(const OffMesh& cube, int version, bool wrap = true) {
    const double diagonal = Import(cube);
    kernel::UserParams& p = MasterKernel().params;
    p.numericalResolution.Set(diagonal * 1e-6);
    p.version.Set(version);
    if (!wrap) return;
    p.newWrap.Set(true);
    p.holeSize.Set(kHoleSize);
    p.externalGapSize.Set(0.0);
    p.internalGapSize.Set(0.0);
  }
  QORMshStatus RunSurfaceSteps() {
    return Helper().CreateMesh([&] {
      Helper().DispatchCADAlgorithms();
      Helper().DispatchVertexAlgorithms();
      Helper().DispatchSurfaceAlgorithms();
    });
  }
  // The progress values the workflow sent, in order, from message `from` on.
  std::vector<double> ProgressFrom(std::size_t from) const {
    std::vector<double> out;
    const std::vector<HostMessage> all = host.Messages();
    for (std::size_t i = from; i < all.size(); ++i) {
      if (all[i].description == Master("Progress") && !all[i].doubles.empty()) out.push_back(all[i].doubles[0]);
    }
    return out;
  }
};

// The wrap's own lines at version 5, in the order the driver and the core write them.
const std::vector<std::string> kVersion5Lines = {
    "** Starting wrap process **",       " Optimizing connectivity",      "* Starting external wrap *",
    " Initializing classification",      " Classifying using voxel shrink wrap", " Classifying gaps",
    " Performing precise wrap",          " Creating surface entitities",  kWrapCreated,
    " Finalizing wrap process"};

// Version 5 closes the opening with triangles of a WrapTopoFace (a face whose only part
// is the box's implicit face) on the refined cube. On open_cube.off itself (eight
// vertices) every tetrahedron inside the cube has an outside armor vertex beyond the
// opening, so each touches the box and starts DomainDefinitely: the run makes its lines
// and succeeds, but there is nothing left to close.
TEST_F(NewWrapRun, VersionFiveWrapsTheOpenCube) {
  struct Row {
    const char* name;
    int grid;  // 0: open_cube.off
    bool closes;
  } rows[] = {{"open_cube.off", 0, false}, {"refined open cube", 4, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_EQ(mesher->Reset(), QOR_S_OK);
    mesher = std::make_unique<Core>();
    host.Install(*mesher);
    ASSERT_EQ(mesher->Init(), QOR_S_OK);
    MasterKernel().params.maxNumberOfProcesses.Set(1);
    host.Clear();
    ImportCube(row.grid == 0 ? ReadOffFile(std::string(KYT_DATA_DIR) + "/meshes/cgal/open_cube.off")
                             : OpenCube(row.grid),
               5);
    ASSERT_EQ(RunSurfaceSteps(), QOR_S_OK) << host.Tail();
    const std::vector<std::string> lines = host.Descriptions();
    EXPECT_EQ(Ran("Surface-NewWrapping"), 1);
    EXPECT_TRUE(InOrder(lines, kVersion5Lines));
    EXPECT_EQ(Logged("* Starting idealization of external domain *"), 0);
    EXPECT_EQ(Logged("* Starting cavity extraction *"), 0);
    EXPECT_EQ(Logged(kWrapCreated), 1);
    const int created = CreatedTriangles(lines);

    const kernel::Kernel& k = MasterKernel();
    const kernel::MeshStore& m = k.mesh;
    EXPECT_EQ(m.deletedVertexCount, 0);
    EXPECT_EQ(m.deletedTetraCount, 0);
    for (int f = 1; f <= m.triangleCount; ++f) EXPECT_FALSE(kernel::IsTriangleDeleted(m, f)) << f;
    EXPECT_MESH_VALID(k);
    if (!row.closes) continue;

    EXPECT_GE(created, 1);
    // The wrap triangles: those of a face whose only part is the implicit box face.
    const int implicitFace = k.topology.boxImplicitFace;
    int onWrapFace = 0;
    for (int f = 1; f <= m.triangleCount; ++f) {
      const int face = kernel::KernelMesh::GetTriangleTopoFace(k, f);
      if (!kernel::TopoModel::IsValidTopoFaceIndex(k, face) || face == implicitFace) continue;
      const std::vector<int>& parts = k.topology.topoFaces[face - 1].parts;
      if (parts.size() != 1 || parts[0] != implicitFace) continue;
      ++onWrapFace;
      for (const int v : {kernel::TriangleVertices(m, f)[0], kernel::TriangleVertices(m, f)[1],
                          kernel::TriangleVertices(m, f)[2]}) {
        EXPECT_EQ(kernel::VertexKind(m, v), kernel::kKindSurface) << f;
      }
    }
    EXPECT_EQ(onWrapFace, created);
  }
}

// At version 6 the hole size asks for the cavity extraction (mode 0, no gap pass) in place
// of the external wrap.
TEST_F(NewWrapRun, VersionSixExtractsTheCavity) {
  ImportCube(OpenCube(4), 6);
  ASSERT_EQ(RunSurfaceSteps(), QOR_S_OK) << host.Tail();
  EXPECT_TRUE(InOrder(host.Descriptions(),
                      {"** Starting wrap process **", " Optimizing connectivity", "* Starting cavity extraction *",
                       " Initializing classification", " Classifying using voxel shrink wrap",
                       " Performing precise wrap", " Creating surface entitities", kWrapCreated,
                       " Finalizing wrap process"}));
  EXPECT_EQ(Logged("* Starting external wrap *"), 0);
  EXPECT_EQ(Logged("* Starting idealization of external domain *"), 0);
  EXPECT_EQ(Logged(" Classifying gaps"), 0);
  EXPECT_MESH_VALID(MasterKernel());
}

// In debug mode the driver's files of its input, its exterior result and its result, and
// the core's, are written under the prefix and read back.
TEST_F(NewWrapRun, DebugModeWritesTheDriverAndCoreFiles) {
  ImportCube(OpenCube(4), 5);
  kernel::UserParams& p = MasterKernel().params;
  p.debug.Set(true);
  const std::string prefix = PathOf("cube");
  p.debugPrefix.Set(prefix);
  ASSERT_EQ(RunSurfaceSteps(), QOR_S_OK) << host.Tail();
  for (const char* suffix :
       {"_NewWrap_TetraClassification_Input.meshb", "_NewWrap_VolumeTopologyMapping_Input.meshb",
        "_NewWrap_exterior_TetraClassification_Result.meshb", "_NewWrap_exterior_VolumeTopologyMapping_Result.meshb",
        "_NewWrap_TetraClassification_Result.meshb", "_NewWrap_VolumeTopologyMapping_Result.meshb",
        "_NewWrap_exterior_TetraClassification_Initialization.meshb"}) {
    SCOPED_TRACE(suffix);
    const std::string name = prefix + suffix;
    EXPECT_GE(Logged("Exporting mesh : " + name), 1);
    ASSERT_TRUE(std::filesystem::exists(name));
    const tarnvelt_gamma::GammaMesh mesh = tarnvelt_gamma::ReadGammaFile(name);
    EXPECT_GT(mesh.VertexCount(), 0);
    EXPECT_GT(mesh.Of(tarnvelt_gamma::GammaKind::kTetrahedra).Count(), 0);
  }
}

// The driver's own progress on a job context of the master kernel: the run made without
// wrap sizes, then the hole size given to the kernel's copy.
TEST_F(NewWrapRun, TheDriverReportsItsProgress) {
  ImportCube(OpenCube(4), 5, false);
  ASSERT_EQ(RunSurfaceSteps(), QOR_S_OK) << host.Tail();
  EXPECT_EQ(Ran("Surface-NewWrapping"), 0);
  kernel::Kernel& k = MasterKernel();
  k.mesh.options.holeSize = kHoleSize * k.mesh.normFactor[0];
  surface::PrepareWrapping(k);
  std::vector<double> progress;
  kernel::NewWrap::JobContext context(k, [&](double percent) { progress.push_back(percent); });
  EXPECT_EQ(kernel::NewWrap::RunWrapProcess(context), 0);
  EXPECT_EQ(progress, (std::vector<double>{3, 80, 100}));
  EXPECT_GE(CreatedTriangles(host.Descriptions()), 1);
  EXPECT_MESH_VALID(k);
}

// A core that runs out of memory fails the run: nothing of it is merged and no progress
// follows. A core that stops with another code is reported by a warning, and the run goes
// on to its end.
TEST_F(NewWrapRun, ACoreFailureIsReported) {
  for (const int code : {-5, -1}) {
    SCOPED_TRACE(code);
    ASSERT_EQ(mesher->Reset(), QOR_S_OK);
    mesher = std::make_unique<Core>();
    host.Install(*mesher);
    ASSERT_EQ(mesher->Init(), QOR_S_OK);
    MasterKernel().params.maxNumberOfProcesses.Set(1);
    host.Clear();
    ImportCube(OpenCube(2), 5);
    std::size_t atCore = 0;
    int calls = 0;
    kernel::NewWrap::WrapModeSeam seam;
    seam.core = [&](kernel::NewWrap::WrapContext&) {
      ++calls;
      atCore = host.Messages().size();
      return code;
    };
    kernel::NewWrap::SetWrapModeSeamForTesting(&seam);
    const QORMshStatus status = RunSurfaceSteps();
    kernel::NewWrap::SetWrapModeSeamForTesting(nullptr);
    EXPECT_EQ(calls, 1);
    const std::vector<double> after = ProgressFrom(atCore);
    if (code == -5) {
      EXPECT_EQ(status, QOR_E_OUTOFMEMORY);
      EXPECT_GE(Logged("Not enough memory to generate the mesh"), 1);
      EXPECT_TRUE(after.empty()) << after.size();
      EXPECT_EQ(Logged("Wrap mode "), 0);
      continue;
    }
    EXPECT_EQ(status, QOR_S_OK) << host.Tail();
    const std::vector<HostMessage> all = host.Messages();
    const auto warning = std::find_if(all.begin(), all.end(), [&](const HostMessage& m) {
      return m.description.find("Wrap mode 0 stopped with code -1") != std::string::npos;
    });
    ASSERT_NE(warning, all.end());
    EXPECT_EQ(warning->severity, 1);
    EXPECT_EQ(warning->code, 1);
    EXPECT_GE(Logged(" Finalizing wrap process"), 1);
    EXPECT_FALSE(after.empty());
    EXPECT_EQ(Ran("Surface-Brep-Consolidation"), 1);
  }
}

}  // namespace
}  // namespace kyt::test
