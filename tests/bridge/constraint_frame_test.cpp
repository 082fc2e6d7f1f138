// The recorder frame on a test record: keys and payloads of the addressing modes, the
// order of resolution and check, and what a failed call leaves behind.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "bridge/constraint_frame.hpp"
#include "bridge_fixture.hpp"
#include "foundation/errors/exceptions.hpp"

namespace kyt::kernel::test {
namespace {

namespace Frame = ConstraintFrame;

// One number does two jobs: its sign decides whether the check passes, and its value tells the
// records apart afterwards.
struct TestRecord {
  int value;
};
// The check of a test record: negative values are refused.
std::function<void()> Check(int value) {
  // The check is returned, not run, so the frame decides when it happens and the tests can observe
  // the order. The value is captured by copy because the parameter is gone by then. Zero passes.
  return [value] {
    if (value < 0) throw UserConstraintsException("Negative test value");
  };
}

class ConstraintFrameTest : public BridgeFixture {
 protected:
  // The tests spell out handles as literals, so the order of the registrations matters. Volume 1,
  // faces 2 and 3, edge 4 and tags 5 and 6 are taken here, which leaves 7 as the next one. A
  // registration added in between would shift them.
  ConstraintFrameTest() {
    volume = factory.Make<QORVolume>();
    for (QORFace*& f : faces) f = factory.Make<QORFace>();
    edge = factory.Make<QOREdge>();
    b.cad.RegisterVolume(volume, Next());  // 1
    for (QORFace* f : faces) b.cad.RegisterFace(f, Next());  // 2, 3
    b.cad.RegisterEdge(edge, Next());  // 4
    // Only the first face is put into the volume. The second stays out so that a test can add it
    // later and change what the volume resolves to.
    b.cad.RegisterFaceInVolume(faces[0], 1, volume);
    b.cad.RegisterEdgeInFace(edge, faces[0]);
    b.meshRegistry.RegisterTag(7u, Next());  // 5
    b.meshRegistry.RegisterTag(8u, Next());  // 6
  }

  // Records have no comparison of their own, so the tests compare their values, in stored order.
  std::vector<int> Values(const std::vector<TestRecord>& records) {
    std::vector<int> out;
    for (const TestRecord& r : records) out.push_back(r.value);
    return out;
  }

