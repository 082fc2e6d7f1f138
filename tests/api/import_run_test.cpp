// Imported inputs drive the step plans of a whole run: a two-domain tetrahedral cube read
// from a Gamma file, and a polyhedral cube, each imported into the master kernel of an
// initialised mesher on four processes and followed by CreateMesh with the four steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "QORIMshKYTCore.h"
#include "api/helper_block.hpp"
#include "api/mesher_fixture.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/queries/entity_queries.hpp"
#include "host/gamma/gamma_mesh.h"
#include "host/polyhedral/poly_builders.h"

namespace kyt::test {
namespace {

using Core = QORIMshKYTCore<0>;

class ImportRunTest : public ::testing::Test {
 protected:
  ImportRunTest() {
    ClearOverrideEnvironment();
    mesher = std::make_unique<Core>();
    host.Install(*mesher);
    EXPECT_EQ(mesher->Init(), QOR_S_OK);
    kernel::UserParams& p = Kernel().params;
    p.maxNumberOfProcesses.Set(4);
    p.numericalResolution.Set(1e-6);
    p.volumeMinSize.Set(0.1);
    p.volumeMaxSize.Set(1.0);
    host.Clear();
  }
  kernel::Bridge& Kernel() { return BlockOf(*mesher)->Master(); }
  Core::helper& Helper() { return *api::MesherAccess::OwnHelper(*mesher); }

  // Runs the four steps, which end with `status`; returns the names the plans queued, in
  // order.
  std::vector<std::string> Run(QORMshStatus status = QOR_S_OK) {
    EXPECT_EQ(Helper().CreateMesh([&] {
      Helper().DispatchCADAlgorithms();
      Helper().DispatchVertexAlgorithms();
      Helper().DispatchSurfaceAlgorithms();
      Helper().DispatchVolumeAlgorithms();
    }),
              status);
    std::vector<std::string> out;
    const std::string queued = kyt::test::Master("Populating KYT workflow with ");
    for (const std::string& d : host.Descriptions()) {
      if (d.compare(0, queued.size(), queued) == 0) out.push_back(d.substr(queued.size()));
    }
    return out;
  }

  std::unique_ptr<Core> mesher;
  HostMessages host;
};

std::vector<std::string> WithPrefix(const std::vector<std::string>& names, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& n : names) {
    if (n.compare(0, prefix.size(), prefix) == 0) out.push_back(n);
  }
  return out;
}

TEST_F(ImportRunTest, TetrahedralCubeFromAGammaFileIsMeshedFromItsImportedVolume) {
  QORMshMesh* cube = ReadGammaMesh(std::string(KYT_DATA_DIR) + "/gamma/two_domain_cube.mesh");
  ASSERT_NE(cube, nullptr);
  EXPECT_EQ(Core::helper::ImportMeshWork(Kernel(), cube), 1);
  EXPECT_FALSE(kernel::KernelMesh::HasTetrahedra(Kernel()));
  ASSERT_EQ(Kernel().importedVolumeElements.size(), 12u);
  EXPECT_NE(Kernel().importedVolumeElements.front().domainId, Kernel().importedVolumeElements.back().domainId);

  const std::vector<std::string> queued = Run();
  const std::vector<std::string> sent = host.Descriptions();
  auto sentText = [&](const char* text) {
    return std::any_of(sent.begin(), sent.end(), [&](const std::string& d) { return d.find(text) != d.npos; });
  };
  EXPECT_TRUE(sentText("Trying to import volume ..."));
  EXPECT_FALSE(sentText(" cannot be imported"));
  // The step gives the list and the tracker mapping back.
  EXPECT_TRUE(Kernel().importedVolumeElements.empty());
  EXPECT_FALSE(Kernel().topology.tracker.done);
  const std::vector<std::string> vertex = {"Vertex-Scaling",    "Vertex-InitialMesh",        "Vertex-InitializeSizes",
                                           "Vertex-ArmorLvl1",  "Vertex-ArmorLvl2",          "Vertex-InitializeTopology",
                                           "Vertex-Insertion"};
  EXPECT_EQ(WithPrefix(queued, "Vertex-"), vertex);
  const std::vector<std::string> volume = WithPrefix(queued, "Volume-");
  ASSERT_FALSE(volume.empty());
  EXPECT_EQ(volume.front(), "Volume-Import");
  EXPECT_TRUE(WithPrefix(queued, "Cad-").empty());
  cube->Release();
}

TEST_F(ImportRunTest, PolyhedralCubeQueuesTheTopologyAndTheVertexInsertion) {
  QORPolyBody* cube = QORPolyBuilders::MakeCube();
  EXPECT_EQ(Core::helper::ImportPolyBodyWork(Kernel(), cube), 1);
  // The polyhedral volume's domain is to keep: the run meshes it.
  const std::vector<std::string> queued = Run();
  const std::vector<std::string> vertex = WithPrefix(queued, "Vertex-");
  for (const char* name : {"Vertex-InitializeTopology", "Vertex-Insertion"}) {
    EXPECT_NE(std::find(vertex.begin(), vertex.end(), name), vertex.end()) << name;
  }
  EXPECT_TRUE(WithPrefix(queued, "Cad-").empty());
  cube->Release();
}

}  // namespace
}  // namespace kyt::test
