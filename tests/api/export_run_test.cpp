// The results of a whole run: the two-domain tetrahedral cube read from a Gamma file,
// imported with one of its vertices tracked, meshed by the cad, vertex and surface steps
// on four processes, then exported as a mesh and as a polyhedral body and tracked. (The
// volume step is left out: with the stand-in algorithms, which make no tetrahedra, its
// common stop deletes every vertex.)
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "QORIMshKYTCore.h"
#include "api/helper_block.hpp"
#include "api/mesher_fixture.hpp"
#include "cad/output/mesh_export.hpp"
#include "host/gamma/gamma_mesh.h"
#include "host/mesh/container_walk.h"
#include "host/polyhedral/poly_body.h"
#include "support/message_capture.hpp"

namespace kyt::test {
namespace {

using Core = QORIMshKYTCore<0>;

// A mesher on four processes with the cube imported and its vertex 5 tracked (as a
// tracker constraint registers it), after the run. `prefix` not empty: debug mode.
struct CubeRun {
  explicit CubeRun(const std::string& prefix = "") {
    ClearOverrideEnvironment();
    mesher = std::make_unique<Core>();
    host.Install(*mesher);
    EXPECT_EQ(mesher->Init(), QOR_S_OK);
    kernel::UserParams& p = Master().params;
    p.maxNumberOfProcesses.Set(4);
    p.numericalResolution.Set(1e-6);
    p.volumeMinSize.Set(0.1);
    p.volumeMaxSize.Set(1.0);
    if (!prefix.empty()) {
      p.debug.Set(true);
      p.debugPrefix.Set(prefix);
    }
    cube = ReadGammaMesh(std::string(KYT_DATA_DIR) + "/gamma/two_domain_cube.mesh");
    EXPECT_NE(cube, nullptr);
    EXPECT_EQ(Core::helper::ImportMeshWork(Master(), cube), 1);
    trackedVertex = Master().meshFrames.at(cube).vertices.at(5);
    Master().GetVertexIndexHandle(cube, QORMshVertexIndex(5));
    Core::helper& h = Helper();
    EXPECT_EQ(h.CreateMesh([&] {
      h.DispatchCADAlgorithms();
      h.DispatchVertexAlgorithms();
      h.DispatchSurfaceAlgorithms();
    }),
              QOR_S_OK);
  }
  ~CubeRun() {
    mesher.reset();
    if (cube != nullptr) cube->Release();
  }
  kernel::Bridge& Master() { return BlockOf(*mesher)->Master(); }
  Core::helper& Helper() { return *api::MesherAccess::OwnHelper(*mesher); }

  QORMshMesh* cube = nullptr;
  int trackedVertex = 0;
  std::unique_ptr<Core> mesher;
  HostMessages host;
};

TEST(ExportRunTest, AfterARunTheModelIsExportedAndTheTrackedVertexFound) {
  CubeRun run;
  QORIMshMesh* all = run.Helper().Export();
  ASSERT_NE(all, nullptr) << testing::PrintToString(run.host.Descriptions());
  EXPECT_NE(dynamic_cast<kernel::MeshAll*>(all), nullptr);
  EXPECT_EQ(all->Release(), 0);
  EXPECT_EQ(run.mesher->Track(run.cube, QORMshVertexIndex(5)), QORMshVertexIndex(run.trackedVertex));
  QORPolyBody* body = run.Helper().ExportPolyBody(nullptr);
  ASSERT_NE(body, nullptr);
  body->Release();
}

// The host keeps an exported mesh, and containers and entities it took from it, past the
// mesher that made them: once the mesher is gone every read fails cleanly (no container,
// or an empty one) instead of reading the freed kernel.
TEST(ExportRunTest, AnExportReadAfterItsMesherWasDeletedReadsAsEmpty) {
  struct Releaser {
    void operator()(const QORMshBase* object) const {
      if (object != nullptr) object->Release();
    }
  };
  CubeRun run;
  std::unique_ptr<QORIMshMesh, Releaser> all(run.Helper().Export());
  ASSERT_NE(all, nullptr) << testing::PrintToString(run.host.Descriptions());
  std::unique_ptr<QORMshVerticesContainer, Releaser> vertices(all->NewVerticesContainer());
  std::unique_ptr<QORMshElementsContainer, Releaser> elements(all->NewElementsContainer());
  std::unique_ptr<QORMshTopoFacesContainer, Releaser> faces(all->future_NewTopoFacesContainer());
  ASSERT_TRUE(vertices && elements && faces);
  ASSERT_GT(vertices->Size(), 0);
  ASSERT_GT(elements->Size(), 0);
  QORMshTopoFace* first = nullptr;
  faces->Get(faces->Begin().GetIndex(), first);
  std::unique_ptr<QORMshTopoFace, Releaser> face(first);
  ASSERT_NE(face, nullptr);

  run.mesher.reset();
  EXPECT_EQ(all->NewVerticesContainer(), nullptr);
  EXPECT_EQ(all->NewElementsContainer(), nullptr);
  EXPECT_EQ(all->future_NewTopoFacesContainer(), nullptr);
  EXPECT_EQ(face->NewElementsContainer(), nullptr);
  int visited = 0;
  EXPECT_TRUE(QORMshWalkContainer(*vertices, [&](QORMshVertexIndex, const QORMshVertex&) { ++visited; }));
  EXPECT_TRUE(QORMshWalkContainer(*elements, [&](QORMshElementIndex, const QORMshElement&) { ++visited; }));
  EXPECT_EQ(visited, 0);
  EXPECT_EQ(vertices->Size(), 0);
  EXPECT_EQ(elements->Size(), 0);
  EXPECT_TRUE(faces->Begin() == faces->End());
  EXPECT_EQ(faces->Size(), 0);
  QORMshElement record;
  record.type = 99;
  EXPECT_EQ(elements->Get(QORMshElementIndex(1), record).type, 0);
}

TEST(ExportRunTest, InDebugModeTheWholeModelDumpIsLogged) {
  ScratchDirectory dir("export_run");
  const std::string prefix = dir.Prefix("cube");
  const ChildResult r = RunInChild({}, "", [prefix](std::ostream& out) {
    CubeRun run(prefix);
    QORIMshMesh* all = run.Helper().Export();
    out << (all != nullptr ? "object" : "null") << "\n";
    if (all != nullptr) all->Release();
    for (const std::string& d : run.host.Descriptions()) {
      if (d.find("Exporting MeshAll") != std::string::npos) out << d << "\n";
    }
  });
  ASSERT_EQ(r.exitCode, 0) << r.report << r.errorText;
  EXPECT_EQ(r.report, "object\npid - 1 : Exporting MeshAll : " + prefix + "_export_mesh_all_1.meshb\n");
}

}  // namespace
}  // namespace kyt::test
