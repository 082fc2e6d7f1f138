// Body import on a real mesher: what Reset leaves of the CAD description, and a box
// imported and then meshed by the cad step's own algorithm on two processes.
#include <gtest/gtest.h>

#include <algorithm>

#include <memory>
#include <string>

#include "QORIMshKYTCore.h"
#include "api/helper_block.hpp"
#include "api/mesher_fixture.hpp"
#include "bridge/bridge.hpp"
#include "cad/create_hpn_mesh.hpp"
#include "foundation/debug/tarnvelt_export.hpp"
#include "host/geometry/builders.h"
#include "host/tarnvelt/cad_query.h"

namespace kyt::test {
namespace {

using Core = QORIMshKYTCore<0>;
using Sched = Core::HelperBlock::Sched;

class BodyImportMesherTest : public ::testing::Test {
 protected:
  BodyImportMesherTest() {
    ClearOverrideEnvironment();
    mesher = std::make_unique<Core>();
    host.Install(*mesher);
    EXPECT_EQ(mesher->Init(), QOR_S_OK);
  }
  kernel::Bridge& MasterKernel() { return BlockOf(*mesher)->Master(); }

  std::unique_ptr<Core> mesher;
  HostMessages host;
  QORGeoFactory factory;
};

TEST_F(BodyImportMesherTest, ResetLeavesNothingOfTheEarlierDescription) {
  const double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1}, far[3] = {5, 5, 5};
  QORBody* first = QORGeoBuilders::MakeBox(factory, lo, hi);
  EXPECT_EQ(Core::helper::ImportBodyWork(MasterKernel(), first), 1);
  const tarnvelt_cad_t* before = MasterKernel().tarnveltCad;
  ASSERT_NE(before, nullptr);
  EXPECT_EQ(mesher->Reset(), 0);
  EXPECT_EQ(MasterKernel().tarnveltCad, nullptr);
  EXPECT_TRUE(MasterKernel().cad.edgeRecords.empty());
  EXPECT_TRUE(MasterKernel().cad.faceRecords.empty());

  // The second body's description is all the new CAD object holds.
  QORBody* second = QORGeoBuilders::MakeBox(factory, hi, far);
  EXPECT_EQ(Core::helper::ImportBodyWork(MasterKernel(), second), 1);
  const tarnvelt_cad_t& cad = *MasterKernel().tarnveltCad;
  ASSERT_EQ(cad.faces.size(), 6u);
  EXPECT_EQ(cad.vertices.size(), 8u);
  EXPECT_EQ(MasterKernel().cad.faceRecords.size(), 6u);
  EXPECT_EQ(MasterKernel().cad.edgeRecords.size(), 24u);
  for (const auto& f : cad.faces) {
    QORFace* face = MasterKernel().cad.handleFaces.at(kernel::Handle<int>{f->id});
    EXPECT_EQ(static_cast<const kernel::FaceTessellationRecord*>(f->tessellatorData)->face, face);
    EXPECT_EQ(static_cast<const kernel::FaceTessellationRecord*>(f->tessellatorData)->body, second);
    // Every callback still reaches live host geometry.
    kernel::TarnveltExport target;
    EXPECT_EQ(f->Tessellate(0.1, 1.0, 0.3, target.Mesh()), 0);
    for (const auto& e : f->edges) {
      double uv[2];
      EXPECT_EQ(e->Evaluate(0.5, uv, nullptr, nullptr), 0);
    }
  }
  for (const auto& v : cad.vertices) {
    EXPECT_GE(v->xyz[0], 1.0);  // a corner of the second box
    EXPECT_TRUE(MasterKernel().cad.handleVertices.contains(kernel::Handle<int>{v->id}));
  }
}

TEST_F(BodyImportMesherTest, ImportedBoxIsMeshedByTheCadStepOnTwoProcesses) {
  mesher->SetMaxNumberOfProcesses(2);
  mesher->SetVolumeMinSize(0.2);
  mesher->SetVolumeMaxSize(0.5);
  const double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
  ASSERT_EQ(Core::helper::ImportBodyWork(MasterKernel(), QORGeoBuilders::MakeBox(factory, lo, hi)), 1);

  Core::helper helper(*mesher);
  const QORMshStatus status = helper.CreateMesh([&helper] { helper.DispatchCADAlgorithms(); });
  EXPECT_EQ(status, QOR_S_OK) << ::testing::PrintToString(host.Descriptions());
  const std::vector<std::string> all = host.Descriptions();
  // The cad plan queues its one algorithm once a body is imported.
  EXPECT_EQ(std::count(all.begin(), all.end(), Master("Populating KYT workflow with Cad-CreateHPNMesh")), 1)
      << ::testing::PrintToString(all);
  EXPECT_TRUE(host.Has(Master(std::string("Running algorithm Cad-CreateHPNMesh ..."))))
      << ::testing::PrintToString(all);
  EXPECT_EQ(MasterKernel().tarnveltCad->faces.size(), 6u);
  EXPECT_GT(MasterKernel().mesh.triangleCount, 0);  // the surface mesh came back onto the master
}

}  // namespace
}  // namespace kyt::test
