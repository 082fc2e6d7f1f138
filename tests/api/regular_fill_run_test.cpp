// What the fill's code makes of a whole run: "Volume-Regular" with a test double of its
// fill, queued through helper::CreateMesh on the master kernel of an initialised mesher.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/mesh/mesh_access.hpp"
#include "QORIMshKYTCore.h"
#include "api/helper_block.hpp"
#include "api/mesher_fixture.hpp"
#include "engine/algorithms/volume_regular.hpp"
#include "engine/step_decorator.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/mesh_validator.hpp"

namespace kyt::test {
namespace {

using Core = QORIMshKYTCore<0>;
using Sched = Core::HelperBlock::Sched;
namespace KernelMesh = kernel::KernelMesh;

// What the double plants and what it saw.
int plantedCode = 0;
int deletedAtReturn = -1;

// "Volume-Regular" whose fill returns the planted code and notes how many deleted
// tetrahedra the kernel holds then.
class PlantedRegular : public volume::RegularAlgorithm<Sched> {
 public:
  using volume::RegularAlgorithm<Sched>::RegularAlgorithm;
  int InsertVolumeVertices(const volume::Regular::RegularContext& context) override {
    deletedAtReturn = context.kernel->mesh.deletedTetraCount;
    return plantedCode;
  }
};
using PlantedStep = volume::Decorator<PlantedRegular, Sched>;

class RegularFillRunTest : public ::testing::Test {
 protected:
  RegularFillRunTest() {
    ClearOverrideEnvironment();
    mesher = std::make_unique<Core>();
    host.Install(*mesher);
    EXPECT_EQ(mesher->Init(), QOR_S_OK);
    kernel::Bridge& k = BlockOf(*mesher)->Master();
    k.params.maxNumberOfProcesses.Set(1);
    // The cube of five tetrahedra and a sixth slot, deleted, for the stop task to compact.
    BuildCubeFiveTets(k);
    const int spare = AddTetra(k, 1, 2, 4, 8);
    TetraVertices(k.mesh, spare)[0] = 0;
    ++k.mesh.deletedTetraCount;
    host.Clear();
  }
  ~RegularFillRunTest() override { EXPECT_EQ(mesher->Reset(), QOR_S_OK); }

  QORMshStatus Run(int code) {
    plantedCode = code;
    deletedAtReturn = -1;
    Core::helper h(*mesher);
    return h.CreateMesh([&] {
      Core::HelperBlock& block = *BlockOf(*mesher);
      block.workflow.GetBank().LoadAlgo<PlantedStep>();
      block.workflow.Populate(std::make_unique<PlantedStep>(&block.scheduler));
    });
  }
  int Count(const std::string& text) const {
    int n = 0;
    for (const HostMessage& m : host.Messages()) n += m.description == Master(text) ? 1 : 0;
    return n;
  }
  kernel::Bridge& MasterKernel() { return BlockOf(*mesher)->Master(); }

  std::unique_ptr<Core> mesher;
  HostMessages host;
};

TEST_F(RegularFillRunTest, AFillOutOfMemoryEndsTheRunWithTheOutOfMemoryStatus) {
  EXPECT_EQ(Run(-5), static_cast<QORMshStatus>(0x8007000E));
  const std::vector<HostMessage> sent = host.Messages();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back().description, Master("Not enough memory to generate the mesh"));
  EXPECT_EQ(sent.back().severity, 2);
  EXPECT_EQ(Count("Regular filling ended early (code -5)"), 0);
}

TEST_F(RegularFillRunTest, AnotherCodeWarnsOnceAndTheStepStillStops) {
  EXPECT_EQ(Run(3), QOR_S_OK);
  EXPECT_EQ(Count("Regular filling ended early (code 3)"), 1);
  for (const HostMessage& m : host.Messages()) {
    if (m.description == Master("Regular filling ended early (code 3)")) {
      EXPECT_EQ(m.code, 1);
      EXPECT_EQ(m.severity, 1);
    }
  }
  EXPECT_EQ(deletedAtReturn, 1) << "nothing before the fill compacts";
  const kernel::MeshStore& m = MasterKernel().mesh;
  EXPECT_EQ(m.deletedTetraCount, 0) << "the stop task compacted them";
  EXPECT_EQ(m.tetraCount, 5);
  EXPECT_MESH_VALID(MasterKernel());
}

TEST_F(RegularFillRunTest, ACleanFillSendsNoWarning) {
  EXPECT_EQ(Run(0), QOR_S_OK);
  for (const HostMessage& m : host.Messages()) {
    EXPECT_EQ(m.description.find("Regular filling ended early"), std::string::npos) << m.description;
  }
}

}  // namespace
}  // namespace kyt::test
