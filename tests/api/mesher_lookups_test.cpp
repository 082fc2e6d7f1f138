// The helper's lookups of the imports on a real mesher: bodies registered in its master
// kernel are found and counted, Reset forgets them with their constraints, and handles
// drawn afterwards are new.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "QORIMshKYTCore.h"
#include "api/helper_block.hpp"
#include "api/mesher_fixture.hpp"
#include "bridge/bridge.hpp"
#include "bridge/descriptions.hpp"
#include "foundation/errors/exceptions.hpp"
#include "host/geometry/builders.h"
#include "host/geometry/geometry.h"

namespace kyt::test {
namespace {

using Core = QORIMshKYTCore<0>;

// Runs one scenario on a single mesher whose state carries over from step to step. The test writes
// bodies and constraints straight into the master kernel and reads the bodies back through the
// public helper, so both sides must look at the same kernel. After Reset the same helper and the
// same kernel reference are used again, which shows that they stay usable.
class MesherLookupsTest : public ::testing::Test {
 protected:
  void SetUp() override { ClearOverrideEnvironment(); }
};

TEST_F(MesherLookupsTest, RegisteredBodiesAreFoundUntilReset) {
  Core mesher;
  HostMessages host;
  host.Install(mesher);
  ASSERT_EQ(mesher.Init(), QOR_S_OK);
  Core::helper helper(mesher);
  kernel::Bridge& master = BlockOf(mesher)->Master();

  QORGeoFactory models;
  const double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
  QORBody* first = QORGeoBuilders::MakeBox(models, lo, hi);
  QORBody* second = QORGeoBuilders::MakeBox(models, lo, hi);
  master.cad.RegisterBody(first, kernel::Handle<int>{master.NextHandle()});
  master.cad.RegisterBody(second, kernel::Handle<int>{master.NextHandle()});
  // Kept as a plain number because Reset forgets the body; later it is the bound that a newly
  // drawn handle must exceed.
  const int lastBefore = master.cad.HandleOfBody(second).id;

  EXPECT_EQ(helper.GetNumberOfImportedBodies(), 2u);
  EXPECT_EQ(helper.GetImportedBody(1), first);
  EXPECT_EQ(helper.GetImportedBody(2), second);
  // Positions count from 1, so with two bodies 0 and 3 are the nearest invalid ones.
  EXPECT_THROW(helper.GetImportedBody(0), std::out_of_range);
  EXPECT_THROW(helper.GetImportedBody(3), std::out_of_range);
  EXPECT_EQ(helper.GetFactoryIndex(&models), 1u);
  EXPECT_EQ(helper.GetIndex(&models), 1u);
  QORGeoFactory other;
  EXPECT_THROW(helper.GetIndex(&other), kernel::BridgeException);

  // Puts one entry in each of two constraint stores, so that finding them empty after Reset means
  // something.
  master.constraints.AppendExplicitDomainOptions(kernel::DomainDescription{kernel::Handle<int>{lastBefore}, {}}, {});
  master.constraints.sphereSizesIso[kernel::Handle<int>{master.NextHandle()}].records.push_back({false, 0.0, 1.0});
  ASSERT_EQ(master.constraints.explicitDomains.size(), 1u);

  EXPECT_EQ(mesher.Reset(), 0);
  EXPECT_EQ(helper.GetNumberOfImportedBodies(), 0u);
  EXPECT_TRUE(master.constraints.explicitDomains.empty());
  EXPECT_TRUE(master.constraints.sphereSizesIso.empty());
  master.cad.RegisterBody(first, kernel::Handle<int>{master.NextHandle()});
  EXPECT_GT(master.cad.HandleOfBody(first).id, lastBefore);
  EXPECT_EQ(helper.GetImportedBody(1), first);
}

}  // namespace
}  // namespace kyt::test
