// Edge and triangle hashes, the hash builder (duplicate merging, implicit faces and
// edges) and the rebuild of the derived tables.
#include <gtest/gtest.h>

#include <new>
#include <set>

#include "foundation/mesh/mesh_access.hpp"
#include "connectivity_fixture.hpp"
#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/containers/allocator.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "support/mesh_validator.hpp"

namespace kyt::kernel {
namespace {

using namespace testing;  // the connectivity fixture's kernels and builders

// The tests store edges, triangles and tetrahedra without registering them, run the hash build,
// and check what it merged, created and flagged. The build folds duplicates into the first copy,
// adds the missing triangle sides as implicit edges and, in tetra mode, adds hull and interface
// faces as implicit triangles. Its log lines give the counts, which the tests compare with the
// mesh itself. Lookups and owner lists depend on a finished build, so the remaining tests cover
// freeing the hashes, a build that runs out of memory and the rebuild after a change. The vertices
// made here lie on one line, as the tests using them depend on ids and not on shape.
void AddVertices(Kernel& k, int n, int kind = kKindSurface) {
  for (int i = 0; i < n; ++i) AddVertex(k, i, 0.5 * i, 0.25 * i, kind);
}

TEST(EdgeFaceHashes, LookupsIgnoreOrderAndTreatZeroAsOne) {
  LoggedKernel lk;
  Kernel& k = *lk;
  AddVertices(k, 10);
  const int e59 = RawEdge(k, 5, 9);
  const int e17 = RawEdge(k, 1, 7);
  const int t = RawTriangle(k, 1, 2, 3);
  ASSERT_EQ(KernelMesh::BuildEdgeFaceHashes(k), 0);

  struct EdgeCase { int a, b, expected; };
  // The pairs with a 0 must find nothing although they fall into the bucket of (1, 7). A bucket
  // match is not enough: the stored ids have to be compared as well.
  const EdgeCase edges[] = {{5, 9, e59}, {9, 5, e59}, {1, 7, e17}, {7, 1, e17}, {0, 7, 0}, {7, 0, 0}, {5, 8, 0}};
  for (const EdgeCase& c : edges) {
    SCOPED_TRACE(::testing::PrintToString(c.a) + "," + ::testing::PrintToString(c.b));
    EXPECT_EQ(KernelMesh::FindEdgeByIds(k, c.a, c.b), c.expected);
  }
  // (0, 7), (7, 0) and (1, 7) share a bucket: the product treats 0 as a factor of 1.
  const int keys[3][2] = {{0, 7}, {7, 0}, {1, 7}};
  const int size = k.mesh.edgeHash.size;
  EXPECT_EQ(KeyBucketProduct(keys[0], 2, size), KeyBucketProduct(keys[2], 2, size));
  EXPECT_EQ(KeyBucketProduct(keys[1], 2, size), KeyBucketProduct(keys[2], 2, size));

  const int orders[6][3] = {{1, 2, 3}, {3, 1, 2}, {2, 1, 3}, {2, 3, 1}, {1, 3, 2}, {3, 2, 1}};
  // A triangle is found by its three ids in any of their six orders, so winding plays no part in
  // the lookup.
  for (const auto& o : orders) EXPECT_EQ(KernelMesh::FindTriangle(k, o), t);
  const int other[3] = {1, 2, 4};
  EXPECT_EQ(KernelMesh::FindTriangle(k, other), 0);
  EXPECT_EQ(KernelMesh::FindEdge(k, nullptr), 0);
  EXPECT_EQ(KernelMesh::FindTriangle(k, nullptr), 0);
  EXPECT_MESH_VALID(k);

  KernelMesh::FreeEdgeFaceHashes(k);
  EXPECT_FALSE(KernelMesh::HasEdgeHash(k));
  EXPECT_FALSE(KernelMesh::HasTriangleHash(k));
  // Edge (5, 9) is still stored, but without the hash a lookup reports 0. A 0 therefore proves
  // that an edge is absent just while the hash exists.
  EXPECT_EQ(KernelMesh::FindEdgeByIds(k, 5, 9), 0);
}

// These lookups check the kind of each vertex before they report a stored edge or triangle.
TEST(EdgeFaceHashes, SurfaceLookupsNeedKindThreeVertices) {
  LoggedKernel lk;
  Kernel& k = *lk;
  AddVertices(k, 4);
  const int t = RawTriangle(k, 1, 2, 3);
  ASSERT_EQ(KernelMesh::BuildEdgeFaceHashes(k), 0);
  EXPECT_EQ(KernelMesh::FindTriangleOfSurfaceVertices(k, 3, 2, 1), t);
  // No edge was stored by hand; this one is a side that the hash build created for the triangle.
  EXPECT_NE(KernelMesh::FindEdgeOfSurfaceVertices(k, 1, 2), 0);
  // Changing one vertex's kind hides the triangle and the edge from the surface lookups. Both
  // remain in the hash, as the plain FindTriangle below still returns the triangle.
  k.mesh.vertexFlags[1] = kKindVolume;  // vertex 2
  EXPECT_EQ(KernelMesh::FindTriangleOfSurfaceVertices(k, 1, 2, 3), 0);
  EXPECT_EQ(KernelMesh::FindEdgeOfSurfaceVertices(k, 1, 2), 0);
  EXPECT_EQ(KernelMesh::FindTriangle(k, k.mesh.triangleVertices), t);
  EXPECT_EQ(KernelMesh::FindEdgeOfSurfaceVertices(k, 1, 99), 0);  // not a vertex at all
}

// Two copies of one edge in their stored order. The survivor stays implicit if both copies are;
// one explicit copy, first or second, makes it explicit.
struct DuplicateCase {
  const char* name;
  std::uint8_t first, second;  // flags of the two copies
  bool survivorImplicit;
};

TEST(EdgeFaceHashes, DuplicateEdgesMergeIntoAnExplicitSurvivor) {
  const DuplicateCase cases[] = {
      {"implicit then explicit", kEdgeImplicit, 0, false},
      {"explicit then implicit", 0, kEdgeImplicit, false},
      {"both implicit", kEdgeImplicit, kEdgeImplicit, true},
  };
  for (const DuplicateCase& c : cases) {
    SCOPED_TRACE(c.name);
    LoggedKernel lk;
    Kernel& k = *lk;
    AddVertices(k, 4);
    const int first = RawEdge(k, 1, 2, c.first);
    const int second = RawEdge(k, 2, 1, c.second);
    // This edge keeps the duplicate from being the last slot. Freeing a last slot would lower the
    // count, while a slot in the middle must stay as a hole so that later ids do not shift.
    const int tail = RawEdge(k, 3, 4);
    k.topology.topoEdges.resize(2);
    // The copies name different topological edges, so the merge has to record both for the one
    // edge that survives.
    KernelMesh::SetEdgeTopoEdge(k, first, 1);
    KernelMesh::SetEdgeTopoEdge(k, second, 2);

    ASSERT_EQ(KernelMesh::BuildEdgeFaceHashes(k), 0);
    EXPECT_TRUE(lk.Logged("Merged 1 duplicate edges and 0 duplicate faces")) << lk.lines.size();
    EXPECT_TRUE(lk.Logged("Implicit 0 edges and 0 faces created"));
    // The first stored copy survives whichever of the two was explicit, and the reversed pair (2,
    // 1) leads to it.
    EXPECT_EQ(KernelMesh::FindEdgeByIds(k, 2, 1), first);
    EXPECT_EQ((k.mesh.edgeFlags[first - 1] & kEdgeImplicit) != 0, c.survivorImplicit);
    EXPECT_TRUE(KernelMesh::IsEdgeDeleted(k, second));  // not the last slot: a hole
    EXPECT_EQ(k.mesh.deletedEdgeCount, 1);
    EXPECT_EQ(KernelMesh::FindEdgeByIds(k, 3, 4), tail);
    // The survivor names a composite topological edge over the two records; the
    // duplicate keeps its own.
    const int common = KernelMesh::GetEdgeTopoEdge(k, first);
    EXPECT_EQ(KernelMesh::GetEdgeTopoEdge(k, second), 2);
    // Records are numbered from 1 and two existed, so the composite is appended as record 3, at
    // index 2, with the parts 1 and 2.
    ASSERT_EQ(common, 3);
    const std::vector<int>& parts = k.topology.topoEdges[2].parts;
    EXPECT_EQ(std::set<int>(parts.begin(), parts.end()), (std::set<int>{1, 2}));
    EXPECT_MESH_VALID(k);
  }
}

// The explicit second copy turns the implicit first one explicit. It is also the last slot, so the
// triangle count falls from 2 to 1 and no hole is left.
TEST(EdgeFaceHashes, DuplicateTrianglesMergeTopoFacesAndClearBrepSides) {
  LoggedKernel lk;
  Kernel& k = *lk;
  AddVertices(k, 4);
  k.mesh.domainMode = kDomainModeBrep;
  const int t1 = RawTriangle(k, 1, 2, 3, kTriangleImplicit);
  const int t2 = RawTriangle(k, 3, 2, 1);  // the last slot: the count drops
  // With this side already stored, the surviving triangle lacks two sides, which is why the log
  // reports 2 implicit edges and not 3.
  RawEdge(k, 1, 2);
  k.topology.topoFaces.resize(3);
  k.topology.topoFaces[2].parts = {1, 2};  // a record over faces 1 and 2 that no merge made
  KernelMesh::SetTriangleTopoFace(k, t1, 1);
  KernelMesh::SetTriangleTopoFace(k, t2, 2);
  ASSERT_EQ(KernelMesh::RequestTriangleLabels(k), 0);
  for (int side = 0; side < 2; ++side) {
    k.mesh.triangleSideDomains[side] = Allocator::AllocZeroed<int>(k.mesh.triangleCapacity);
    // The sides start with the labels 4 and 5, so the zeros read after the build show that the
    // merge cleared them in this domain mode.
    k.mesh.triangleSideDomains[side][t1 - 1] = 4 + side;
  }

  ASSERT_EQ(KernelMesh::BuildEdgeFaceHashes(k), 0);
  EXPECT_TRUE(lk.Logged("Merged 0 duplicate edges and 1 duplicate faces"));
  EXPECT_TRUE(lk.Logged("Implicit 2 edges and 0 faces created"));
  EXPECT_EQ(k.mesh.triangleCount, 1);
  EXPECT_EQ(k.mesh.triangleFlags[t1 - 1] & kTriangleImplicit, 0);
  EXPECT_EQ(k.mesh.triangleSideDomains[0][t1 - 1], 0);
  EXPECT_EQ(k.mesh.triangleSideDomains[1][t1 - 1], 0);
  // Composites are found by the merges' own map only: record 3 is not, a new one is made.
  EXPECT_EQ(KernelMesh::GetTriangleTopoFace(k, t1), 4);
  ASSERT_EQ(k.topology.topoFaces.size(), 4u);
  const std::vector<int>& parts = k.topology.topoFaces[3].parts;
  EXPECT_EQ(std::set<int>(parts.begin(), parts.end()), (std::set<int>{1, 2}));
  EXPECT_MESH_VALID(k);
}

// The build brings side flags in line with the triangles: the sides of (1, 2, 3) have or gain the
// flag, and the free edge (3, 4) loses it.
TEST(EdgeFaceHashes, TriangleSidesBecomeImplicitEdges) {
  LoggedKernel lk;
  Kernel& k = *lk;
  AddVertices(k, 4);
  const int explicitEdge = RawEdge(k, 2, 3, kEdgeTriangleSide);
  const int free = RawEdge(k, 3, 4, kEdgeTriangleSide);  // stale side flag on a free edge
  RawTriangle(k, 1, 2, 3, kTriangleFrozen);
  ASSERT_EQ(KernelMesh::BuildEdgeFaceHashes(k), 0);
  EXPECT_TRUE(lk.Logged("Implicit 2 edges and 0 faces created"));
  EXPECT_EQ(k.mesh.edgeCount, 4);
  for (int e = 3; e <= 4; ++e) {
    // Edges 3 and 4 are the sides that were missing, (1, 2) and (1, 3) in some order. They take
    // the frozen flag over from their triangle.
    EXPECT_EQ(k.mesh.edgeFlags[e - 1], kEdgeImplicit | kEdgeTriangleSide | kEdgeFrozen) << e;
  }
  // A side that was stored beforehand also becomes frozen, but it does not become implicit.
  EXPECT_EQ(k.mesh.edgeFlags[explicitEdge - 1], kEdgeTriangleSide | kEdgeFrozen);
  EXPECT_EQ(k.mesh.edgeFlags[free - 1], 0);
  EXPECT_NE(KernelMesh::FindEdgeByIds(k, 3, 1), 0);
  EXPECT_NE(KernelMesh::FindEdgeByIds(k, 1, 2), 0);
  // A second build finds the hash usable and does nothing.
  lk.lines.clear();
  ASSERT_EQ(KernelMesh::BuildEdgeFaceHashes(k), 0);
  // The build writes a log line when it does its work, so an empty log shows that it returned
  // early.
  EXPECT_TRUE(lk.lines.empty());
  EXPECT_MESH_VALID(k);
}

// TETRA mode: hull faces free of box corners, and faces between different domain refs,
// become implicit triangles.
TEST(EdgeFaceHashes, TetraModeCreatesImplicitHullAndInterfaceFaces) {
  // Two tetrahedra have eight faces and share one, so six lie on the hull. Different refs add the
  // shared face, making 7. Vertex 5 as a box corner shuts out the three hull faces that touch it,
  // leaving 3.
  struct Case {
    const char* name;
    int cornerVertex;     // 0: none; else this vertex gets kind 0
    int refs[2];          // domain refs of the two tetrahedra
    int expectedFaces;
  };
  const Case cases[] = {
      {"hull of two tetrahedra, one domain", 0, {7, 7}, 6},
      {"different refs add the shared face", 0, {7, 8}, 7},
      {"a corner vertex keeps its faces out", 5, {7, 7}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoggedKernel lk;
    Kernel& k = *lk;
    // Two tetrahedra on the face (1, 2, 3); volume vertices, so the kinds must change.
    AddVertex(k, 0, 0, 0, kKindVolume);
    AddVertex(k, 1, 0, 0, kKindVolume);
    AddVertex(k, 0, 1, 0, kKindVolume);
    AddVertex(k, 0, 0, 1, kKindVolume);
    AddVertex(k, 0, 0, -1, kKindVolume);
    if (c.cornerVertex) k.mesh.vertexFlags[c.cornerVertex - 1] = kKindBoxCorner;
    AddTetra(k, 1, 2, 3, 4);
    // Vertices 2 and 3 are swapped because vertex 5 lies on the other side of the shared face;
    // this keeps the second tetra positive as well.
    AddTetra(k, 1, 3, 2, 5);
    k.mesh.domainMode = kDomainModeTetra;
    k.mesh.tetraDomains = Allocator::AllocZeroed<int>(k.mesh.tetraCapacity);
    // The two labels differ in all three cases, while the refs behind them may agree. An interface
    // face is created by comparing the refs, so the labels 1 and 2 with ref 7 each give none.
    k.mesh.tetraDomains[0] = 1;
    k.mesh.tetraDomains[1] = 2;
    k.topology.topoDomains.resize(2);
    k.topology.topoDomains[0].ref = c.refs[0];
    k.topology.topoDomains[1].ref = c.refs[1];

    ASSERT_EQ(KernelMesh::BuildEdgeFaceHashes(k), 0);
    EXPECT_EQ(k.mesh.triangleCount, c.expectedFaces);
    // The closed hull over five vertices has 9 edges, and the shared face adds no new one. With
    // the corner's faces left out, the three remaining faces use the 6 edges of the first tetra.
    const int expectedEdges = c.expectedFaces == 3 ? 6 : 9;
    EXPECT_TRUE(lk.Logged("Implicit " + std::to_string(expectedEdges) + " edges and " +
                          std::to_string(c.expectedFaces) + " faces created"));
    for (int t = 1; t <= k.mesh.triangleCount; ++t) {
      EXPECT_EQ(k.mesh.triangleFlags[t - 1], kTriangleImplicit);
      // The vertices began as volume vertices, so the build has to raise those of a created face
      // to surface kind. The corner vertex keeps its own kind.
      for (int i = 0; i < 3; ++i) EXPECT_EQ(KernelMesh::VertexKind(k, TriangleVertices(k.mesh, t)[i]), kKindSurface);
    }
    for (int e = 1; e <= k.mesh.edgeCount; ++e) EXPECT_EQ(k.mesh.edgeFlags[e - 1], kEdgeImplicit | kEdgeTriangleSide);
    const int shared[3] = {1, 2, 3};
    EXPECT_EQ(KernelMesh::FindTriangle(k, shared) != 0, c.refs[0] != c.refs[1]);
    if (c.cornerVertex) {
      EXPECT_EQ(KernelMesh::VertexKind(k, c.cornerVertex), kKindBoxCorner);
      for (int t = 1; t <= k.mesh.triangleCount; ++t) {
        for (int i = 0; i < 3; ++i) EXPECT_NE(TriangleVertices(k.mesh, t)[i], c.cornerVertex);
      }
    }
    EXPECT_MESH_VALID(k);
  }
}

TEST(EdgeFaceHashes, FailedBuildLeavesNoUsableHash) {
  // Each allocation of the build fails once in turn: the build throws std::bad_alloc,
  // leaves both hashes unbuilt, and a later build completes the same mesh.
  for (int failAt = 1;; ++failAt) {
    SCOPED_TRACE(failAt);
    LoggedKernel lk;
    Kernel& k = *lk;
    // In this mode the build also creates faces, so the failing allocation can fall at a point
    // where part of the mesh has already been added.
    k.mesh.domainMode = kDomainModeTetra;
    BuildFiveTetraCube(k, kKindVolume);
    bool threw = false;
    {
      ScopedAllocFailure fail(failAt);
      try {
        KernelMesh::BuildEdgeFaceHashes(k);
      } catch (const std::bad_alloc&) {
        threw = true;
      }
    }
    // The loop ends when the failure number lies beyond the last allocation of the build. The
    // number of allocations is thus not written down here; the bound of 100 stops a run that never
    // gets there.
    if (!threw) {
      EXPECT_EQ(k.mesh.triangleCount, 12);
      break;
    }
    // Neither hash may be left in place after the exception, or the next build would take it for
    // usable and skip its work.
    EXPECT_FALSE(KernelMesh::HasEdgeHash(k));
    EXPECT_FALSE(KernelMesh::HasTriangleHash(k));
    ASSERT_EQ(KernelMesh::BuildEdgeFaceHashes(k), 0);
    // Deleted slots are subtracted because the failed attempt may leave some behind. The live
    // counts are fixed: two triangles on each of six cube sides make 12, and twelve cube edges
    // with six diagonals make 18.
    EXPECT_EQ(k.mesh.triangleCount - k.mesh.deletedTriangleCount, 12);
    EXPECT_EQ(k.mesh.edgeCount - k.mesh.deletedEdgeCount, 18);
    EXPECT_MESH_VALID(k);
    ASSERT_LT(failAt, 100);
  }
}

// The rebuild must bring back the edge's triangle lists, which existed before it, and must not
// create the vertex lists, which did not.
TEST(EdgeFaceHashes, RebuildRestoresTheListsThatExisted) {
  LoggedKernel lk;
  Kernel& k = *lk;
  AddVertices(k, 4);
  RawTriangle(k, 1, 2, 3);
  RawTriangle(k, 1, 3, 4);
  ASSERT_EQ(KernelMesh::BuildEdgeFaceHashes(k), 0);
  ASSERT_EQ(KernelMesh::BuildEdgeTriangleLists(k), 0);
  ASSERT_FALSE(KernelMesh::HasVertexEdgeLists(k));
  RawTriangle(k, 2, 3, 4);  // stored behind the tables' back
  // The earlier build left a usable hash, and another plain build would stop at once. The rebuild
  // is needed to pick up a triangle stored without registration.
  ASSERT_EQ(KernelMesh::RebuildEdgeFaceTables(k), 0);
  EXPECT_TRUE(KernelMesh::HasEdgeTriangleLists(k));
  EXPECT_FALSE(KernelMesh::HasVertexEdgeLists(k));
  // Edge (3, 4) was a side of (1, 3, 4) alone; the new triangle is its second owner. That triangle
  // also brings one new side, (2, 4), so five edges become six.
  EXPECT_EQ(KernelMesh::CountEdgeTriangles(k, KernelMesh::FindEdgeByIds(k, 3, 4)), 2);
  EXPECT_EQ(k.mesh.edgeCount, 6);
  EXPECT_MESH_VALID(k);
}

}  // namespace
}  // namespace kyt::kernel
