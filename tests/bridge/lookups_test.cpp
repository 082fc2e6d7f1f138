// Lookups of the registries: entity to handle, positions and factory indices, exact
// entities by persistent tag and factory index, descriptions of an entity's parts, and the
// bridge's lookups from a handle to a polyhedral cell.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bridge_fixture.hpp"
#include "host/geometry/builders.h"

namespace kyt::kernel::test {
namespace {

// The tag comes first and the factory index second; neither converts from a plain number.
template <class A, class B>
concept FindBodyAccepts = requires(const CadRegistry& r, A a, B c) { r.FindBody(a, c); };
// These are checked while compiling. Both arguments wrap integers, so without distinct types a
// swapped call would compile and search for the wrong entity. The last two assertions fail as soon
// as either type accepts an implicit conversion.
static_assert(FindBodyAccepts<PersistentTag, FactoryIndex>);
static_assert(!FindBodyAccepts<FactoryIndex, PersistentTag>);
static_assert(!FindBodyAccepts<unsigned, unsigned>);

// Turns plain numbers into handles, so that expected lists below can be written as H({2, 3}).
std::vector<Handle<int>> H(std::initializer_list<int> ids) {
  std::vector<Handle<int>> out;
  for (int id : ids) out.push_back(Handle<int>{id});
  return out;
}

using LookupsTest = BridgeFixture;

// A body is identified by tag and factory index together, the index counting from 1. A known tag
// with the wrong factory and an unknown tag give the same message.
TEST_F(LookupsTest, BodyIsFoundByItsTagAndFactoryIndex) {
  QORBody* body = factory.Make<QORBody>();
  b.cad.RegisterBody(body, Next());
  const PersistentTag tag{body->GetPersistentTag()};
  EXPECT_EQ(b.cad.FindBody(tag, FactoryIndex{1}), body);
  ExpectThrows<BridgeException>([&] { b.cad.FindBody(tag, FactoryIndex{2}); },
                                "<bodyPersistentTag, factoryIndex> not found");
  ExpectThrows<BridgeException>([&] { b.cad.FindBody(PersistentTag{tag.value + 1}, FactoryIndex{1}); },
                                "<bodyPersistentTag, factoryIndex> not found");
}

// Tags are unique within one factory only, so two factories can both hold a body with the same
// tag. The factory index separates them; it is the rank of the factory's address among the
// imported factories.
TEST_F(LookupsTest, FactoryIndexTellsApartBodiesOfOneTagAndFollowsAddresses) {
  // Elements of one array have ascending addresses, which makes the expected ranks certain; two
  // separate variables would give no such order.
  QORGeoFactory factories[2];  // factories[0] has the smaller address
  QORBody* high = factories[1].Make<QORBody>();
  QORBody* low = factories[0].Make<QORBody>();
  // The rest of the test is pointless unless the tags really collide, so this stops the test if
  // they do not.
  ASSERT_EQ(high->GetPersistentTag(), low->GetPersistentTag());
  const PersistentTag tag{high->GetPersistentTag()};

  b.cad.RegisterBody(high, Next());
  // With one imported factory the rank is 1, although this one has the larger address of the two.
  EXPECT_EQ(b.cad.GetFactoryIndex(&factories[1]), 1u);
  EXPECT_EQ(b.cad.FindBody(tag, FactoryIndex{1}), high);

  b.cad.RegisterBody(low, Next());
  EXPECT_EQ(b.cad.GetFactoryIndex(&factories[0]), 1u);
  // Importing from the factory at the smaller address moved this one from 1 to 2. A factory index
  // is thus valid only until another factory is imported, and must be fetched again after that.
  EXPECT_EQ(b.cad.GetFactoryIndex(&factories[1]), 2u);
  // The same tag and index that found `high` above now find `low`.
  EXPECT_EQ(b.cad.FindBody(tag, FactoryIndex{1}), low);
  EXPECT_EQ(b.cad.FindBody(tag, FactoryIndex{2}), high);
  // Positions follow the import order, not the addresses.
  EXPECT_EQ(b.cad.GetBodyIndex(high), 1u);
  EXPECT_EQ(b.cad.GetBodyIndex(low), 2u);
  // The fixture's own factory exists but nothing from it was registered, so it has no rank.
  ExpectThrows<BridgeException>([&] { b.cad.GetFactoryIndex(&factory); }, "factory was not imported");
}

// Positions run from 1 to the number of imported bodies, and both ends are checked: with two
// bodies, 0 and 3 throw std::out_of_range. The standard exception is used here, not
// BridgeException.
TEST_F(LookupsTest, ImportedBodiesByCheckedPosition) {
  EXPECT_EQ(b.cad.GetNumberOfImportedBodies(), 0u);
  EXPECT_THROW(b.cad.GetImportedBody(1), std::out_of_range);
  QORBody* first = factory.Make<QORBody>();
  QORBody* second = factory.Make<QORBody>();
  b.cad.RegisterBody(first, Next());
  b.cad.RegisterBody(second, Next());
  EXPECT_EQ(b.cad.GetNumberOfImportedBodies(), 2u);
  EXPECT_EQ(b.cad.GetImportedBody(1), first);
  EXPECT_EQ(b.cad.GetImportedBody(2), second);
  EXPECT_THROW(b.cad.GetImportedBody(0), std::out_of_range);
  EXPECT_THROW(b.cad.GetImportedBody(3), std::out_of_range);
}

TEST_F(LookupsTest, FindWalksTheTagsOfEachKind) {
  QORGeoFactory notImported;
  QORBody* body = factory.Make<QORBody>();
  // Registering the body makes the factory known, which is why index 1 is right for the volume,
  // face and edge below.
  b.cad.RegisterBody(body, Next());
  QORVolume* volume = factory.Make<QORVolume>();
  QORFace* face = factory.Make<QORFace>();
  QOREdge* edge = factory.Make<QOREdge>();
  b.cad.RegisterVolume(volume, Next());
  b.cad.RegisterFace(face, Next());
  b.cad.RegisterEdge(edge, Next());
  EXPECT_EQ(b.cad.FindVolume(PersistentTag{volume->GetPersistentTag()}, FactoryIndex{1}), volume);
  EXPECT_EQ(b.cad.FindFace(PersistentTag{face->GetPersistentTag()}, FactoryIndex{1}), face);
  EXPECT_EQ(b.cad.FindEdge(PersistentTag{edge->GetPersistentTag()}, FactoryIndex{1}), edge);

  // Entries that break the walk, each under a tag of its own.
  QORVolume looseVolume;  // no factory
  QORFace* foreignFace = notImported.Make<QORFace>();
  // Written straight into the tag maps, because the normal registration would not produce such
  // entries. The entity is found by the tag it is filed under, whatever tag it carries itself.
  b.cad.tagVolumes.emplace(500u, &looseVolume);
  b.cad.tagFaces.emplace(600u, foreignFace);
  b.cad.tagEdges.emplace(700u, nullptr);
  struct Row {
    const char* text;
    std::function<void()> call;
  };
  // Three ways for the walk to break on an entry it finds, then a tag with no entry. A volume
  // without a factory, a face from a factory that was not imported and a null edge each have their
  // own message, while tag 9 is simply not found.
  const Row rows[] = {
      {"factory not found in volume", [&] { b.cad.FindVolume(PersistentTag{500}, FactoryIndex{1}); }},
      {"factory was not imported", [&] { b.cad.FindFace(PersistentTag{600}, FactoryIndex{1}); }},
      {"corrupted bridge", [&] { b.cad.FindEdge(PersistentTag{700}, FactoryIndex{1}); }},
      {"<volumePersistentTag, factoryIndex> not found", [&] { b.cad.FindVolume(PersistentTag{9}, FactoryIndex{1}); }},
      {"<facePersistentTag, factoryIndex> not found", [&] { b.cad.FindFace(PersistentTag{9}, FactoryIndex{1}); }},
      {"<edgePersistentTag, factoryIndex> not found", [&] { b.cad.FindEdge(PersistentTag{9}, FactoryIndex{1}); }},
  };
  for (const Row& row : rows) ExpectThrows<BridgeException>(row.call, row.text);
}

// The texts are part of what callers see, so they are pinned kind by kind. A failed handle lookup
// or description says "not imported", a failed position lookup says "was not found".
TEST_F(LookupsTest, MissingEntitiesNameTheirKind) {
  QORMshMesh mesh;
  QORPolyBody* poly = Tetrahedron();
  struct Row {
    const char* text;
    std::function<void()> call;
  };
  // DescribePolyVolume spells its message "Polyvolume", whereas HandleOfPolyVolume says
  // "PolyVolume". The comparison is with the exact text, so the two must not be unified in one
  // place alone.
  const Row rows[] = {
      {"QORBody not imported", [&] { b.cad.HandleOfBody(factory.Make<QORBody>()); }},
      {"QOREdge not imported", [&] { b.cad.HandleOfEdge(factory.Make<QOREdge>()); }},
      {"QORFace not imported", [&] { b.cad.HandleOfFace(factory.Make<QORFace>()); }},
      {"QORVertex not imported", [&] { b.cad.HandleOfVertex(factory.Make<QORVertex>()); }},
      {"Mesh not imported", [&] { b.meshRegistry.HandleOfMesh(&mesh); }},
      {"Tag not imported", [&] { b.meshRegistry.HandleOfTag(3u); }},
      {"PolyBody not imported", [&] { b.poly.HandleOfPolyBody(poly); }},
      {"QORBody was not found", [&] { b.cad.GetBodyIndex(factory.Make<QORBody>()); }},
      {"QORIMshMesh was not found", [&] { b.meshRegistry.GetMeshIndex(&mesh); }},
      {"QORPolyBody was not found", [&] { b.poly.GetPolyBodyIndex(poly); }},
      {"QORVolume not imported", [&] { b.cad.DescribeVolume(factory.Make<QORVolume>()); }},
      {"DomainIndex not imported", [&] { b.meshRegistry.DescribeDomain(&mesh, QORMshTopoDomainIndex{1}); }},
      {"Polyvolume not imported", [&] { b.poly.DescribePolyVolume(poly->GetVolume(1)); }},
  };
  for (const Row& row : rows) ExpectThrows<BridgeException>(row.call, row.text);
}

// Handles come from one counter shared by all kinds, positions are counted within a kind. The
// registrations are interleaved to tell them apart: `second` has handle 3 but position 2, and `a`
// has handle 4 but position 2.
TEST_F(LookupsTest, HandlesAndPositionsOfMeshesAndPolyhedralBodies) {
  QORMshMesh first, second;
  QORPolyBody* a = Tetrahedron();
  QORPolyBody* c = Tetrahedron();
  b.meshRegistry.RegisterMesh(&first, Next());
  b.poly.RegisterPolyBody(c, Next());
  b.meshRegistry.RegisterMesh(&second, Next());
  b.poly.RegisterPolyBody(a, Next());
  b.meshRegistry.RegisterTag(77u, Next());
  EXPECT_EQ(b.meshRegistry.HandleOfMesh(&second), Handle<int>{3});
  EXPECT_EQ(b.meshRegistry.GetMeshIndex(&second), 2u);
  EXPECT_EQ(b.meshRegistry.HandleOfTag(77u), Handle<int>{5});
  EXPECT_EQ(b.poly.HandleOfPolyBody(a), Handle<int>{4});
  EXPECT_EQ(b.poly.GetPolyBodyIndex(a), 2u);
  // The list follows registration, so `c` comes first although `a` was created before it.
  const std::vector<ImportedPolyBody> bodies = b.poly.ImportedPolyBodies();
  ASSERT_EQ(bodies.size(), 2u);
  EXPECT_EQ(bodies[0].body, c);
  EXPECT_EQ(bodies[0].handle, Handle<int>{2});
  EXPECT_EQ(bodies[1].body, a);
  EXPECT_EQ(bodies[1].handle, Handle<int>{4});
}

// Parts are entered in an order that differs from both creation and handle order, so a description
// that sorted its lists would fail.
TEST_F(LookupsTest, DescriptionsListPartsInRegistrationOrder) {
  QORBody* body = factory.Make<QORBody>();
  QORVolume* volumes[2] = {factory.Make<QORVolume>(), factory.Make<QORVolume>()};
  QORFace* faces[3] = {factory.Make<QORFace>(), factory.Make<QORFace>(), factory.Make<QORFace>()};
  QOREdge* edges[2] = {factory.Make<QOREdge>(), factory.Make<QOREdge>()};
  // Fixed handles make the expected lists readable: body 1, volumes 2 and 3, faces 4 to 6, edges 7
  // and 8. Note that volumes[1] has the smaller handle.
  b.cad.RegisterBody(body, Handle<int>{1});
  b.cad.RegisterVolume(volumes[1], Handle<int>{2});
  b.cad.RegisterVolume(volumes[0], Handle<int>{3});
  for (int i = 0; i < 3; ++i) b.cad.RegisterFace(faces[i], Handle<int>{4 + i});
  b.cad.RegisterEdge(edges[0], Handle<int>{7});
  b.cad.RegisterEdge(edges[1], Handle<int>{8});
  // Registering a volume gives it a handle but does not tie it to a body, so the relation is
  // entered separately.
  b.cad.bodyVolumes.emplace(body, volumes[1]);
  b.cad.bodyVolumes.emplace(body, volumes[0]);
  b.cad.RegisterFaceInBody(faces[2], body);
  b.cad.RegisterFaceInVolume(faces[1], 1, volumes[0]);
  b.cad.RegisterFaceInVolume(faces[0], -1, volumes[0]);
  b.cad.RegisterFaceInVolume(faces[1], -1, volumes[0]);
  b.cad.RegisterEdgeInFace(edges[1], faces[0]);
  b.cad.RegisterEdgeInFace(edges[0], faces[0]);
  b.cad.RegisterEdgeInFace(edges[0], faces[1]);

  const BodyDescription body_ = b.cad.DescribeBody(body);
  EXPECT_EQ(body_.handle, Handle<int>{1});
  EXPECT_EQ(body_.parts, H({2, 3}));
  // Only faces attached directly to the body are listed. Faces 4 and 5 belong to a volume of this
  // body and do not appear.
  EXPECT_EQ(body_.faces, H({6}));

  // A face in one volume with both inside values is listed once with each.
  const DomainDescription volume = b.cad.DescribeVolume(volumes[0]);
  EXPECT_EQ(volume.handle, Handle<int>{3});
  EXPECT_EQ(volume.faces, (std::vector<SidedHandle>{{Handle<int>{5}, 1}, {Handle<int>{4}, -1}, {Handle<int>{5}, -1}}));
  // A registered volume without faces is described with an empty list, not refused.
  EXPECT_TRUE(b.cad.DescribeVolume(volumes[1]).faces.empty());

  const FaceDescription face = b.cad.DescribeFace(faces[0], 2u);
  EXPECT_EQ(face.handle, Handle<int>{4});
  // The side is the caller's argument handed through; the registry does not derive it from the
  // face.
  EXPECT_EQ(face.side, 2u);
  // Edge 8 was entered before edge 7, and the list keeps that order.
  EXPECT_EQ(face.edges, H({8, 7}));

  const EdgeDescription edge = b.cad.DescribeEdge(edges[0]);
  EXPECT_EQ(edge.handle, Handle<int>{7});
  // The array stays at its default handles; the faces of the edge are found in `faces` alone.
  EXPECT_EQ(edge.unused, (std::array<Handle<int>, 2>{}));
  // RegisterEdgeInFace records the relation in both directions, so the edge lists the faces 4 and
  // 5 although nothing was entered from its side.
  EXPECT_EQ(edge.faces, H({4, 5}));
}

// Two kinds of damage are told apart: a part that exists but has no handle is named as not
// imported, and a null part is reported as corruption.
TEST_F(LookupsTest, DescriptionsRefuseBrokenRelations) {
  QORBody* body = factory.Make<QORBody>();
  QORVolume* volume = factory.Make<QORVolume>();
  QORFace* face = factory.Make<QORFace>();
  QOREdge* edge = factory.Make<QOREdge>();
  b.cad.RegisterBody(body, Next());
  b.cad.RegisterVolume(volume, Next());
  b.cad.RegisterFace(face, Next());
  b.cad.RegisterEdge(edge, Next());
  // A second set of owners keeps the damaged relations apart, since a description stops at the
  // first bad part it meets.
  QORBody* other = factory.Make<QORBody>();
  QORVolume* broken = factory.Make<QORVolume>();
  QORFace* lonely = factory.Make<QORFace>();
  QOREdge* stray = factory.Make<QOREdge>();
  b.cad.RegisterBody(other, Next());
  b.cad.RegisterVolume(broken, Next());
  b.cad.RegisterFace(lonely, Next());
  b.cad.RegisterEdge(stray, Next());

  // Unregistered parts.
  b.cad.bodyVolumes.emplace(body, factory.Make<QORVolume>());
  // Entered directly into the relation maps with a part that was just made and has no handle.
  b.cad.bodyFaces.emplace(other, factory.Make<QORFace>());
  b.cad.volumeFaces.emplace(volume, std::pair<QORFace*, std::int16_t>(factory.Make<QORFace>(), 1));
  b.cad.faceEdges.emplace(face, factory.Make<QOREdge>());
  b.cad.edgeFaces.emplace(edge, factory.Make<QORFace>());
  // Null parts.
  b.cad.volumeFaces.emplace(broken, std::pair<QORFace*, std::int16_t>(nullptr, 1));
  b.cad.faceEdges.emplace(lonely, nullptr);
  b.cad.edgeFaces.emplace(stray, nullptr);

  struct Row {
    const char* text;
    std::function<void()> call;
  };
  // The null cases all say "Corrupted QORBody", also when a volume, a face or an edge is
  // described.
  const Row rows[] = {
      {"QORVolume not imported", [&] { b.cad.DescribeBody(body); }},
      {"QORFace not imported", [&] { b.cad.DescribeBody(other); }},
      {"QORFace not imported", [&] { b.cad.DescribeVolume(volume); }},
      {"QOREdge not imported", [&] { b.cad.DescribeFace(face, 0); }},
      {"QORFace not imported", [&] { b.cad.DescribeEdge(edge); }},
      {"Corrupted QORBody", [&] { b.cad.DescribeVolume(broken); }},
      {"Corrupted QORBody", [&] { b.cad.DescribeFace(lonely, 0); }},
      {"Corrupted QORBody", [&] { b.cad.DescribeEdge(stray); }},
  };
  for (const Row& row : rows) ExpectThrows<BridgeException>(row.call, row.text);
  // The unregistered volume entered earlier has to go first. If it stayed, it would be met before
  // the null one and the message would be "QORVolume not imported".
  b.cad.bodyVolumes.clear();
  b.cad.bodyVolumes.emplace(body, nullptr);
  ExpectThrows<BridgeException>([&] { b.cad.DescribeBody(body); }, "Corrupted QORBody");
}

// Two boxes sharing a face, registered by walking the body as an import would.
TEST_F(LookupsTest, BuiltBodyIsDescribedAndFoundAgain) {
  QORBody* body = QORGeoBuilders::MakeTwoBoxes(factory);
  b.cad.RegisterBody(body, Next());
  std::vector<QORVolume*> volumes;
  // In this body a domain is read through its first cell, which is the volume; the two boxes give
  // two domains.
  for (QORDomain* domain : body->GetAllDomains()) {
    short orientation = 0;
    auto* volume = static_cast<QORVolume*>(domain->GetCell(1, orientation));
    volumes.push_back(volume);
    b.cad.RegisterVolume(volume, Next());
    // Both directions of the relation are entered by hand, because RegisterVolume does not know
    // the body.
    b.cad.bodyVolumes.emplace(body, volume);
    b.cad.volumeBodies.emplace(volume, body);
    for (const QOROrientedCell& use : volume->GetBoundingCells()) {
      auto* face = static_cast<QORFace*>(use.cell);
      // The shared face is reached from both volumes. It may be registered just once, under one
      // handle, but its relation is entered for each volume with that volume's own orientation.
      if (!b.cad.faceHandles.contains(face)) b.cad.RegisterFace(face, Next());
      b.cad.RegisterFaceInVolume(face, use.orientation, volume);
    }
  }
  ASSERT_EQ(volumes.size(), 2u);
  // Two boxes have 2 * 6 = 12 sides, and the shared one counts once, which leaves 11.
  EXPECT_EQ(b.cad.faceHandles.size(), 11u);

  const BodyDescription d = b.cad.DescribeBody(body);
  EXPECT_EQ(d.parts, (std::vector<Handle<int>>{b.cad.HandleOfVolume(volumes[0]), b.cad.HandleOfVolume(volumes[1])}));
  // The shared face bounds the first volume from inside and the second from outside.
  QORFace* shared = nullptr;
  // Among the second volume's faces, orientation -1 marks the shared one; its other five faces
  // point outward with respect to it.
  for (const QOROrientedCell& use : volumes[1]->GetBoundingCells()) {
    if (use.orientation == -1) shared = static_cast<QORFace*>(use.cell);
  }
  ASSERT_NE(shared, nullptr);
  // One face, one handle, two sides: the sign belongs to the relation with a volume and not to the
  // face itself.
  const SidedHandle inFirst{b.cad.HandleOfFace(shared), 1};
  const SidedHandle inSecond{b.cad.HandleOfFace(shared), -1};
  const std::vector<SidedHandle> first = b.cad.DescribeVolume(volumes[0]).faces;
  const std::vector<SidedHandle> second = b.cad.DescribeVolume(volumes[1]).faces;
  // The comparison covers handle and side together, so a face listed with the wrong sign would be
  // counted as zero.
  EXPECT_EQ(std::count(first.begin(), first.end(), inFirst), 1);
  EXPECT_EQ(std::count(second.begin(), second.end(), inSecond), 1);
  EXPECT_EQ(b.cad.FindFace(PersistentTag{shared->GetPersistentTag()}, FactoryIndex{1}), shared);
  EXPECT_EQ(b.cad.FindVolume(PersistentTag{volumes[1]->GetPersistentTag()}, FactoryIndex{1}), volumes[1]);
  EXPECT_EQ(b.cad.FindBody(PersistentTag{body->GetPersistentTag()}, FactoryIndex{1}), body);
}

// A domain number is meaningful only together with its mesh, and the registry's key holds both.
TEST_F(LookupsTest, MeshDescriptionsListRegisteredDomains) {
  QORMshMesh mesh, other;
  b.meshRegistry.RegisterMesh(&mesh, Handle<int>{1});
  // A mesh that is registered without domains is described with empty lists rather than refused.
  const BodyDescription empty = b.meshRegistry.DescribeMesh(&mesh);
  EXPECT_EQ(empty.handle, Handle<int>{1});
  EXPECT_TRUE(empty.parts.empty());
  EXPECT_TRUE(empty.faces.empty());

  b.meshRegistry.RegisterTopoDomainIndex(&mesh, QORMshTopoDomainIndex{5}, Handle<int>{2});
  // Domain 5 was entered before domain 3, so the parts are handles 2, 3: the order of
  // registration, not of the domain numbers.
  b.meshRegistry.RegisterTopoDomainIndex(&mesh, QORMshTopoDomainIndex{3}, Handle<int>{3});
  EXPECT_EQ(b.meshRegistry.DescribeMesh(&mesh).parts, H({2, 3}));
  const DomainDescription domain = b.meshRegistry.DescribeDomain(&mesh, QORMshTopoDomainIndex{3});
  EXPECT_EQ(domain.handle, Handle<int>{3});
  EXPECT_TRUE(domain.faces.empty());
  // Domain 3 is registered, but for `mesh`; the same number asked of `other` must not find it.
  ExpectThrows<BridgeException>([&] { b.meshRegistry.DescribeDomain(&other, QORMshTopoDomainIndex{3}); },
                                "DomainIndex not imported");

  // Enters the relation without giving domain 9 a handle, so the description fails on its third
  // part.
  b.meshRegistry.meshDomains.emplace(&mesh, TopoDomainIndexKey{QORMshTopoDomainIndex{9}, &mesh});
  ExpectThrows<BridgeException>([&] { b.meshRegistry.DescribeMesh(&mesh); }, "DomainIndex not imported");
  // Files a domain of `mesh` under `other`. The key is registered and has a handle, so a lookup
  // alone would succeed; the description has to compare the key's mesh with the one being
  // described.
  b.meshRegistry.meshDomains.emplace(&other, TopoDomainIndexKey{QORMshTopoDomainIndex{5}, &mesh});
  b.meshRegistry.RegisterMesh(&other, Handle<int>{4});
  ExpectThrows<BridgeException>([&] { b.meshRegistry.DescribeMesh(&other); }, "Corrupted mesh");
}

// Describes the second of two tetrahedra that share a face, then damages the relations in two
// ways.
TEST_F(LookupsTest, PolyhedralVolumeDescription) {
  QORPolyBody* body = QORPolyBuilders::MakeTwoTetrahedra();
  // Holds the body for the rest of the test; the registry is handed plain pointers to its cells.
  PolyBodyPtr owner(body);
  QORPolyVolume* volume = body->GetVolume(2);
  b.poly.RegisterPolyVolume(volume, Handle<int>{1});
  const int faceCount = body->GetNbFaces();
  // Face handles start at 11, clear of the volume handles 1 and 2, so a mix-up between the kinds
  // would be visible.
  for (int i = 1; i <= faceCount; ++i) b.poly.RegisterPolyFace(body->GetFace(i), Handle<int>{10 + i});
  for (const QORPolyVolume::FaceUse& use : volume->GetFaces()) {
    b.poly.RegisterPolyFaceInVolume(use.face, static_cast<std::int16_t>(use.orientation), volume);
  }
  const DomainDescription d = b.poly.DescribePolyVolume(volume);
  EXPECT_EQ(d.handle, Handle<int>{1});
  ASSERT_EQ(d.faces.size(), volume->GetFaces().size());
  // The description must match the volume's own face list position by position, in handle as well
  // as orientation.
  for (std::size_t i = 0; i < d.faces.size(); ++i) {
    EXPECT_EQ(d.faces[i].handle, b.poly.polyFaceHandles.at(volume->GetFaces()[i].face));
    EXPECT_EQ(d.faces[i].side, volume->GetFaces()[i].orientation);
  }
  // Exactly one face, the one shared with the first tetrahedron, is used with its orientation
  // reversed.
  EXPECT_EQ(std::count_if(d.faces.begin(), d.faces.end(), [](const SidedHandle& s) { return s.side == -1; }), 1);

  QORPolyVolume* first = body->GetVolume(1);
  b.poly.RegisterPolyVolume(first, Handle<int>{2});
  // A null face is entered directly. The text here is "Corrupted polybody", not the one used for
  // the CAD kinds.
  b.poly.polyVolumeFaces.emplace(first, std::pair<QORPolyFace*, std::int16_t>(nullptr, 1));
  ExpectThrows<BridgeException>([&] { b.poly.DescribePolyVolume(first); }, "Corrupted polybody");
  // Removes the handle but leaves the relation, so the volume still refers to a face that can no
  // longer be named. This comes last because the description checked above needs the entry.
  b.poly.polyFaceHandles.erase(volume->GetFaces()[0].face);
  ExpectThrows<BridgeException>([&] { b.poly.DescribePolyVolume(volume); }, "PolyFace not imported");
}

// A handle number says nothing about its kind, so each lookup has to refuse handles given to other
// kinds instead of returning some cell.
TEST_F(LookupsTest, PolyhedralCellsByHandleRefuseOtherKinds) {
  QORPolyBody* body = Tetrahedron();
  b.poly.RegisterPolyVertex(body->GetVertex(1), Handle<int>{1});
  b.poly.RegisterPolyEdge(body->GetEdge(1), Handle<int>{2});
  b.poly.RegisterPolyFace(body->GetFace(1), Handle<int>{3});
  b.poly.RegisterPolyVolume(body->GetVolume(1), Handle<int>{4});
  b.poly.RegisterPolyBody(body, Handle<int>{5});
  // Handle 6 is known but stands for a null face. Even the face lookup must refuse it rather than
  // return null.
  b.poly.RegisterPolyFace(nullptr, Handle<int>{6});
  EXPECT_EQ(b.GetPolyVertexOfHandle(Handle<int>{1}), body->GetVertex(1));
  EXPECT_EQ(b.GetPolyEdgeOfHandle(Handle<int>{2}), body->GetEdge(1));
  EXPECT_EQ(b.GetPolyFaceOfHandle(Handle<int>{3}), body->GetFace(1));
  EXPECT_EQ(b.GetPolyVolumeOfHandle(Handle<int>{4}), body->GetVolume(1));

  const std::function<void(Handle<int>)> lookups[] = {
      [&](Handle<int> h) { b.GetPolyVertexOfHandle(h); },
      [&](Handle<int> h) { b.GetPolyEdgeOfHandle(h); },
      [&](Handle<int> h) { b.GetPolyFaceOfHandle(h); },
      [&](Handle<int> h) { b.GetPolyVolumeOfHandle(h); },
  };
  // Same order as the lookups above; the loop pairs the two arrays by position.
  const char* texts[] = {"Handle not imported as QORPolyVertex", "Handle not imported as QORPolyEdge",
                         "Handle not imported as QORPolyFace", "Handle not imported as QORPolyVolume"};
  // The foreign handle is the vertex's 1, except for the vertex lookup itself, where 1 would be
  // valid and the edge's 2 is used. Handles 0 and 99 were not given out.
  for (int kind = 0; kind < 4; ++kind) {
    // Another kind's handle, the body's, a null cell's and an unknown one.
    for (int h : {kind == 0 ? 2 : 1, 5, 6, 0, 99}) {
      // Names the lookup and the handle, as twenty combinations pass through the same check.
      SCOPED_TRACE(std::string(texts[kind]) + " for " + std::to_string(h));
      ExpectThrows<BridgeException>([&] { lookups[kind](Handle<int>{h}); }, texts[kind]);
    }
  }
}

// The map is filled by hand with numbers that run against the order of the keys, so the lookup has
// to return the stored number and not the key's rank. An absent key gives 0.
TEST_F(LookupsTest, ImportedTagIndexOfAKey) {
  b.importedTagIndex[7] = 2;
  b.importedTagIndex[3] = 1;
  EXPECT_EQ(b.FindImportedTagIndex(7u), 2);
  EXPECT_EQ(b.FindImportedTagIndex(3u), 1);
  EXPECT_EQ(b.FindImportedTagIndex(4u), 0);
}

}  // namespace
}  // namespace kyt::kernel::test