  QORVolume* volume;
  QORFace* faces[2];
  QOREdge* edge;
  // The tests write to these two lists instead of the bridge's own store, so the frame is
  // exercised without the rules of any real constraint kind.
  HandleList<TestRecord> byHandle;
  SidedList<TestRecord> bySide;
};

TEST_F(ConstraintFrameTest, OneKeyKeepsItsFirstPayloadAndEveryRecordInCallOrder) {
  // The resolver is a lambda that runs anew on each call, so the second call really does see the
  // changed volume.
  auto record = [&](int value) {
    Frame::RecordEntityMode(byHandle, Check(value), [&] { return Frame::ResolveVolume(b, volume); },
                            TestRecord{value});
  };
  record(1);
  b.cad.RegisterFaceInVolume(faces[1], -1, volume);  // the volume now resolves to two faces
  record(2);
  ASSERT_EQ(byHandle.size(), 1u);
  const auto& slot = byHandle.at(Handle<int>{1});
  EXPECT_EQ(Values(slot.records), (std::vector<int>{1, 2}));
  // The second call resolved to faces 2 and 3, but the entry for handle 1 already existed: its
  // record was appended and its new payload was dropped.
  EXPECT_EQ(slot.payload.faces, std::vector<Handle<int>>{Handle<int>{2}});
  EXPECT_EQ(slot.payload.sides, std::vector<std::int32_t>{1});
}

TEST_F(ConstraintFrameTest, KeysOfTheSingleEntityModes) {
  struct Case {
    std::string name;
    std::function<void()> call;
    SidedHandle key;
  };
  auto face = [&](std::int16_t side, int value) {
    // Side and value are captured by copy because the closure runs later, in the loop, when the
    // parameters no longer exist.
    return [&, side, value] {
      Frame::RecordEntityMode(
          bySide, Check(value), [&] { return Frame::ResolveFace(b, faces[0], Frame::SideSign(side)); },
          TestRecord{value});
    };
  };
  auto tag = [&](std::uint32_t orientation, int value) {
    return [&, orientation, value] {
      Frame::RecordEntityMode(bySide, Check(value),
                              [&] { return Frame::ResolveTag(b, 8u, Frame::OrientationSign(orientation)); },
                              TestRecord{value});
    };
  };
  const std::vector<Case> cases = {
      {"face, side 1", face(1, 1), {Handle<int>{2}, 1}},
      {"face, side -1", face(-1, 2), {Handle<int>{2}, -1}},
      {"face without side",
       [&] {
         // A face without a side passes 0 directly. Going through SideSign would fail, since that
         // refuses 0.
         Frame::RecordEntityMode(bySide, Check(3), [&] { return Frame::ResolveFace(b, faces[0], 0); }, TestRecord{3});
       },
       {Handle<int>{2}, 0}},
      {"tag as stored", tag(1, 4), {Handle<int>{6}, 1}},
      {"tag reversed", tag(2, 5), {Handle<int>{6}, -1}},
  };
  for (const Case& c : cases) {
    c.call();
    ASSERT_EQ(bySide.count(c.key), 1u) << c.name;
  }
  // Five cases give five entries, so sides 1, -1 and 0 of one face stay apart, as do the two
  // orientations of one tag.
  EXPECT_EQ(bySide.size(), cases.size());
  EXPECT_EQ(bySide.at(SidedHandle{Handle<int>{2}, -1}).payload.edges, std::vector<Handle<int>>{Handle<int>{4}});
}

// A shape has no host entity to be recognised by, so the same centre and radius given twice make
// two entries, not one with two records.
TEST_F(ConstraintFrameTest, ShapesTakeAFreshHandleOnEveryCall) {
  for (int call = 0; call < 2; ++call) {
    Frame::RecordEntityMode(byHandle, Check(call), [&] { return Frame::ResolveShape(b, {1, 2, 3}, 0.5); },
                            TestRecord{call});
  }
  ASSERT_EQ(byHandle.size(), 2u);
  // The fixture used handles 1 to 6, so the two calls take 7 and 8.
  for (const int handle : {7, 8}) {
    const auto& slot = byHandle.at(Handle<int>{handle});
    EXPECT_EQ(slot.records.size(), 1u);
    EXPECT_EQ(slot.payload.points, (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(slot.payload.radius, 0.5);
  }
}

TEST_F(ConstraintFrameTest, AFailedListCallKeepsItsImplicitDomainForTheNextCall) {
  const std::vector<QORFace*> list = {faces[0], faces[1]};
  const std::vector<std::int16_t> sides = {1, 0};  // list sides are not validated
  auto record = [&](int value) {
    // A list call takes its resolver before its check, the reverse of RecordEntityMode, and they
    // run in that order too. That is why a refused value can still leave a domain behind.
    Frame::RecordListMode(byHandle, [&] { return Frame::ResolveFaceList(b, list, sides); }, Check(value),
                          TestRecord{value});
  };
  ExpectThrows<UserConstraintsException>([&] { record(-1); }, "Negative test value");
  // The failed call registered the domain but stored neither an entry nor a record.
  EXPECT_TRUE(byHandle.empty());
  EXPECT_EQ(b.handleCounter, 7);  // the domain took handle 7
  record(1);
  // The second call found the domain by its faces and sides and drew no new handle. A failed call
  // therefore costs one handle at most for the same list.
  EXPECT_EQ(b.handleCounter, 7);
  ASSERT_EQ(byHandle.count(Handle<int>{7}), 1u);
  EXPECT_EQ(byHandle.at(Handle<int>{7}).payload.sides, (std::vector<std::int32_t>{1, 0}));
  EXPECT_EQ(byHandle.at(Handle<int>{7}).payload.faces, (std::vector<Handle<int>>{Handle<int>{2}, Handle<int>{3}}));
}

// Every refusal here happens before anything is stored, whether it comes from the check, from
// converting a side or orientation, or from the entity itself.
TEST_F(ConstraintFrameTest, RefusedSidesOrientationsAndIndicesRecordNothing) {
  struct Case {
    std::string name;
    std::function<void()> call;
    std::string text;
    bool kernel;  // a KernelException, else a UserConstraintsException
  };
  auto face = [&](std::int16_t side) {
    return [&, side] {
      Frame::RecordEntityMode(
          bySide, Check(1), [&] { return Frame::ResolveFace(b, faces[0], Frame::SideSign(side)); }, TestRecord{1});
    };
  };
  auto tag = [&](std::uint32_t orientation) {
    return [&, orientation] {
      Frame::RecordEntityMode(bySide, Check(1),
                              [&] { return Frame::ResolveTag(b, 7u, Frame::OrientationSign(orientation)); },
                              TestRecord{1});
    };
  };
  auto tagList = [&](std::uint32_t second) {
    return [&, second] {
      // The first orientation is a valid 1 and only the second is bad, so a conversion that looked
      // at the first item alone would not pass.
      Frame::RecordListMode(byHandle, [&] { return Frame::ResolveTagList(b, {7u, 8u}, {1u, second}); }, Check(1),
                            TestRecord{1});
    };
  };
  QORMshMesh mesh;
  // The mesh is registered so that the empty index is what gets refused, not an unknown mesh.
  b.meshRegistry.RegisterMesh(&mesh, Next());
  const std::vector<Case> cases = {
      {"face side 0", face(0), "QORSide value not supported", false},
      {"face side 2", face(2), "QORSide value not supported", false},
      {"tag orientation 0", tag(0), "QORMshElement::Orientation not supported", false},
      {"tag orientation 3", tag(3), "QORMshElement::Orientation not supported", false},
      {"tag list, second orientation 0", tagList(0), "QORMshElement::Orientation not supported", false},
      {"tag list, second orientation 3", tagList(3), "QORMshElement::Orientation not supported", false},
      {"mesh domain 0",
       [&] {
         Frame::RecordEntityMode(byHandle, Check(1),
                                 [&] { return Frame::ResolveMeshDomain(b, &mesh, QORMshTopoDomainIndex{0}); },
                                 TestRecord{1});
       },
       "Empty QORMshTopoDomainIndex", true},
      {"mesh topological face 0",
       [&] {
         Frame::RecordEntityMode(bySide, Check(1),
                                 [&] { return Frame::ResolveMeshTopoFace(b, &mesh, QORMshTopoFaceIndex{0}); },
                                 TestRecord{1});
       },
       "Empty QORMshTopoFaceIndex", true},
      {"check before the entity", [&] {
         // The null volume is there to show the order: the check's message comes out, so the
         // resolver was not reached.
         Frame::RecordEntityMode(byHandle, Check(-1), [&] { return Frame::ResolveVolume(b, nullptr); }, TestRecord{-1});
       },
       "Negative test value", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The expected exception kind is a template argument, fixed at compile time, so the flag has
    // to pick between two calls.
    if (c.kernel) {
      ExpectThrows<KernelException>(c.call, c.text);
    } else {
      ExpectThrows<UserConstraintsException>(c.call, c.text);
    }
  }
  // Both lists are examined once, after all the cases, so an entry left by any one of them would
  // show here.
  EXPECT_TRUE(bySide.empty());
  EXPECT_TRUE(byHandle.empty());
}

TEST_F(ConstraintFrameTest, ClearingTheImportsEmptiesEveryList) {
  UserConstraints& c = b.constraints;
  // Indexing with a default key creates the entry, whichever key type the list has. The decay is
  // needed because the parameter is a reference, and a reference type has no key_type.
  auto fill = [](auto& list) { list[typename std::decay_t<decltype(list)>::key_type{}].records.emplace_back(); };
  auto fillLayers = [&](auto& lists) {
    fill(lists.byTag);
    fill(lists.byBody);
    fill(lists.byVolume);
    fill(lists.byFace);
    fill(lists.byImplicitDomain);
  };
  // The commas here are operators that run the calls one after another, not separators of
  // arguments.
  fill(c.boxByTag), fill(c.boxByMesh), fill(c.boxByEdge), fill(c.boxByFace);
  fill(c.surfaceGeometricByFace), fill(c.surfaceGeometricByEdge);
  fill(c.explicitDomains), fill(c.implicitDomains), fill(c.auxDomains);
  fill(c.externalWraps), fill(c.internalWraps);
  fillLayers(c.boundaryLayerNull), fillLayers(c.boundaryLayerUniform);
  fillLayers(c.boundaryLayerArithmetic), fillLayers(c.boundaryLayerGeometric);
  fill(c.vertexSizesIso), fill(c.vertexSizesAniso), fill(c.vertexMorphings);
  fill(c.cubeSizesIso), fill(c.cylinderSizesIso), fill(c.sphereSizesIso);
  fill(c.cubeSizesAniso), fill(c.cylinderSizesAniso), fill(c.sphereSizesAniso);
  fill(c.domainPriorities), fill(c.facePriorities);

  b.ClearImports();
  // The checks are grouped, so a failure points to a group of lists and not to a single one.
  auto empty = [](const auto& list) { return list.empty(); };
  auto emptyLayers = [&](const auto& l) {
    return empty(l.byTag) && empty(l.byBody) && empty(l.byVolume) && empty(l.byFace) && empty(l.byImplicitDomain);
  };
  // A list that was not filled above would pass here without proving anything, so a new list needs
  // both a fill and a check.
  EXPECT_TRUE(empty(c.boxByTag) && empty(c.boxByMesh) && empty(c.boxByEdge) && empty(c.boxByFace));
  EXPECT_TRUE(empty(c.surfaceGeometricByFace) && empty(c.surfaceGeometricByEdge));
  EXPECT_TRUE(empty(c.explicitDomains) && empty(c.implicitDomains) && empty(c.auxDomains));
  EXPECT_TRUE(empty(c.externalWraps) && empty(c.internalWraps));
  EXPECT_TRUE(emptyLayers(c.boundaryLayerNull) && emptyLayers(c.boundaryLayerUniform) &&
              emptyLayers(c.boundaryLayerArithmetic) && emptyLayers(c.boundaryLayerGeometric));
  EXPECT_TRUE(empty(c.vertexSizesIso) && empty(c.vertexSizesAniso) && empty(c.vertexMorphings));
  EXPECT_TRUE(empty(c.cubeSizesIso) && empty(c.cylinderSizesIso) && empty(c.sphereSizesIso));
  EXPECT_TRUE(empty(c.cubeSizesAniso) && empty(c.cylinderSizesAniso) && empty(c.sphereSizesAniso));
  EXPECT_TRUE(empty(c.domainPriorities) && empty(c.facePriorities));
}

}  // namespace
}  // namespace kyt::kernel::test
