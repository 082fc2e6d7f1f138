// Registration into the three registries: duplicate rules, what a failure leaves written,
// the debug-deep log lines, and the unset "debug deep" refusing every operation.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "bridge_fixture.hpp"

namespace kyt::kernel::test {
namespace {

using RegistrationTest = BridgeFixture;

// Registers entities in the CAD, mesh and polyhedral registries of the bridge `b`, then reads the
// tables to see what each call left behind. The early tests take one rule at a time: whether a
// repeat is refused, ignored or replaces the handle, and whether a refusal comes before or after
// the writes. The later ones run one shared list of operations with "debug deep" unset, on and
// off. That list depends on its order, because a log line can name a handle that an earlier entry
// registered.
TEST_F(RegistrationTest, BodyImportedTwiceFailsAfterLoggingItsLine) {
  QORBody* body = factory.Make<QORBody>();
  b.cad.RegisterBody(body, Next());
  DebugDeepOn();
  // The log line comes before the duplicate check and the check before the writes, so the refused
  // call leaves its line, but handle 7 reaches no table and the body keeps handle 1.
  ExpectThrows<BridgeException>([&] { b.cad.RegisterBody(body, Handle<int>{7}); }, "Body already imported");
  EXPECT_EQ(Lines(), std::vector<std::string>{"Registering QORBody <" + Ptr(body) + "> : 7"});
  EXPECT_EQ(b.cad.bodies, std::vector<QORBody*>{body});
  EXPECT_EQ(b.cad.bodyHandles.at(body), Handle<int>{1});
  EXPECT_FALSE(b.cad.handleBodies.contains(Handle<int>{7}));
}

// Registering a body also records its factory in `factories`. A body without one is refused before
// the writes, so the four tables read below still hold just the first body's entry.
TEST_F(RegistrationTest, BodyWithoutFactoryWritesNothing) {
  QORBody* first = factory.Make<QORBody>();
  b.cad.RegisterBody(first, Next());
  QORBody loose;  // made outside any factory
  ExpectThrows<BridgeException>([&] { b.cad.RegisterBody(&loose, Next()); }, "Body does not belong to a factory");
  ExpectThrows<BridgeException>([&] { b.cad.RegisterBody(nullptr, Next()); }, "Body does not belong to a factory");
  EXPECT_EQ(b.cad.bodies, std::vector<QORBody*>{first});
  EXPECT_EQ(b.cad.bodyHandles.size(), 1u);
  EXPECT_EQ(b.cad.tagBodies.size(), 1u);
  EXPECT_EQ(b.cad.factories.size(), 1u);
}

// A cell is also filed under its persistent tag, and asking a null pointer for that tag would be
// undefined behaviour, so the null check has to come first.
TEST_F(RegistrationTest, NullCellsAreRefusedBeforeTheirTagIsAsked) {
  struct Row {
    const char* text;
    std::function<void()> call;
  };
  const Row rows[] = {
      {"Unknown volume", [&] { b.cad.RegisterVolume(nullptr, Next()); }},
      {"Unknown face", [&] { b.cad.RegisterFace(nullptr, Next()); }},
      {"Unknown edge", [&] { b.cad.RegisterEdge(nullptr, Next()); }},
      {"Unknown vertex", [&] { b.cad.RegisterVertex(nullptr, Next()); }},
  };
  for (const Row& row : rows) ExpectThrows<BridgeException>(row.call, row.text);
  EXPECT_TRUE(b.cad.handleVolumes.empty() && b.cad.handleFaces.empty() && b.cad.handleEdges.empty() &&
              b.cad.handleVertices.empty());
}

// The handles 4, 9 and 2 are not in ascending order, yet `bodies` follows the order of
// registration, and the index counts from 1 in that order: the third body has index 3 although its
// handle is the lowest.
TEST_F(RegistrationTest, BodyRegistrationFillsEveryTable) {
  QORGeoFactory other;
  QORBody* first = factory.Make<QORBody>();
  QORBody* second = other.Make<QORBody>();
  QORBody* third = factory.Make<QORBody>();
  b.cad.RegisterBody(first, Handle<int>{4});
  b.cad.RegisterBody(second, Handle<int>{9});
  b.cad.RegisterBody(third, Handle<int>{2});
  EXPECT_EQ(b.cad.bodies, (std::vector<QORBody*>{first, second, third}));
  EXPECT_EQ(b.cad.bodyIndices.at(third), 3);
  EXPECT_EQ(b.cad.handleBodies.at(Handle<int>{9}), second);
  EXPECT_EQ(b.cad.factories, (std::set<QORGeoFactory*>{&factory, &other}));
  // Both factories number their objects from 1: the first two bodies share a tag.
  EXPECT_EQ(b.cad.tagBodies.count(1u), 2u);
  // The third body is the second object of `factory`, so it does not share tag 1. A lookup by tag
  // must expect several bodies, since a tag is unique only within its factory.
  EXPECT_EQ(b.cad.tagBodies.count(third->GetPersistentTag()), 1u);
}

// A repeated edge-in-face or face-in-body pair is silently ignored, while a face may be in a
// volume once for each `inside` value and a further repeat throws. None of the entities is
// registered first, so with debug deep off a relation does not need their handles.
TEST_F(RegistrationTest, RelationsKeepOnePairOrOneUsePerInside) {
  QORFace* face = factory.Make<QORFace>();
  QOREdge* edge = factory.Make<QOREdge>();
  QORVolume* volume = factory.Make<QORVolume>();
  QORBody* body = factory.Make<QORBody>();

  b.cad.RegisterEdgeInFace(edge, face);
  b.cad.RegisterEdgeInFace(edge, face);
  EXPECT_EQ(b.cad.edgeFaces.count(edge), 1u);
  EXPECT_EQ(b.cad.faceEdges.count(face), 1u);

  b.cad.RegisterFaceInBody(face, body);
  b.cad.RegisterFaceInBody(face, body);
  EXPECT_EQ(b.cad.bodyFaces.count(body), 1u);
  EXPECT_EQ(b.cad.faceBodies.count(face), 1u);

  b.cad.RegisterFaceInVolume(face, 1, volume);
  b.cad.RegisterFaceInVolume(face, -1, volume);
  // Once both uses exist, either value is a duplicate. The counts of 2 below show that the refused
  // calls added nothing in either direction.
  for (std::int16_t inside : {std::int16_t{1}, std::int16_t{-1}}) {
    ExpectThrows<BridgeException>([&] { b.cad.RegisterFaceInVolume(face, inside, volume); },
                                  "Inside face already imported");
  }
  EXPECT_EQ(b.cad.volumeFaces.count(volume), 2u);
  EXPECT_EQ(b.cad.faceVolumes.count(face), 2u);
}

// The log line of a domain index names the handle of its mesh, as in <3,10> for mesh handle 10.
// With debug deep on that handle must be found, so an unregistered mesh is refused before any line
// or map entry; with it off the index is simply stored.
TEST_F(RegistrationTest, DomainIndexOfAnUnregisteredMeshNeedsDebugDeepOff) {
  QORMshMesh mesh;
  b.meshRegistry.RegisterTopoDomainIndex(&mesh, QORMshTopoDomainIndex{3}, Next());
  EXPECT_EQ(b.meshRegistry.meshDomains.count(&mesh), 1u);

  DebugDeepOn();
  ExpectThrows<BridgeException>(
      [&] { b.meshRegistry.RegisterTopoDomainIndex(&mesh, QORMshTopoDomainIndex{4}, Next()); }, "Mesh not imported");
  EXPECT_FALSE(b.meshRegistry.domainHandles.contains(TopoDomainIndexKey{QORMshTopoDomainIndex{4}, &mesh}));
  EXPECT_TRUE(Lines().empty());
}

// Unlike a body, a domain index is refused as a duplicate only after its handle maps are written,
// and the throw does not undo them.
TEST_F(RegistrationTest, DomainIndexTwiceFailsAfterWritingItsMaps) {
  QORMshMesh mesh;
  const TopoDomainIndexKey key{QORMshTopoDomainIndex{3}, &mesh};
  b.meshRegistry.RegisterTopoDomainIndex(&mesh, key.index, Handle<int>{1});
  ExpectThrows<BridgeException>([&] { b.meshRegistry.RegisterTopoDomainIndex(&mesh, key.index, Handle<int>{2}); },
                                "QORMshTopoDomainIndex already imported");
  // From the key the lookup now gives handle 2. From the handles, both 1 and 2 give the key, since
  // the old entry is not erased. The mesh still lists the index once.
  EXPECT_EQ(b.meshRegistry.domainHandles.at(key), Handle<int>{2});
  EXPECT_EQ(b.meshRegistry.handleDomains.at(Handle<int>{1}), key);
  EXPECT_EQ(b.meshRegistry.handleDomains.at(Handle<int>{2}), key);
  EXPECT_EQ(b.meshRegistry.meshDomains.count(&mesh), 1u);
}

// A repeated tag is no error. The forward map is overwritten with handle 2, while the reverse map
// gains an entry and keeps the old one, so handle 1 still resolves to tag 11.
TEST_F(RegistrationTest, TagRegisteredAgainTakesTheNewHandle) {
  b.meshRegistry.RegisterTag(11u, Handle<int>{1});
  b.meshRegistry.RegisterTag(11u, Handle<int>{2});
  EXPECT_EQ(b.meshRegistry.tagHandles.at(11u), Handle<int>{2});
  EXPECT_EQ(b.meshRegistry.handleTags.at(Handle<int>{1}), 11u);
  EXPECT_EQ(b.meshRegistry.handleTags.at(Handle<int>{2}), 11u);
}

// The first registrations must all succeed, and each row then repeats one of them. The sizes and
// indices at the end show that a refused call neither adds a second entry nor renumbers the first.
TEST_F(RegistrationTest, DuplicatesOfMeshesAndPolyhedralEntitiesFail) {
  QORMshMesh mesh;
  QORPolyBody* body = Tetrahedron();
  QORPolyVolume* volume = body->GetVolume(1);
  QORPolyFace* face = body->GetFace(1);
  b.meshRegistry.RegisterMesh(&mesh, Next());
  b.poly.RegisterPolyBody(body, Next());
  b.poly.RegisterPolyVolumeInBody(volume, body);
  b.poly.RegisterPolyFaceInVolume(face, 1, volume);
  b.poly.RegisterPolyFaceInVolume(face, -1, volume);
  b.poly.RegisterDanglingPolyFace(face, body);

  struct Row {
    const char* text;
    std::function<void()> call;
  };
  const Row rows[] = {
      {"Mesh already imported", [&] { b.meshRegistry.RegisterMesh(&mesh, Next()); }},
      {"Polybody already imported", [&] { b.poly.RegisterPolyBody(body, Next()); }},
      {"PolyVolume already imported", [&] { b.poly.RegisterPolyVolumeInBody(volume, body); }},
      {"Inside face already imported", [&] { b.poly.RegisterPolyFaceInVolume(face, -1, volume); }},
      {"Dangling face already imported", [&] { b.poly.RegisterDanglingPolyFace(face, body); }},
  };
  for (const Row& row : rows) ExpectThrows<BridgeException>(row.call, row.text);
  EXPECT_EQ(b.meshRegistry.meshes.size(), 1u);
  EXPECT_EQ(b.meshRegistry.meshIndices.at(&mesh), 1);
  EXPECT_EQ(b.poly.polyBodies.size(), 1u);
  EXPECT_EQ(b.poly.polyBodyIndices.at(body), 1);
  EXPECT_EQ(b.poly.polyBodyVolumes.size(), 1u);
  EXPECT_EQ(b.poly.polyVolumeBodies.count(volume), 1u);
  EXPECT_EQ(b.poly.polyVolumeFaces.count(volume), 2u);
  EXPECT_EQ(b.poly.danglingFaces.size(), 1u);
}

// Every operation with its log line (entities as pointers, numbers in decimal) and level.
struct Operation {
  std::string name;
  std::function<void()> call;
  std::string line;
  // Level 1 is logged at normal and at maximal verbosity, level 2 only at maximal. The domain
  // index and the mesh tag are the two operations with level 2.
  int level;
};

// Holds one entity of each kind and a list that passes them to each registration once, so the same
// 20 operations can run under different settings. A new registration method needs an entry in
// Operations(), its tables in NothingWritten() and a new count in the first test.
class OperationsTest : public BridgeFixture {
 protected:
  // The handles 5 to 18 are distinct, so a table entry points to a single operation. The list runs
  // once without a duplicate; a second run needs the registries cleared first. The calls use the
  // fixture through `this` and must not outlive it.
  std::vector<Operation> Operations() {
    const auto P = [](const void* p) { return Ptr(p); };
    return {
        {"RegisterBody", [=, this] { b.cad.RegisterBody(body, Handle<int>{5}); },
         "Registering QORBody <" + P(body) + "> : 5", 1},
        {"RegisterVolume", [=, this] { b.cad.RegisterVolume(volume, Handle<int>{6}); },
         "Registering QORVolume <" + P(volume) + "> : 6", 1},
        {"RegisterFace", [=, this] { b.cad.RegisterFace(face, Handle<int>{7}); },
         "Registering QORFace <" + P(face) + "> : 7", 1},
        {"RegisterEdge", [=, this] { b.cad.RegisterEdge(edge, Handle<int>{8}); },
         "Registering QOREdge <" + P(edge) + "> : 8", 1},
        {"RegisterVertex", [=, this] { b.cad.RegisterVertex(vertex, Handle<int>{9}); },
         "Registering QORVertex <" + P(vertex) + "> : 9", 1},
        {"RegisterEdgeInFace", [=, this] { b.cad.RegisterEdgeInFace(edge, face); },
         "Registering QOREdge <" + P(edge) + "> in QORFace <" + P(face) + ">", 1},
        {"RegisterFaceInBody", [=, this] { b.cad.RegisterFaceInBody(face, body); },
         "Registering QORFace <" + P(face) + "> in QORBody <" + P(body) + ">", 1},
        {"RegisterFaceInVolume", [=, this] { b.cad.RegisterFaceInVolume(face, -1, volume); },
         "Registering QORFace <" + P(face) + "> in QORVolume <" + P(volume) + "> (inside=-1)", 1},
        {"RegisterMesh", [=, this] { b.meshRegistry.RegisterMesh(mesh, Handle<int>{10}); },
         "Registering QORIMshMesh <" + P(mesh) + "> : 10", 1},
        // Runs after RegisterMesh, whose handle the line names.
        {"RegisterTopoDomainIndex",
         [=, this] { b.meshRegistry.RegisterTopoDomainIndex(mesh, QORMshTopoDomainIndex{3}, Handle<int>{11}); },
         "Registering QORMshTopoDomainIndex <3,10> : 11", 2},
        {"RegisterTag", [=, this] { b.meshRegistry.RegisterTag(42u, Handle<int>{12}); },
         "Registering QORMshTag <42> : 12", 2},
        {"RegisterPolyBody", [=, this] { b.poly.RegisterPolyBody(polyBody, Handle<int>{13}); },
         "Registering QORPolyBody <" + P(polyBody) + "> : 13", 1},
        {"RegisterPolyVolume", [=, this] { b.poly.RegisterPolyVolume(polyVolume, Handle<int>{14}); },
         "Registering QORPolyVolume <" + P(polyVolume) + "> : 14", 1},
        {"RegisterPolyFace", [=, this] { b.poly.RegisterPolyFace(polyFace, Handle<int>{15}); },
         "Registering QORPolyFace <" + P(polyFace) + "> : 15", 1},
        {"RegisterPolyEdge", [=, this] { b.poly.RegisterPolyEdge(polyEdge, Handle<int>{16}); },
         "Registering QORPolyEdge <" + P(polyEdge) + "> : 16", 1},
        {"RegisterPolyVertex", [=, this] { b.poly.RegisterPolyVertex(polyVertex, Handle<int>{17}); },
         "Registering QORPolyVertex <" + P(polyVertex) + "> : 17", 1},
        {"RegisterPolyTag", [=, this] { b.poly.RegisterPolyTag(4000000000u, Handle<int>{18}); },
         "Registering Poly-Tag <4000000000> : 18", 1},
        {"RegisterPolyVolumeInBody", [=, this] { b.poly.RegisterPolyVolumeInBody(polyVolume, polyBody); },
         "Registering QORPolyVolume <" + P(polyVolume) + "> in QORPolyBody <" + P(polyBody) + ">", 1},
        {"RegisterPolyFaceInVolume", [=, this] { b.poly.RegisterPolyFaceInVolume(polyFace, 1, polyVolume); },
         "Registering QORPolyFace <" + P(polyFace) + "> in QORPolyVolume <" + P(polyVolume) + "> (inside=1)", 1},
        {"RegisterDanglingPolyFace", [=, this] { b.poly.RegisterDanglingPolyFace(polyFace, polyBody); },
         "Registering QORPolyFace <" + P(polyFace) + "> in QORPolyBody <" + P(polyBody) + ">", 1},
    };
  }

