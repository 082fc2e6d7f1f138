// Handles of the bridge, what clearing its imports forgets and keeps, and the copy
// semantics of the constraint store.
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bridge/bridge.hpp"
#include "foundation/kernel/process_ids.hpp"
#include "foundation/storage/mesh_storage.hpp"

namespace kyt::kernel {
namespace {

// Element numbers run through the three kinds in turn: 1 and 2 are the edges, 3 to 5 the
// triangles, 6 the tetrahedron. The number within a kind is what remains after the kinds before
// it, so 4 - 2 gives triangle 2 and 6 - 2 - 3 gives tetrahedron 1.
TEST(BridgeTest, ElementHandlesNumberEdgesThenTrianglesThenTetrahedra) {
  Bridge b;
  EXPECT_EQ(b.handleCounter, 0);
  // A positive result means the element was made. The numbers below hold only if all six exist,
  // hence the assertions that stop the test.
  for (int i = 0; i < 2; ++i) ASSERT_GT(KernelMesh::AppendEdge(b), 0);
  for (int i = 0; i < 3; ++i) ASSERT_GT(KernelMesh::AppendTriangle(b), 0);
  ASSERT_GT(KernelMesh::NewTetra(b), 0);
  // The valid range is 1 to 6. Both neighbours of it return 0, which cannot be mistaken for a
  // handle because handles start at 1.
  EXPECT_EQ(b.GetElementHandle(0), 0);
  EXPECT_EQ(b.GetElementHandle(7), 0);
  EXPECT_EQ(b.handleCounter, 0);  // out of range costs no handle

  // Handles are drawn on first request, so element 4 gets handle 1 simply because it is asked for
  // first.
  EXPECT_EQ(b.GetElementHandle(4), 1);  // triangle 2
  // Giving the triangle a handle leaves its topological face at 0; the handle is kept in the
  // tracking table instead.
  EXPECT_EQ(KernelMesh::GetTriangleTopoFace(b, 2), 0);
  // The tracking tables count from zero, so triangle 2 is found at index 1.
  EXPECT_EQ(b.vectors.triangleTracking.at(1), 1);
  EXPECT_EQ(b.GetElementHandle(6), 2);  // the tetrahedron
  EXPECT_EQ(b.vectors.tetraTracking.at(0), 2);
  EXPECT_EQ(b.GetElementHandle(1), 3);  // edge 1
  EXPECT_EQ(b.vectors.edgeTracking.at(0), 3);
  EXPECT_EQ(b.GetElementHandle(4), 1);  // kept once given
  EXPECT_EQ(b.NextHandle(), 4);          // one counter for every handle
}

TEST(BridgeTest, HandlesStartAtOneAndNeverRepeat) {
  Bridge b;
  ASSERT_GT(KernelMesh::AppendEdge(b), 0);
  // A braced list evaluates its items from left to right, which makes the sequence 1, 2, 3
  // certain. The arguments of an ordinary function call would not give that order.
  std::vector<int> drawn = {b.NextHandle(), b.GetElementHandle(1), b.NextHandle()};
  EXPECT_EQ(drawn, (std::vector<int>{1, 2, 3}));
  b.ClearImports();
  // The counter must survive the reset. If it went back to 0, a later import could be given handle
  // 2, which the edge still holds.
  EXPECT_EQ(b.handleCounter, 3);
  EXPECT_EQ(b.GetElementHandle(1), 2);  // a kernel entity keeps its handle across a reset
  EXPECT_EQ(b.NextHandle(), 4);
}

// One member of the bridge: how to put an entry into it and whether it is empty.
struct Member {
  std::string name;
  // Fill and empty take the bridge as an argument and capture nothing, so the tables can be built
  // before any bridge exists.
  std::function<void(Bridge&)> fill;
  std::function<bool(const Bridge&)> empty;
};

template <class Container>
void AddOne(Container& c) {
  // Inserting at the end works for sequences, where it appends, and for maps and sets, where the
  // position is a hint. The value is a temporary, so entries that can only be moved work too.
  c.insert(c.end(), typename Container::value_type{});
}

// The macro is needed because the same expression serves as text for the failure message and as
// code in both lambdas.
#define KYT_MEMBER(expr) \
  Member { #expr, [](Bridge& b) { AddOne(b.expr); }, [](const Bridge& b) { return b.expr.empty(); } }

// The two tables are written by hand. A container added to the bridge is covered only once it is
// listed as cleared or as kept.
TEST(BridgeTest, ClearImportsForgetsExactlyTheImports) {
  const std::vector<Member> cleared = {
      KYT_MEMBER(constraints.boxByTag), KYT_MEMBER(constraints.surfaceGeometricByEdge),
      KYT_MEMBER(constraints.boundaryLayerUniform.byFace), KYT_MEMBER(constraints.sphereSizesAniso),
      KYT_MEMBER(constraints.facePriorities), KYT_MEMBER(constraints.auxDomains),
      // mesh registry
      KYT_MEMBER(meshRegistry.meshes), KYT_MEMBER(meshRegistry.meshHandles), KYT_MEMBER(meshRegistry.handleMeshes),
      KYT_MEMBER(meshRegistry.meshIndices), KYT_MEMBER(meshRegistry.tagHandles), KYT_MEMBER(meshRegistry.handleTags),
      KYT_MEMBER(meshRegistry.vertexIndexHandles), KYT_MEMBER(meshRegistry.handleVertexIndices),
      KYT_MEMBER(meshRegistry.elementIndexHandles), KYT_MEMBER(meshRegistry.handleElementIndices),
      KYT_MEMBER(meshRegistry.domainHandles), KYT_MEMBER(meshRegistry.handleDomains),
      KYT_MEMBER(meshRegistry.meshDomains), KYT_MEMBER(meshRegistry.topoVertexHandles),
      KYT_MEMBER(meshRegistry.handleTopoVertices), KYT_MEMBER(meshRegistry.topoEdgeHandles),
      KYT_MEMBER(meshRegistry.handleTopoEdges), KYT_MEMBER(meshRegistry.topoFaceHandles),
      KYT_MEMBER(meshRegistry.handleTopoFaces),
      KYT_MEMBER(meshFrames),
      // CAD registry
      KYT_MEMBER(cad.factories), KYT_MEMBER(cad.bodies), KYT_MEMBER(cad.bodyHandles), KYT_MEMBER(cad.handleBodies),
      KYT_MEMBER(cad.bodyIndices), KYT_MEMBER(cad.vertexHandles), KYT_MEMBER(cad.handleVertices),
      KYT_MEMBER(cad.edgeHandles), KYT_MEMBER(cad.handleEdges), KYT_MEMBER(cad.faceHandles),
      KYT_MEMBER(cad.handleFaces), KYT_MEMBER(cad.volumeHandles), KYT_MEMBER(cad.handleVolumes),
      KYT_MEMBER(cad.faceEdges), KYT_MEMBER(cad.edgeFaces), KYT_MEMBER(cad.bodyVolumes),
      KYT_MEMBER(cad.volumeBodies), KYT_MEMBER(cad.volumeFaces), KYT_MEMBER(cad.faceVolumes),
      KYT_MEMBER(cad.bodyFaces), KYT_MEMBER(cad.faceBodies), KYT_MEMBER(cad.tagBodies), KYT_MEMBER(cad.tagVolumes),
      KYT_MEMBER(cad.tagFaces), KYT_MEMBER(cad.tagEdges), KYT_MEMBER(cad.tagVertices),
      KYT_MEMBER(cad.edgeRecords), KYT_MEMBER(cad.faceRecords),
      // polyhedral registry
      KYT_MEMBER(poly.polyBodies), KYT_MEMBER(poly.polyBodyHandles), KYT_MEMBER(poly.handlePolyBodies),
      KYT_MEMBER(poly.polyBodyIndices), KYT_MEMBER(poly.tagHandles), KYT_MEMBER(poly.handleTags),
      KYT_MEMBER(poly.polyVertexHandles), KYT_MEMBER(poly.handlePolyVertices), KYT_MEMBER(poly.polyEdgeHandles),
      KYT_MEMBER(poly.handlePolyEdges), KYT_MEMBER(poly.polyFaceHandles), KYT_MEMBER(poly.handlePolyFaces),
      KYT_MEMBER(poly.polyVolumeHandles), KYT_MEMBER(poly.handlePolyVolumes), KYT_MEMBER(poly.polyEdgeFaces),
      KYT_MEMBER(poly.polyBodyVolumes), KYT_MEMBER(poly.polyVolumeBodies), KYT_MEMBER(poly.polyVolumeFaces),
      KYT_MEMBER(poly.danglingFaces),
      KYT_MEMBER(bodyFrames), KYT_MEMBER(polyBodyFrames),
      KYT_MEMBER(reportedMeshes), KYT_MEMBER(reportedBodies), KYT_MEMBER(reportedTopoFaces),
      KYT_MEMBER(reportedTopoEdges), KYT_MEMBER(reportedTopoVertices),
  };
  // These tables must outlive the reset: clearing them along with the registries would fail the
  // second loop after ClearImports.
  const std::vector<Member> kept = {
      KYT_MEMBER(tagDomains), KYT_MEMBER(faceDomains), KYT_MEMBER(polyFaceDomains),
      KYT_MEMBER(gatheredVertices), KYT_MEMBER(gatheredEdges), KYT_MEMBER(gatheredTriangles),
      KYT_MEMBER(discreteFacePoints), KYT_MEMBER(discreteFaceTriangles), KYT_MEMBER(discreteFaceTags),
  };

  Bridge b;
  // Five handles are drawn so that the final check can tell a counter that goes on, giving 6, from
  // one that restarts, giving 1.
  for (int i = 0; i < 5; ++i) b.NextHandle();
  for (const auto* members : {&cleared, &kept}) {
    for (const Member& m : *members) {
      // Starting empty is checked one member at a time while filling, so a container listed twice
      // fails here at its second turn.
      ASSERT_TRUE(m.empty(b)) << m.name << " starts empty";
      m.fill(b);
      ASSERT_FALSE(m.empty(b)) << m.name;
    }
  }
  // AddOne left a default entry, an empty pointer. A real record takes its place so that the reset
  // has something to release together with the CAD object.
  b.cad.edgeRecords.back() = std::make_unique<EdgeCurveRecord>();
  b.tarnveltContext = tarnvelt_context_new();
  // The CAD object is made from the context, so the context has to come first.
  b.tarnveltCad = tarnvelt_cad_new(b.tarnveltContext);
  // Without this, a failed creation would make the null check after the reset pass for the wrong
  // reason.
  ASSERT_NE(b.tarnveltCad, nullptr);

  b.ClearImports();
  for (const Member& m : cleared) EXPECT_TRUE(m.empty(b)) << m.name << " is cleared";
  for (const Member& m : kept) EXPECT_FALSE(m.empty(b)) << m.name << " is kept";
  // The CAD object pointed to the callback records: both went, the next import makes a
  // new one.
  EXPECT_EQ(b.tarnveltCad, nullptr);
  EXPECT_EQ(b.tarnveltContext, nullptr);
  // Each registry points back to its bridge. Emptying one by putting a fresh registry in its place
  // would have to set this pointer again.
  EXPECT_EQ(b.cad.owner, &b);
  EXPECT_EQ(b.poly.owner, &b);
  EXPECT_EQ(b.meshRegistry.owner, &b);
  EXPECT_EQ(b.NextHandle(), 6);
}

#undef KYT_MEMBER

TEST(BridgeTest, MeshIndexPairsCompareBothMembersAndHashTheIndex) {
  // The keys only need two different, aligned addresses to compare. No mesh is built here, and the
  // test does not read through the pointers.
  alignas(16) unsigned char storage[32];
  QORIMshMesh* first = reinterpret_cast<QORIMshMesh*>(storage);
  QORIMshMesh* second = reinterpret_cast<QORIMshMesh*>(storage + 16);
  Bridge b;
  auto& table = b.meshRegistry.vertexIndexHandles;
  // The three keys cover both ways to differ: the same index on two meshes, and two indices on one
  // mesh.
  table[VertexIndexKey{QORMshVertexIndex{7}, first}] = Handle<int>{b.NextHandle()};
  table[VertexIndexKey{QORMshVertexIndex{7}, second}] = Handle<int>{b.NextHandle()};
  table[VertexIndexKey{QORMshVertexIndex{8}, first}] = Handle<int>{b.NextHandle()};
  EXPECT_EQ(table.size(), 3u);
  EXPECT_EQ(table.at(VertexIndexKey{QORMshVertexIndex{7}, second}), Handle<int>{2});
  const MeshIndexKeyHash<QORMshVertexIndex> hash;
  // The hash ignores the mesh, so index 7 on either mesh gives the same value and the key
  // comparison has to separate them. Dropping the mesh from that comparison would merge the two
  // entries.
  EXPECT_EQ(hash(VertexIndexKey{QORMshVertexIndex{7}, first}), hash(VertexIndexKey{QORMshVertexIndex{7}, second}));
}

TEST(UserConstraintsTest, StoreIsCopiedWholeAndStartsEmptyInAFork) {
  Bridge b;
  KernelMesh::PushProcessId(b, 1);
  b.params.verbose.Set(0);
  // In field order the record holds four reals, two counts and two flags.
  b.constraints.boundaryLayerGeometric.byFace[SidedHandle{Handle<int>{7}, -1}].records.push_back(
      {0.1, 1.2, 1.5, 0.0, 3, 0, true, false});
  b.constraints.facePriorities[SidedHandle{Handle<int>{7}, 0}].records.push_back(2u);
  EXPECT_TRUE(b.constraints.HasBoundaryLayerConstraints());

  UserConstraints copy = b.constraints;
  EXPECT_EQ(copy.boundaryLayerGeometric.byFace.size(), 1u);
  EXPECT_EQ(copy.boundaryLayerGeometric.byFace.count(SidedHandle{Handle<int>{7}, 1}), 0u);  // sides differ
  EXPECT_EQ(copy.facePriorities.at(SidedHandle{Handle<int>{7}, 0}).records.at(0), 2u);

  // A fork gets a store of its own that starts empty; the constraints of the bridge it came from
  // are not carried over.
  auto worker = b.Fork();
  EXPECT_FALSE(worker->constraints.HasBoundaryLayerConstraints());
  EXPECT_TRUE(worker->constraints.facePriorities.empty());

  // Clearing the copy must leave the bridge untouched, which shows that the two stores share no
  // entries.
  copy.Clear();
  EXPECT_FALSE(copy.HasBoundaryLayerConstraints());
  EXPECT_TRUE(b.constraints.HasBoundaryLayerConstraints());
}

}  // namespace
}  // namespace kyt::kernel
