// Implicit domains, wraps, priorities, boxes, surface geometry, frozen entities and
// trackers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge/bridge.hpp"
#include "bridge/registries.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "record_fixture.hpp"

namespace kyt::kernel::test {
namespace {

using UC = UserConstraints;
using DomainRecordsTest = RecordFixture;

// Lists the flags in stored order, A, B, C, which is not the order of the arguments of the
// explicit-domain calls.
std::vector<bool> FlagsOf(const DomainFlags& f) { return {f.flagA, f.flagB, f.flagC}; }

TEST_F(DomainRecordsTest, ExplicitAndImplicitDomainFlags) {
  // A body of three volumes gets one record under each.
  QORVolume* more[2] = {factory.Make<QORVolume>(), factory.Make<QORVolume>()};
  for (QORVolume* v : more) {
    // The fixture's own volume has handle 2. Each added volume must be both registered and linked
    // to the body, since the body call reaches volumes through bodyVolumes and then needs their
    // handles.
    b.cad.RegisterVolume(v, Next());  // 10, 11
    b.cad.bodyVolumes.emplace(body, v);
  }
  UC::AddExplicitDomainConstraint_Body(b, body, true, false, false);
  ASSERT_EQ(b.constraints.explicitDomains.size(), 3u);
  for (int h : {2, 10, 11}) {
    SCOPED_TRACE(h);
    const auto& records = b.constraints.explicitDomains.at(Handle<int>{h}).records;
    ASSERT_EQ(records.size(), 1u);
    // The call passed (true, false, false) and the true value is found in flagC: the first option
    // is stored last.
    EXPECT_EQ(FlagsOf(records[0]), (std::vector<bool>{false, false, true}));
  }

  // Neither list has been resolved before, so each call takes one new handle: before + 1 for the
  // faces and before + 2 for the tag.
  const int before = b.handleCounter;
  UC::AddImplicitDomainConstraint_FaceList(b, {faces[0], faces[1]}, {1, 1}, false);
  UC::AddImplicitDomainConstraint_TagList(b, {7u}, {2}, true);
  const auto& implicit = b.constraints.implicitDomains;
  ASSERT_EQ(implicit.size(), 2u);
  // The call's one option lands in flagA, false here and true for the tag list. flagB is true and
  // flagC false in both records.
  EXPECT_EQ(FlagsOf(implicit.at(Handle<int>{before + 1}).records[0]), (std::vector<bool>{false, true, false}));
  EXPECT_EQ(FlagsOf(implicit.at(Handle<int>{before + 2}).records[0]), (std::vector<bool>{true, true, false}));
  // The tag was given with orientation 2, which the payload stores as side -1.
  EXPECT_EQ(implicit.at(Handle<int>{before + 2}).payload.sides, std::vector<std::int32_t>{-1});

  // A body whose volume lost its registration: the records before it stay.
  b.cad.handleVolumes.erase(Handle<int>{10});
  // The body's volumes are recorded one at a time with no rollback. Handle 2 gets its second
  // record, handle 10 then throws, and handle 11 is not reached and keeps one.
  ExpectThrows<BridgeException>([&] { UC::AddExplicitDomainConstraint_Body(b, body, false, false, false); },
                                "Handle not imported as QORVolume");
  EXPECT_EQ(b.constraints.explicitDomains.at(Handle<int>{2}).records.size(), 2u);
  EXPECT_EQ(b.constraints.explicitDomains.at(Handle<int>{11}).records.size(), 1u);
  ExpectThrows<BridgeException>([&] { UC::AddPriorityConstraint_Body(b, body, 1u); },
                                "Handle not imported as QORVolume");
}

TEST_F(DomainRecordsTest, WrapsCheckTheGapSize) {
  // A gap of exactly 0 is accepted; the refusal starts below it.
  UC::AddExternalWrapConstraint_Body(b, body, 0.0);
  ExpectThrows<UserConstraintsException>([&] { UC::AddExternalWrapConstraint_Body(b, body, -0.1); },
                                         "Invalid gap size");
  // An external wrap checks before it resolves.
  ExpectThrows<UserConstraintsException>(
      [&] { UC::AddExternalWrapConstraint_Body(b, factory.Make<QORBody>(), -0.1); }, "Invalid gap size");
  UC::AddExternalWrapConstraint_Mesh(b, mesh, 0.25);
  // One record under the body's handle 1: the accepted call added it and the refused one added
  // nothing. The wrap is keyed by the body itself, not by its volumes.
  EXPECT_EQ(b.constraints.externalWraps.at(Handle<int>{1}).records.size(), 1u);
  EXPECT_EQ(b.constraints.externalWraps.at(Handle<int>{9}).records[0].gapSize, 0.25);

  // An internal wrap resolves its domain first: the refused call leaves it registered.
  const int before = b.handleCounter;
  ExpectThrows<UserConstraintsException>(
      [&] { UC::AddInternalWrapConstraint_FaceList(b, {faces[0]}, {1}, -0.1); }, "Invalid gap size");
  // The domain took a handle before the gap was refused, so the counter has moved although no wrap
  // was stored.
  EXPECT_EQ(b.handleCounter, before + 1);
  EXPECT_TRUE(b.constraints.internalWraps.empty());
  // The same face and side find the domain left by the refused call, so the record goes under
  // before + 1 and no second domain is made for it.
  UC::AddInternalWrapConstraint_FaceList(b, {faces[0]}, {1}, 0.0);
  UC::AddInternalWrapConstraint_TagList(b, {8u}, {1}, 0.5);
  ASSERT_EQ(b.constraints.internalWraps.size(), 2u);
  EXPECT_EQ(b.constraints.internalWraps.at(Handle<int>{before + 1}).records.size(), 1u);
}

TEST_F(DomainRecordsTest, PrioritiesOfABodyGoToEachVolumeAndFace) {
  // The body's faces are those it holds outside any volume.
  QORFace* free = factory.Make<QORFace>();
  const Handle<int> freeHandle = Next();
  b.cad.RegisterFace(free, freeHandle);
  // Linking the face straight to the body, not to a volume, is what makes the body call give it a
  // priority.
  b.cad.RegisterFaceInBody(free, body);
  UC::AddPriorityConstraint_Body(b, body, 3u);
  UC::AddPriorityConstraint_Body(b, body, 5u);
  const auto& domains = b.constraints.domainPriorities;
  ASSERT_EQ(domains.size(), 1u);
  // A second priority is appended after the first, not written over it, so the records keep the
  // order of the calls.
  EXPECT_EQ(domains.at(Handle<int>{2}).records, (std::vector<std::uint32_t>{3u, 5u}));
  const auto& facesList = b.constraints.facePriorities;
  // A single entry means that the fixture's faces 3 and 4 got no priority of their own from the
  // body call.
  ASSERT_EQ(facesList.size(), 1u);
  // A priority has no side, so the face is keyed with side 0.
  EXPECT_EQ(facesList.at(SidedHandle{freeHandle, 0}).records, (std::vector<std::uint32_t>{3u, 5u}));

  const Handle<int> topoFace = Next();
  // The key pairs the index with the mesh, so the same topo face index in another mesh would be
  // another entry.
  b.meshRegistry.topoFaceHandles[TopoFaceIndexKey{QORMshTopoFaceIndex{2}, mesh}] = topoFace;
  UC::AddPriorityConstraint_MeshTopoFace(b, mesh, QORMshTopoFaceIndex{2}, 7u);
  EXPECT_EQ(facesList.at(SidedHandle{topoFace, 0}).records, std::vector<std::uint32_t>{7u});
  // Index 0 means no face, and for domains no domain. It is refused as a kernel exception for
  // being empty, not as something that was not imported.
  ExpectThrows<KernelException>([&] { UC::AddPriorityConstraint_MeshTopoFace(b, mesh, QORMshTopoFaceIndex{0}, 1u); },
                                "Empty QORMshTopoFaceIndex");
  ExpectThrows<KernelException>(
      [&] { UC::AddPriorityConstraint_MeshDomain(b, mesh, QORMshTopoDomainIndex{0}, 1u); },
      "Empty QORMshTopoDomainIndex");
}

TEST_F(DomainRecordsTest, BoxesAndSurfaceGeometry) {
  // One call on a face also enters its two edges, handles 5 and 6, in the edge list. The face
  // entry itself uses side 0.
  UC::AddBoxConstraint_Face(b, faces[0]);
  const auto& byEdge = b.constraints.boxByEdge;
  ASSERT_EQ(byEdge.size(), 2u);
  EXPECT_TRUE(byEdge.contains(Handle<int>{5}) && byEdge.contains(Handle<int>{6}));
  EXPECT_EQ(b.constraints.boxByFace.count(SidedHandle{Handle<int>{3}, 0}), 1u);
  UC::AddBoxConstraint_Mesh(b, mesh);
  UC::AddBoxConstraint_Tag(b, 7u);
  EXPECT_EQ(b.constraints.boxByTag.count(SidedHandle{Handle<int>{7}, 0}), 1u);
  ExpectThrows<BridgeException>([&] { UC::AddBoxConstraint_Tag(b, 99u); }, "Tag not imported");
  EXPECT_TRUE(b.constraints.HasBoxConstraints());

  // The NaN is accepted as fourth value without an exception, and the record is expected to have
  // geometricFlag false while the other reals are stored as given, sign included.
  UC::AddSurfaceGeometricConstraint_Edge(b, edges[1], 1.0, -2.0, 3.0, kNaN);
  UC::AddSurfaceGeometricConstraint_Face(b, faces[1], 4.0, 5.0, 6.0, 7.0);
  const auto& e = b.constraints.surfaceGeometricByEdge.at(Handle<int>{6}).records[0];
  EXPECT_FALSE(e.geometricFlag);
  EXPECT_EQ(e.secondReal, -2.0);
  // Faces are keyed by handle and side 0, edges by the bare handle.
  const auto& f = b.constraints.surfaceGeometricByFace.at(SidedHandle{Handle<int>{4}, 0}).records[0];
  EXPECT_EQ(f.fourthReal, 7.0);
}

TEST_F(DomainRecordsTest, FrozenElementsByGlobalIndex) {
  // 3 edges, 2 triangles, 1 tetrahedron.
  UC::AddFrozenConstraint_Element(b, QORMshElementIndex{2});
  // Global indices run through the edges first, then the triangles, then the tetrahedra. Index 5
  // is past the 3 edges, so it is triangle 5 - 3 = 2, whose flags are in slot 1; index 2 is an
  // edge, also in slot 1.
  UC::AddFrozenConstraint_Element(b, QORMshElementIndex{5});
  EXPECT_EQ(b.mesh.edgeFlags[1] & kEdgeFrozen, kEdgeFrozen);
  EXPECT_EQ(b.mesh.edgeFlags[0] & kEdgeFrozen, 0);
  EXPECT_EQ(b.mesh.triangleFlags[1] & kTriangleFrozen, kTriangleFrozen);
  EXPECT_EQ(b.mesh.triangleFlags[0] & kTriangleFrozen, 0);

  capture.Clear();
  // Index 6 is the tetrahedron: a valid element of a kind that cannot be frozen. It gives one
  // message and no exception, unlike an index out of range.
  EXPECT_NO_THROW(UC::AddFrozenConstraint_Element(b, QORMshElementIndex{6}));
  const auto messages = capture.Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].description.find("Element does not support frozen constraint"), std::string::npos);
  EXPECT_EQ(messages[0].severity, 1);
  EXPECT_EQ(messages[0].code, 1);
  // These are the neighbours of the valid range 1 to 6.
  for (int i : {0, 7}) {
    ExpectThrows<KernelException>([&] { UC::AddFrozenConstraint_Element(b, QORMshElementIndex{i}); },
                                  "Invalid glo element");
  }
}

