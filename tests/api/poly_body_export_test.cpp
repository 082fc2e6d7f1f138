// The polyhedral export on a real mesher: the exporter the helper block keeps between
// exports with its reference to the body, the failures of the face-list form, and the
// gap-fill query over the last export.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "QORIMshKYTCore.h"
#include "api/helper_block.hpp"
#include "api/mesher_fixture.hpp"
#include "cad/output/poly_body.hpp"
#include "host/polyhedral/poly_body.h"
#include "host/polyhedral/poly_builders.h"
#include "host/system/collections.h"

namespace kyt::test {
namespace {

using Core = QORIMshKYTCore<0>;

// Expected from the gap-fill query in two cases: before an export has been made, and for a null
// volume after one.
const std::string kGapFillError = "An unknown error occurred while accessing polybody internal data";

// A mesher with the cube imported and nothing meshed, so exports run on the bare input model. Each
// test starts with no recorded messages, which lets it compare the whole message list.
class PolyBodyExportTest : public ::testing::Test {
 protected:
  PolyBodyExportTest() {
    ClearOverrideEnvironment();
    mesher = std::make_unique<Core>();
    host.Install(*mesher);
    EXPECT_EQ(mesher->Init(), QOR_S_OK);
    EXPECT_EQ(Core::helper::ImportPolyBodyWork(MasterKernel(), cube), 1);
    host.Clear();
  }
  // The mesher goes first, by hand: its kernel maps are keyed by the cube's face pointers, and
  // `host`, declared after it, would otherwise be destroyed before it.
  ~PolyBodyExportTest() override {
    mesher.reset();
    cube->Release();
  }
  kernel::Bridge& MasterKernel() { return BlockOf(*mesher)->Master(); }
  Core::HelperBlock& Block() { return *BlockOf(*mesher); }
  Core::helper& H() { return *api::MesherAccess::OwnHelper(*mesher); }
  // Whichever registered face the map yields first; the map must not be empty, which the
  // constructor's import ensures.
  QORPolyFace* Face() { return MasterKernel().poly.polyFaceHandles.begin()->first; }

  QORPolyBody* cube = QORPolyBuilders::MakeCube();
  std::unique_ptr<Core> mesher;
  HostMessages host;
};

TEST_F(PolyBodyExportTest, EachExportReplacesTheExporterAndTheFirstBodyStaysTheCallers) {
  QORPolyBody* first = H().ExportPolyBody(nullptr);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetRefCount(), 2);  // the caller's and the exporter's
  // Borrowed from the block, so it is read only before the next export replaces it.
  const kyt::cad::PolyBody* exporter = Block().polyBody.get();
  EXPECT_EQ(exporter->GetDomain().id, 0);
  QORPolyBody* second = H().ExportPolyBody(nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  // Replacing the exporter dropped its reference, 2 to 1; what is left is the caller's, so `first`
  // stays usable until released below.
  EXPECT_EQ(first->GetRefCount(), 1);
  EXPECT_EQ(Block().polyBody->GetResult(), second);
  // The extraction logs its consolidation; nothing failed.
  for (const std::string& d : host.Descriptions()) EXPECT_EQ(d.find("thrown"), std::string::npos) << d;
  first->Release();
  second->Release();
}

TEST_F(PolyBodyExportTest, TheFaceListFormExportsARegisteredDomainAndRefusesTheRest) {
  QORPolyBody* whole = H().ExportPolyBody(nullptr);
  // Kept only to compare addresses: a list refused for a null face must leave the last exporter in
  // place.
  const kyt::cad::PolyBody* previous = Block().polyBody.get();
  host.Clear();
  QORRawCollint sides;
  sides.Append(1);
  QORListPtrQORPolyFace withNull;
  withNull.Append(nullptr);
  // One face and one side, so the lengths agree and the null entry is the only thing to refuse.
  EXPECT_EQ(H().ExportPolyBody(nullptr, withNull, sides), nullptr);
  EXPECT_EQ(host.Descriptions(), (std::vector<std::string>{Master(
                                     "A KYT API Exception has been thrown while exporting polybody\n"
                                     "KYTCore-Exception : Invalid QORPolyFace")}));
  EXPECT_EQ(Block().polyBody.get(), previous);

  QORListPtrQORPolyFace faces;
  faces.Append(Face());
  host.Clear();
  // The face itself is known to the kernel, but no implicit domain has been registered for this
  // list, so the lookup of its domain fails.
  EXPECT_EQ(H().ExportPolyBody(nullptr, faces, sides), nullptr);
  EXPECT_EQ(host.Descriptions(), (std::vector<std::string>{Master(
                                     "A KYT Exception has been thrown while exporting polybody\n"
                                     "KYTKernel-Exception : Implicit domain not found")}));

  // A registered face list gets its exporter; with no domain of that handle in the
  // kernel (nothing meshed), the extraction fails.
  const kernel::Handle<int> domain = Core::helper::ResolvePolyFaces(MasterKernel(), {Face()}, {1}, true);
  host.Clear();
  EXPECT_EQ(H().ExportPolyBody(nullptr, faces, sides), nullptr);
  // Unlike the refusals above, this failure comes after the exporter was replaced: the block now
  // holds one for `domain`, though no body was returned.
  EXPECT_EQ(Block().polyBody->GetDomain(), domain);
  EXPECT_TRUE(host.Has(Master("A KYT Exception has been thrown while exporting polybody\n"
                              "KYTKernel-Exception : Cannot find a domain corresponding to this handle")))
      << host.Descriptions().back();
  whole->Release();
}

TEST_F(PolyBodyExportTest, ForbiddenTopologyParametersFailTheExtraction) {
  // The setter is accepted without complaint here; the conflict shows only once an export is
  // attempted.
  mesher->SetTopologyClosedEdges(true);
  host.Clear();
  EXPECT_EQ(H().ExportPolyBody(nullptr), nullptr);
  EXPECT_EQ(host.Descriptions(), (std::vector<std::string>{Master(
                                     "A KYT Exception has been thrown while exporting polybody\n"
                                     "KYTCad-Exception : Inconsistent kernel parameters for valid PolyBody export")}));
}

TEST_F(PolyBodyExportTest, GapFillAnswersFromTheLastExportBySetMembership) {
  // A volume of the input cube, not of an exported body; the query only looks for this pointer in
  // the exporter's set.
  QORPolyVolume* volume = cube->GetVolume(1);
  EXPECT_FALSE(H().IsFromGapFill(volume));
  EXPECT_EQ(host.Descriptions(), (std::vector<std::string>{Master(kGapFillError)}));

  QORPolyBody* body = H().ExportPolyBody(nullptr);
  host.Clear();
  EXPECT_FALSE(H().IsFromGapFill(nullptr));
  EXPECT_EQ(host.Descriptions(), (std::vector<std::string>{Master(kGapFillError)}));
  host.Clear();
  // Not being in the set is an ordinary answer: false with no message, unlike the two failures
  // above, as the empty list checked below confirms.
  EXPECT_FALSE(H().IsFromGapFill(volume));
  // Put in by hand, so the true answer depends on the set alone and not on an extraction filling
  // gaps.
  Block().polyBody->AddGapFillVolume(volume);
  EXPECT_TRUE(H().IsFromGapFill(volume));
  EXPECT_TRUE(host.Descriptions().empty());
  // A new export starts a new set.
  QORPolyBody* again = H().ExportPolyBody(nullptr);
  EXPECT_FALSE(H().IsFromGapFill(volume));
  body->Release();
  again->Release();
}

}  // namespace
}  // namespace kyt::test