  // Every table the operations write, empty or not.
  bool NothingWritten() const {
    // The answer is only as complete as this conjunction: a table left out of it could be written
    // before a refusal and the test would still pass.
    const CadRegistry& c = b.cad;
    const PolyRegistry& p = b.poly;
    const MeshRegistry& m = b.meshRegistry;
    return c.factories.empty() && c.bodies.empty() && c.bodyHandles.empty() && c.handleBodies.empty() &&
           c.bodyIndices.empty() && c.volumeHandles.empty() && c.handleVolumes.empty() && c.faceHandles.empty() &&
           c.handleFaces.empty() && c.edgeHandles.empty() && c.handleEdges.empty() && c.vertexHandles.empty() &&
           c.handleVertices.empty() && c.faceEdges.empty() && c.edgeFaces.empty() && c.volumeFaces.empty() &&
           c.faceVolumes.empty() && c.bodyFaces.empty() && c.faceBodies.empty() && c.tagBodies.empty() &&
           c.tagVolumes.empty() && c.tagFaces.empty() && c.tagEdges.empty() && c.tagVertices.empty() &&
           m.meshes.empty() && m.meshHandles.empty() && m.handleMeshes.empty() && m.meshIndices.empty() &&
           m.domainHandles.empty() && m.handleDomains.empty() && m.meshDomains.empty() && m.tagHandles.empty() &&
           m.handleTags.empty() && p.polyBodies.empty() && p.polyBodyHandles.empty() &&
           p.handlePolyBodies.empty() && p.polyBodyIndices.empty() && p.polyVolumeHandles.empty() &&
           p.handlePolyVolumes.empty() && p.polyFaceHandles.empty() && p.handlePolyFaces.empty() &&
           p.polyEdgeHandles.empty() && p.handlePolyEdges.empty() && p.polyVertexHandles.empty() &&
           p.handlePolyVertices.empty() && p.tagHandles.empty() && p.handleTags.empty() &&
           p.polyBodyVolumes.empty() && p.polyVolumeBodies.empty() && p.polyVolumeFaces.empty() &&
           p.danglingFaces.empty();
  }

