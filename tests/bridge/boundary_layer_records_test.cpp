// Boundary-layer records: the accepted ranges of each kind, the order of check and
// resolution per addressing mode, and the keys the records land under.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "bridge/bridge.hpp"
#include "record_fixture.hpp"

namespace kyt::kernel::test {
namespace {

using UC = UserConstraints;
using BoundaryLayerRecordsTest = RecordFixture;

// ExpectThrows compares the whole text after the exception's tag, so these strings must match the
// thrown messages letter for letter. The null kind carries no values and so has no text here; its
// refusals below come from the side or the orientation.
const std::string kUniform = "Invalid boundary layer uniform constraint";
const std::string kArithmetic = "Invalid boundary layer arithmetic constraint";
const std::string kGeometric = "Invalid boundary layer geometric constraint";

// Each limit is pinned from both sides: a ratio of 1.0 passes and 0.999 fails, a second count of 0
// passes and -1 fails, a uniform count of 1 passes and 0 fails. The cases share one bridge, so
// accepted calls leave records behind; only throwing or not throwing is judged here.
TEST_F(BoundaryLayerRecordsTest, ValueRangesOfEachKind) {
  struct Case {
    std::string name;
    std::function<void()> call;
    std::string error;  // empty: accepted
  };
  // The NaN height is accepted although 0 is refused. That fits a check that refuses height <= 0,
  // because a comparison with NaN is false. Turning it round into "not height > 0" would refuse
  // NaN and fail this case.
  const std::vector<Case> cases = {
      {"uniform height 0", [&] { UC::AddBoundaryLayerUniformConstraint_Body(b, body, 0.0, 1, false); }, kUniform},
      {"uniform count 0", [&] { UC::AddBoundaryLayerUniformConstraint_Body(b, body, 0.1, 0, false); }, kUniform},
      {"uniform count 1", [&] { UC::AddBoundaryLayerUniformConstraint_Body(b, body, 0.1, 1, false); }, ""},
      {"uniform NaN height", [&] { UC::AddBoundaryLayerUniformConstraint_Volume(b, volume, kNaN, 1, true); }, ""},
      {"arithmetic ratios 1, count 0",
       [&] { UC::AddBoundaryLayerArithmeticConstraint_Volume(b, volume, 0.1, 1.0, 1.0, 1, 0, false); }, ""},
      {"arithmetic ratio 0.999",
       [&] { UC::AddBoundaryLayerArithmeticConstraint_Volume(b, volume, 0.1, 0.999, 1.0, 1, 0, false); },
       kArithmetic},
      {"arithmetic third ratio 0.999",
       [&] { UC::AddBoundaryLayerArithmeticConstraint_Body(b, body, 0.1, 1.0, 0.999, 1, 0, false); }, kArithmetic},
      {"arithmetic second count -1",
       [&] { UC::AddBoundaryLayerArithmeticConstraint_Body(b, body, 0.1, 1.0, 1.0, 1, -1, false); }, kArithmetic},
      {"geometric ratios 1, count 0",
       [&] { UC::AddBoundaryLayerGeometricConstraint_Body(b, body, 0.1, 1.0, 1.0, 1, 0, false); }, ""},
      {"geometric ratio 0.999",
       [&] { UC::AddBoundaryLayerGeometricConstraint_Body(b, body, 0.1, 0.999, 1.0, 1, 0, false); }, kGeometric},
      {"geometric second count -1",
       [&] { UC::AddBoundaryLayerGeometricConstraint_Volume(b, volume, 0.1, 1.0, 1.0, 1, -1, false); }, kGeometric},
      {"extended fourth real 0",
       [&] { UC::AddBoundaryLayerGeometricConstraint_VolumeExt(b, volume, 0.1, 1.2, 1.0, 0.0, 1, 0, false, true); },
       ""},
      {"extended fourth real -0.5",
       [&] { UC::AddBoundaryLayerGeometricConstraint_VolumeExt(b, volume, 0.1, 1.2, 1.0, -0.5, 1, 0, false, true); },
       kGeometric},
      {"extended face fourth real -0.5",
       [&] {
         // The face form takes the side right after the face. It is a valid 1 here, so the fourth
         // real of -0.5 is the only value left to refuse.
         UC::AddBoundaryLayerGeometricConstraint_FaceExt(b, faces[0], 1, 0.1, 1.2, 1.0, -0.5, 1, 0, false, true);
       },
       kGeometric},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.error.empty()) {
      EXPECT_NO_THROW(c.call());
    } else {
      // An exception of another kind also counts as a failure inside ExpectThrows, and the loop
      // then goes on to the next case.
      ExpectThrows<UserConstraintsException>(c.call, c.error);
    }
  }
}

// The short and the extended form write to the same list under the same volume key. The short form
// fills the two extra fields with 0.0 and false.
TEST_F(BoundaryLayerRecordsTest, ShortGeometricFormStoresNoExtension) {
  // The arguments differ from each other, so two values stored in swapped fields would show up.
  // The flags of the second call are false and true for the same reason.
  UC::AddBoundaryLayerGeometricConstraint_Volume(b, volume, 0.1, 1.2, 1.3, 4, 5, true);
  UC::AddBoundaryLayerGeometricConstraint_VolumeExt(b, volume, 0.2, 1.4, 1.5, 0.7, 6, 7, false, true);
  const auto& records = b.constraints.boundaryLayerGeometric.byVolume.at(Handle<int>{2}).records;
  // This has to be an assertion that stops the test, since the lines below index both records.
  ASSERT_EQ(records.size(), 2u);
  // The comparison is exact: a stored real must be the passed value, without rounding or
  // arithmetic on the way.
  EXPECT_EQ(records[0].firstReal, 0.1);
  EXPECT_EQ(records[0].secondReal, 1.2);
  EXPECT_EQ(records[0].thirdReal, 1.3);
  EXPECT_EQ(records[0].fourthReal, 0.0);
  EXPECT_EQ(records[0].firstCount, 4);
  EXPECT_EQ(records[0].secondCount, 5);
  EXPECT_TRUE(records[0].firstFlag);
  EXPECT_FALSE(records[0].secondFlag);
  EXPECT_EQ(records[1].fourthReal, 0.7);
  EXPECT_TRUE(records[1].secondFlag);
  // Both records are in the store at this point, so the line does not tell which of them makes the
  // answer true.
  EXPECT_TRUE(b.constraints.HasProximityLayerConstraints());
}

TEST_F(BoundaryLayerRecordsTest, FaceWithSideKeysAndRejections) {
  UC::AddBoundaryLayerArithmeticConstraint_Face(b, faces[0], -1, 0.1, 1.1, 1.2, 3, 0, true);
  // This is a reference to the live list, not a copy, so the size check at the end of the test
  // also sees what the later calls did.
  const auto& list = b.constraints.boundaryLayerArithmetic.byFace;
  ASSERT_EQ(list.size(), 1u);
  // The key joins the face's handle 3 with the side, so side 1 of the same face would be another
  // entry.
  const auto& slot = list.at(SidedHandle{Handle<int>{3}, -1});
  ASSERT_EQ(slot.records.size(), 1u);
  EXPECT_EQ(slot.records[0].thirdReal, 1.2);
  // The payload holds the handles of the face's edges, found while the face was resolved, not
  // anything the caller passed.
  EXPECT_EQ(slot.payload.edges, (std::vector<Handle<int>>{Handle<int>{5}, Handle<int>{6}}));
  // Only the height differs from the accepted call above, 0.0 in place of 0.1, so the refusal can
  // come from nothing else.
  ExpectThrows<UserConstraintsException>(
      [&] { UC::AddBoundaryLayerArithmeticConstraint_Face(b, faces[0], -1, 0.0, 1.1, 1.2, 3, 0, true); },
      kArithmetic);
  // The values are checked before the side: a bad side with bad values names the values.
  ExpectThrows<UserConstraintsException>(
      [&] { UC::AddBoundaryLayerUniformConstraint_Face(b, faces[0], 2, 0.0, 1, true); }, kUniform);
  // With no values to check, the null kind gets straight to the side, where 0 is refused just as 2
  // would be.
  ExpectThrows<UserConstraintsException>([&] { UC::AddBoundaryLayerNullConstraint_Face(b, faces[0], 0); },
                                         "QORSide value not supported");
  // The geometric overload of the same shape writes its own list.
  UC::AddBoundaryLayerGeometricConstraint_Face(b, faces[1], 1, 0.1, 1.1, 1.2, 3, 0, true);
  EXPECT_EQ(b.constraints.boundaryLayerGeometric.byFace.count(SidedHandle{Handle<int>{4}, 1}), 1u);
  EXPECT_EQ(list.size(), 1u);
}

// The three refused calls all use the unknown tag 99 and differ in what else is wrong. The message
// that wins each time gives the order of the checks.
TEST_F(BoundaryLayerRecordsTest, TagWithOrientationChecksValuesThenOrientationThenTag) {
  ExpectThrows<UserConstraintsException>(
      [&] { UC::AddBoundaryLayerUniformConstraint_Tag(b, 99u, 3, 0.1, 1, false); },
      "QORMshElement::Orientation not supported");
  // Count, orientation and tag are all wrong here, and the count is the one reported.
  ExpectThrows<UserConstraintsException>([&] { UC::AddBoundaryLayerUniformConstraint_Tag(b, 99u, 3, 0.1, 0, false); },
                                         kUniform);
  // With good values and orientation 1 only the tag is left to fail, and it does so with a
  // BridgeException instead of a UserConstraintsException.
  ExpectThrows<BridgeException>([&] { UC::AddBoundaryLayerUniformConstraint_Tag(b, 99u, 1, 0.1, 1, false); },
                                "Tag not imported");
  // Orientation 2 becomes side -1 in the key and orientation 1 becomes side 1.
  UC::AddBoundaryLayerUniformConstraint_Tag(b, 8u, 2, 0.1, 1, false);
  UC::AddBoundaryLayerNullConstraint_Tag(b, 7u, 1);
  EXPECT_EQ(b.constraints.boundaryLayerUniform.byTag.count(SidedHandle{Handle<int>{8}, -1}), 1u);
  EXPECT_EQ(b.constraints.boundaryLayerNull.byTag.count(SidedHandle{Handle<int>{7}, 1}), 1u);
  EXPECT_EQ(b.constraints.boundaryLayerUniform.byTag.size(), 1u);
}

TEST_F(BoundaryLayerRecordsTest, ListsResolveTheirDomainBeforeTheCheck) {
  // Taking the counter first keeps the test independent of how many handles the fixture has drawn.
  const int before = b.handleCounter;
  ExpectThrows<UserConstraintsException>(
      [&] { UC::AddBoundaryLayerUniformConstraint_FaceList(b, {faces[0], faces[1]}, {1, -1}, 0.0, 1, false); },
      kUniform);
  EXPECT_TRUE(b.constraints.boundaryLayerUniform.Empty());
  EXPECT_EQ(b.handleCounter, before + 1);  // the domain stays registered
  const Handle<int> domain{before + 1};

  // The same pairs in another order name the same domain, and the first list's entry.
  UC::AddBoundaryLayerUniformConstraint_FaceList(b, {faces[1], faces[0]}, {-1, 1}, 0.1, 2, false);
  // These are the pairs of the refused call again, (faces[0], 1) and (faces[1], -1), so no new
  // domain is made and the entry gains a second record.
  UC::AddBoundaryLayerUniformConstraint_FaceList(b, {faces[0], faces[1]}, {1, -1}, 0.2, 3, true);
  // Tag lists write the same list, each tag domain under its own handle.
  UC::AddBoundaryLayerUniformConstraint_TagList(b, {7u, 8u}, {1, 2}, 0.3, 1, false);
  UC::AddBoundaryLayerUniformConstraint_TagList(b, {8u, 7u}, {2, 1}, 0.4, 1, false);
  ExpectThrows<UserConstraintsException>(
      [&] { UC::AddBoundaryLayerNullConstraint_TagList(b, {7u}, {3}); }, "QORMshElement::Orientation not supported");

  const auto& list = b.constraints.boundaryLayerUniform.byImplicitDomain;
  // Four accepted calls make two entries: one for the face pairs and one for the tag pairs.
  ASSERT_EQ(list.size(), 2u);
  const auto& faceSlot = list.at(domain);
  ASSERT_EQ(faceSlot.records.size(), 2u);
  EXPECT_EQ(faceSlot.records[0].firstReal, 0.1);
  EXPECT_EQ(faceSlot.records[1].firstReal, 0.2);
  // The refused call had sides {1, -1} but made no entry, so the payload dates from the first
  // accepted call, {-1, 1}. The later call with {1, -1} adds its record and leaves the payload
  // alone.
  EXPECT_EQ(faceSlot.payload.sides, (std::vector<std::int32_t>{-1, 1}));  // as first resolved
  // The handle of the tag domain is not worked out above, so its entry is found as the one whose
  // key is not the face domain.
  for (const auto& [key, slot] : list) {
    if (key == domain) continue;
    ASSERT_EQ(slot.records.size(), 2u);
    EXPECT_EQ(slot.records[1].firstReal, 0.4);
  }
}

TEST_F(BoundaryLayerRecordsTest, EntityModesCheckBeforeResolvingAndShareOneEntryPerKey) {
  // An unknown body with bad values names the values: nothing was resolved.
  ExpectThrows<UserConstraintsException>(
      [&] { UC::AddBoundaryLayerUniformConstraint_Body(b, factory.Make<QORBody>(), 0.1, 0, false); }, kUniform);
  UC::AddBoundaryLayerUniformConstraint_Body(b, body, 0.1, 1, false);
  UC::AddBoundaryLayerUniformConstraint_Body(b, body, 0.2, 2, true);
  // The null kind keeps its own lists, and within them body and volume are separate, so neither
  // call adds to the uniform entry checked next.
  UC::AddBoundaryLayerNullConstraint_Body(b, body);
  UC::AddBoundaryLayerNullConstraint_Volume(b, volume);
  const auto& list = b.constraints.boundaryLayerUniform.byBody;
  ASSERT_EQ(list.size(), 1u);
  const auto& slot = list.at(Handle<int>{1});
  ASSERT_EQ(slot.records.size(), 2u);
  EXPECT_EQ(slot.records[1].firstCount, 2);
  EXPECT_TRUE(slot.records[1].firstFlag);
  EXPECT_EQ(b.constraints.boundaryLayerNull.byBody.size(), 1u);
  EXPECT_EQ(b.constraints.boundaryLayerNull.byVolume.size(), 1u);
  EXPECT_TRUE(b.constraints.HasBoundaryLayerConstraints());
}

}  // namespace
}  // namespace kyt::kernel::test