TEST_F(DomainRecordsTest, FrozenVerticesStayInsideTheMesh) {
  // Index 10 is the last vertex of the fixture's mesh, and its flags are in slot 9.
  UC::AddFrozenConstraint_Vertex(b, QORMshVertexIndex{10});
  EXPECT_EQ(b.mesh.vertexFlags[9] & kVertexFrozen, kVertexFrozen);
  // The copy covers the whole capacity, not just the vertices in use, so a refused index such as
  // 11 that still wrote its flag in slot 10 would show up if that slot is allocated.
  std::vector<std::uint8_t> before(b.mesh.vertexFlags, b.mesh.vertexFlags + b.mesh.vertexCapacity);
  for (int v : {0, 11, -1}) {
    ExpectThrows<KernelException>([&] { UC::AddFrozenConstraint_Vertex(b, QORMshVertexIndex{v}); },
                                  "Invalid kernel vertex index");
  }
  EXPECT_EQ(std::vector<std::uint8_t>(b.mesh.vertexFlags, b.mesh.vertexFlags + b.mesh.vertexCapacity), before);

  // Through the mesh's import frame.
  ExpectThrows<KernelException>([&] { UC::AddFrozenConstraint_MeshVertex(b, mesh, QORMshVertexIndex{1}); },
                                "Mesh is not associated to an existing frame");
  // operator[] creates the frame, so this has to come after the refusal above, which needs a mesh
  // without one.
  Frame& frame = b.meshFrames[mesh];
  // The frame maps input indices to one-based kernel indices of the same kind. Input vertex 4 is
  // kernel vertex 3, slot 2; input triangle 12 is triangle 2, slot 1, not global element 2.
  frame.vertices[4] = 3;
  frame.edges[11] = 1;
  frame.triangles[12] = 2;
  frame.tetrahedra[13] = 1;
  UC::AddFrozenConstraint_MeshVertex(b, mesh, QORMshVertexIndex{4});
  EXPECT_EQ(b.mesh.vertexFlags[2] & kVertexFrozen, kVertexFrozen);
  ExpectThrows<KernelException>([&] { UC::AddFrozenConstraint_MeshVertex(b, mesh, QORMshVertexIndex{5}); },
                                "Vertex does not belong to frame");
  UC::AddFrozenConstraint_MeshElement(b, mesh, QORMshElementIndex{11});
  UC::AddFrozenConstraint_MeshElement(b, mesh, QORMshElementIndex{12});
  EXPECT_EQ(b.mesh.edgeFlags[0] & kEdgeFrozen, kEdgeFrozen);
  EXPECT_EQ(b.mesh.triangleFlags[1] & kTriangleFrozen, kTriangleFrozen);
  capture.Clear();
  UC::AddFrozenConstraint_MeshElement(b, mesh, QORMshElementIndex{13});
  // The text may or may not carry the process prefix; adding both counts accepts either form,
  // provided that the message comes exactly once.
  EXPECT_EQ(capture.Count("pid - 1 : Element does not support frozen constraint") +
                capture.Count("Element does not support frozen constraint"),
            1);
}

TEST_F(DomainRecordsTest, TrackersOnlyMakeTheHandle) {
  const int existing = b.GetVertexHandle(2);
  // Read after GetVertexHandle, which may itself take a handle, so that the comparison below sees
  // only what the tracker call does.
  const int counter = b.handleCounter;
  UC::AddTrackerConstraint_Vertex(b, QORMshVertexIndex{2});
  EXPECT_EQ(b.handleCounter, counter);
  EXPECT_EQ(b.GetVertexHandle(2), existing);

  UC::AddTrackerConstraint_Element(b, QORMshElementIndex{4});
  // Element 4 had no handle, so the tracker takes the next one. Asking for the handle afterwards
  // returns that same number and takes no other.
  EXPECT_EQ(b.handleCounter, counter + 1);
  EXPECT_EQ(b.GetElementHandle(4), counter + 1);
  ExpectThrows<KernelException>([&] { UC::AddTrackerConstraint_Element(b, QORMshElementIndex{7}); },
                                "Invalid glo element");
  // The refused index must not use up a handle.
  EXPECT_EQ(b.handleCounter, counter + 1);
}

}  // namespace
}  // namespace kyt::kernel::test