  // Members are initialised in the order of declaration, after the base class, so `factory`
  // already exists here. The polyhedral cells below are taken from `polyBody` and must stay
  // declared after it.
  QORBody* body = factory.Make<QORBody>();
  QORVolume* volume = factory.Make<QORVolume>();
  QORFace* face = factory.Make<QORFace>();
  QOREdge* edge = factory.Make<QOREdge>();
  QORVertex* vertex = factory.Make<QORVertex>();
  QORMshMesh meshObject;
  QORIMshMesh* mesh = &meshObject;
  QORPolyBody* polyBody = Tetrahedron();
  QORPolyVolume* polyVolume = polyBody->GetVolume(1);
  QORPolyFace* polyFace = polyBody->GetFace(1);
  QORPolyEdge* polyEdge = polyBody->GetEdge(1);
  QORPolyVertex* polyVertex = polyBody->GetVertex(1);
};

// Unset is a third state and not the same as off. The parameter is read before other checks: the
// domain index, whose mesh was itself refused just before, reports the missing default and not
// "Mesh not imported".
TEST_F(OperationsTest, UnsetDebugDeepRefusesEveryOperationBeforeWriting) {
  b.params.debugDeep.Unset();
  const std::vector<Operation> operations = Operations();
  ASSERT_EQ(operations.size(), 20u);
  for (const Operation& op : operations) {
    SCOPED_TRACE(op.name);
    ExpectThrows<KernelException>(op.call, "No default for debug deep");
  }
  EXPECT_TRUE(NothingWritten());
  EXPECT_TRUE(capture.Messages().empty());
}

TEST_F(OperationsTest, DebugDeepLogsEachLineAtItsLevel) {
  for (const int verbose : {kVerboseMaximal, kVerboseNormal}) {
    // Both passes register the same objects, so without this the second would stop at "Body
    // already imported".
    b.ClearImports();
    DebugDeepOn();
    b.params.verbose.Set(verbose);
    std::vector<std::string> expected;
    for (const Operation& op : Operations()) {
      op.call();
      // Maximal verbosity expects all 20 lines, normal 18, because the two level 2 lines drop out.
      if (op.level == 1 || verbose == kVerboseMaximal) expected.push_back(op.line);
    }
    EXPECT_EQ(Lines(), expected) << "verbose " << verbose;
    for (const kyt::test::CapturedMessage& m : capture.Messages()) {
      EXPECT_EQ(m.code, 0);
      EXPECT_EQ(m.severity, 0);
    }
  }
}

// With debug deep off the operations still do their work and only the lines go. The samples from
// the CAD and polyhedral tables show that the calls ran.
TEST_F(OperationsTest, DebugDeepOffLogsNothing) {
  for (const Operation& op : Operations()) op.call();
  EXPECT_TRUE(capture.Messages().empty());
  EXPECT_EQ(b.cad.handleFaces.at(Handle<int>{7}), face);
  // 4000000000 does not fit a signed 32-bit integer, whose maximum is 2147483647. The log line
  // expected for this operation prints the tag in full, where a signed print would show
  // -294967296.
  EXPECT_EQ(b.poly.handleTags.at(Handle<int>{18}), 4000000000u);
  EXPECT_EQ(b.cad.tagVertices.count(vertex->GetPersistentTag()), 1u);
}

}  // namespace
}  // namespace kyt::kernel::test
