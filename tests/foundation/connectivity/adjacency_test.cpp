// Owner lists, vertex links and counts, tetra neighbours, region growth, inside stamping,
// the face triangle cache and the work sets.
#include <gtest/gtest.h>

#include <algorithm>

#include "foundation/mesh/mesh_access.hpp"
#include "connectivity_fixture.hpp"
#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/entity_creation.hpp"
#include "foundation/connectivity/mesh_grids.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/connectivity/regions.hpp"
#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/connectivity/tetra_links.hpp"
#include "foundation/connectivity/tetra_neighbours.hpp"
#include "foundation/connectivity/work_sets.hpp"
#include "foundation/containers/allocator.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/process/mesh_release.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "support/mesh_validator.hpp"

namespace kyt::kernel {
namespace {

using namespace testing;  // the connectivity fixture's kernels and builders

// The tests hand-build meshes of a few vertices and compare the tables derived from them with
// values worked out by hand. Triangles and tetrahedra are stored raw, then a build call derives
// hashes, owner lists, links, neighbours or caches, and the checks read those tables or the
// lookups on top of them. Order matters: edge lists follow the hash build, which creates the
// edges, and region growth needs the neighbours first. Ids start at 1 while the per-entity arrays
// are mostly read at id - 1, and 0 stands for none. Where a table can be missing or an allocation
// can fail, the return code and the state left behind are checked too.
TEST(OwnerLists, FreedEntriesAreReusedAndEmptyMeshesBuildNothing) {
  LoggedKernel lk;
  Kernel& k = *lk;
  for (int i = 0; i < 4; ++i) AddVertex(k, i, 0, 0);
  // Success alone does not mean that lists exist: with no edges the call returns 0 and leaves them
  // unbuilt, so a caller has to ask HasEdgeTriangleLists.
  EXPECT_EQ(KernelMesh::BuildEdgeTriangleLists(k), 0);
  EXPECT_FALSE(KernelMesh::HasEdgeTriangleLists(k));  // no edges: nothing built

  RawTriangle(k, 1, 2, 3);
  RawTriangle(k, 1, 2, 4);
  // The raw triangles come without edges. This build creates their sides, and the lists that
  // follow are kept per edge, so it has to run first.
  ASSERT_EQ(KernelMesh::BuildEdgeFaceHashes(k), 0);
  ASSERT_EQ(KernelMesh::BuildEdgeTriangleLists(k), 0);
  const int e = KernelMesh::FindEdgeByIds(k, 1, 2);
  EXPECT_EQ(KernelMesh::CountEdgeTriangles(k, e), 2);
  EXPECT_EQ(KernelMesh::GetEdgeTriangle(k, e, 0), 2);  // k < 2 is the first: the higher id
  EXPECT_EQ(KernelMesh::GetEdgeTriangle(k, e, 2), 1);
  const int used = k.mesh.edgeTriangles.used;
  KernelMesh::RemoveEdgeTriangle(k, e, 1);
  KernelMesh::RemoveEdgeTriangle(k, e, 99);  // absent: unchanged
  EXPECT_EQ(KernelMesh::CountEdgeTriangles(k, e), 1);
  // The add takes the entry that the removal gave back, so the pool's used count stays where it
  // was, and the entry becomes the head of the edge's list.
  const int entry = KernelMesh::AddEdgeTriangle(k, e, 1);
  EXPECT_EQ(k.mesh.edgeTriangles.used, used);
  EXPECT_EQ(entry, k.mesh.edgeTriangles.heads[e]);
  EXPECT_MESH_VALID(k);

  ASSERT_EQ(KernelMesh::BuildVertexEdgeLists(k), 0);
  // Triangles (1, 2, 3) and (1, 2, 4) share the side (1, 2), which counts once; vertex 1 therefore
  // has the edges to 2, 3 and 4.
  EXPECT_EQ(KernelMesh::CountVertexEdges(k, 1), 3);
  EXPECT_NE(KernelMesh::FirstVertexEdge(k, 4), 0);
  KernelMesh::FreeVertexEdgeLists(k);
  KernelMesh::FreeEdgeTriangleLists(k);
  EXPECT_FALSE(KernelMesh::HasVertexEdgeLists(k));
  // Freeing also resets the pool's counters, so a stale count cannot pass for usable entries.
  EXPECT_EQ(k.mesh.edgeTriangles.used, 0);
  EXPECT_EQ(k.mesh.edgeTriangles.capacity, 0);
}

// The pool is filled to its last entry, and the next add is then tried twice: once with the
// allocation failing, once with it allowed.
TEST(OwnerLists, PoolGrowsByTenPercentPlusTwentyOne) {
  LoggedKernel lk;
  Kernel& k = *lk;
  for (int i = 0; i < 3; ++i) AddVertex(k, i, 0, 0);
  RawEdge(k, 1, 2);
  ASSERT_EQ(KernelMesh::BuildVertexEdgeLists(k), 0);
  EXPECT_EQ(k.mesh.vertexEdges.capacity, 3 + 11);
  while (k.mesh.vertexEdges.used < k.mesh.vertexEdges.capacity) ASSERT_NE(KernelMesh::AddVertexEdge(k, 3, 1), 0);
  {
    // The pool is full here, so this add has to allocate. Its failure is reported as entry 0, and
    // the old capacity of 14 remains, which lets the same add succeed afterwards.
    ScopedAllocFailure fail(1);
    EXPECT_EQ(KernelMesh::AddVertexEdge(k, 3, 1), 0);
  }
  EXPECT_EQ(k.mesh.vertexEdges.capacity, 14);
  EXPECT_NE(KernelMesh::AddVertexEdge(k, 3, 1), 0);
  // From 14 entries the growth gives 15.4 + 21 = 36.4, cut to 36.
  EXPECT_EQ(k.mesh.vertexEdges.capacity, static_cast<int>(1.1 * 14 + 21));
}

// Vertex 1 belongs to tetra 1 alone, so freeing that tetra leaves a vertex without a live tetra
// beside vertex 9, which never had one. Both must read as link 0.
TEST(TetraLinks, LinksAndCountsMatchTheLiveTetrahedra) {
  LoggedKernel lk;
  Kernel& k = *lk;
  BuildFiveTetraCube(k);
  AddVertex(k, 2, 2, 2);   // 9: in no tetra
  // A zero in the first vertex place marks the slot as deleted. The deleted count is kept by hand
  // here and must go up with it.
  k.mesh.tetraVertices[0] = 0;  // tetra 1 freed: vertex 1 is in no live tetra
  ++k.mesh.deletedTetraCount;
  ASSERT_EQ(KernelMesh::BuildVertexToTetra(k), 0);
  ASSERT_EQ(KernelMesh::BuildVertexTetraCounts(k), 0);
  EXPECT_EQ(k.mesh.vertexTetra[0], 0);
  EXPECT_EQ(k.mesh.vertexTetra[8], 0);
  EXPECT_EQ(k.mesh.vertexTetra[1], 5);  // the last tetra holding vertex 2
  // Tetrahedra 2, 3, 4 and 5 hold vertex 7. Vertex 2 was in four as well, but the freed tetra 1 no
  // longer counts, which leaves it three.
  EXPECT_EQ(KernelMesh::MaxVertexTetraCount(k), 4);  // vertex 7 is in four
  EXPECT_MESH_VALID(k);

  // The counts can be edited apart from the mesh: six added to the unused vertex 9 make it the
  // maximum, and setting it back to 0 and recounting brings back the 4 found from the tetrahedra.
  KernelMesh::AddVertexTetraCount(k, 9, 6);
  EXPECT_EQ(KernelMesh::MaxVertexTetraCount(k), 6);
  KernelMesh::SetVertexTetraCount(k, 9, 0);
  KernelMesh::CountVertexTetras(k);
  EXPECT_EQ(KernelMesh::MaxVertexTetraCount(k), 4);
  // Entry 4 is the first vertex of tetra 2, so vertex 2 is now stored as -2. The link update must
  // go by the absolute value: vertex 2 moves from tetra 5 to tetra 2.
  k.mesh.tetraVertices[4] = -k.mesh.tetraVertices[4];  // a vertex id stored negative
  KernelMesh::SetVertexToTetra(k, 2);
  EXPECT_EQ(k.mesh.vertexTetra[1], 2);
  EXPECT_MESH_VALID(k);
  KernelMesh::FreeVertexTetraCounts(k);
  // Without the counts the maximum reads as 0, not as an error.
  EXPECT_EQ(KernelMesh::MaxVertexTetraCount(k), 0);
}

TEST(TetraNeighbours, CubeInFiveTetrahedraIsSymmetricWithHullZero) {
  LoggedKernel lk;
  Kernel& k = *lk;
  BuildFiveTetraCube(k);
  ASSERT_EQ(KernelMesh::BuildTetraNeighbours(k), 0);
  // Tetra t has its four neighbours from index 4 * (t - 1), so those of tetra 5 are entries 16 to
  // 19. The pointer is read again after the refill below, which works in the same array.
  const int* nb = k.mesh.tetraNeighbours;
  // The central tetra 5 meets each corner tetra across one face; the rest is hull.
  std::vector<int> central(nb + 16, nb + 20);
  std::sort(central.begin(), central.end());
  EXPECT_EQ(central, (std::vector<int>{1, 2, 3, 4}));
  for (int t = 1; t <= 4; ++t) {
    // A corner tetra has three faces on the cube's surface, which read as 0, and one shared with
    // tetra 5.
    EXPECT_EQ(std::count(nb + 4 * (t - 1), nb + 4 * t, 0), 3) << t;
    EXPECT_EQ(std::count(nb + 4 * (t - 1), nb + 4 * t, 5), 1) << t;
  }
  // Across face k lies the tetra that holds face k's three vertices (table B).
  for (int f = 1; f <= 4; ++f) {
    const int n = nb[16 + f - 1];
    // The face table holds local vertex numbers from 1, hence the - 1 when it indexes the four
    // stored ids. All three ids of face f must appear in the neighbour listed at place f, which
    // ties the order of the neighbours to the order of the faces.
    const int* tv = k.mesh.tetraVertices + 16;
    const int* nv = TetraVertices(k.mesh, n);
    for (int i = 0; i < 3; ++i) EXPECT_NE(std::find(nv, nv + 4, tv[kFaceTableB[f][i] - 1]), nv + 4);
  }
  EXPECT_MESH_VALID(k);

  // A refill after an edit starts from scratch: freeing tetra 1 opens face of tetra 5.
  k.mesh.tetraVertices[0] = 0;
  ++k.mesh.deletedTetraCount;
  // Tetra 5 had four neighbours; with tetra 1 freed, the face they shared must now read 0 as on
  // the hull, with no old id left over.
  ASSERT_EQ(KernelMesh::FillTetraNeighbours(k), 0);
  EXPECT_EQ(std::count(nb + 16, nb + 20, 0), 1);
  EXPECT_MESH_VALID(k);

  // Out of memory: the build keeps no half-filled array.
  KernelMesh::FreeTetraNeighbours(k);
  // The failure is placed at the first, second and third allocation in turn. Each time the build
  // has to return -5 and leave the pointer null, since a non-null array would look like finished
  // neighbours.
  for (int failAt = 1; failAt < 4; ++failAt) {
    ScopedAllocFailure fail(failAt);
    EXPECT_EQ(KernelMesh::BuildTetraNeighbours(k), -5);
    EXPECT_EQ(k.mesh.tetraNeighbours, nullptr);
  }
}

// From tetra 5 the growth could cross into all four corner tetrahedra. The stored triangle blocks
// tetra 1 and the differing label blocks tetra 3, so 2, 4 and 5 remain.
TEST(TetraRegions, GrowthStopsAtStoredTrianglesAndOtherLabels) {
  LoggedKernel lk;
  Kernel& k = *lk;
  BuildFiveTetraCube(k);
  ASSERT_EQ(KernelMesh::BuildTetraNeighbours(k), 0);
  // The face between tetra 5 and corner tetra 1 is a stored triangle (2, 4, 5).
  RawTriangle(k, 2, 4, 5);
  // The growth has to recognise stored triangles by their vertices, so the triangle must be in the
  // hash before the growth starts.
  ASSERT_EQ(KernelMesh::BuildEdgeFaceHashes(k), 0);
  k.mesh.tetraDomains = Allocator::AllocZeroed<int>(k.mesh.tetraCapacity);
  for (int t = 0; t < 5; ++t) k.mesh.tetraDomains[t] = 1;
  k.mesh.tetraDomains[2] = 2;  // corner tetra 3 has another label

  struct Case { const char* name; bool cache; };
  // The same growth runs first by looking faces up and then through the face cache; both ways must
  // stop at the same faces.
  for (const Case c : {Case{"direct lookups", false}, Case{"face cache", true}}) {
    SCOPED_TRACE(c.name);
    if (c.cache) {
      ASSERT_EQ(KernelMesh::RequestTetraFaceCache(k), 0);
    }
    // The list serves as input and output: it goes in with the seed tetra 5 and comes back with
    // the whole region, so it ends with more ids than the size it was created with.
    IntList* list = IntList::Create(1);
    IntList::Append(list, 5);
    ASSERT_EQ(KernelMesh::GrowTetraRegion(k, list), 0);
    std::vector<int> region(list->data, list->data + list->count);
    std::sort(region.begin(), region.end());
    EXPECT_EQ(region, (std::vector<int>{2, 4, 5}));
    IntList::Free(list);
    EXPECT_MESH_VALID(k);
  }
  EXPECT_EQ(KernelMesh::GrowTetraRegion(k, nullptr), -1);
  KernelMesh::FreeTetraNeighbours(k);
  IntList* list = IntList::Create(1);
  IntList::Append(list, 5);
  EXPECT_EQ(KernelMesh::GrowTetraRegion(k, list), -1);  // needs the neighbours
  IntList::Free(list);
}

// One run takes three consecutive stamp values, for inside, middle and outside, so a run is told
// from earlier ones without clearing the array.
TEST(TetraRegions, InsideStampingReservesThreeByteStampsAndRestarts) {
  struct Case { int counter; int inside; int counterAfter; };
  // A run fits while counter + 3 does not pass 252. From 249 it takes 250, 251 and 252; from 250
  // it would need 253, so the array is cleared and the stamps start again at 1.
  const Case cases[] = {{0, 1, 3}, {249, 250, 252}, {250, 1, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.counter);
    LoggedKernel lk;
    Kernel& k = *lk;
    BuildFiveTetraCube(k);
    // Both the byte stamps and the domain labels are needed; without them the call returns -1.
    EXPECT_EQ(KernelMesh::MarkInsideTetras(k), -1);  // no byte stamps, no labels
    ASSERT_EQ(KernelMesh::RequestTetraByteStamps(k), 0);
    k.mesh.tetraDomains = Allocator::AllocZeroed<int>(k.mesh.tetraCapacity);
    k.topology.topoDomains.resize(3);
    k.topology.topoDomains[0].flags[kDomainInfinite] = 1;
    k.topology.topoDomains[2].parts = {1};  // infinite through its part
    // Label 1 is infinite itself and label 3 through its part, so tetrahedra 1 and 3 become
    // outside. Label 0 names no domain and still counts as inside, as tetra 4 shows.
    const int labels[5] = {1, 2, 3, 0, 2};
    std::copy(labels, labels + 5, k.mesh.tetraDomains);
    k.mesh.tetraByteStamp = static_cast<std::uint8_t>(c.counter);
    // The stamps are indexed by the tetra id itself, so entry 0 belongs to no tetra. A run leaves
    // it alone, and it changes just when the whole array is cleared.
    k.mesh.tetraByteStamps[0] = 77;  // stale: cleared only on a restart

    ASSERT_EQ(KernelMesh::MarkInsideTetras(k), 0);
    EXPECT_EQ(k.mesh.insideStamp, c.inside);
    EXPECT_EQ(k.mesh.middleStamp, c.inside + 1);
    EXPECT_EQ(k.mesh.outsideStamp, c.inside + 2);
    EXPECT_EQ(k.mesh.tetraByteStamp, c.counterAfter);
    EXPECT_EQ(k.mesh.tetraByteStamps[0], c.counter + 3 > 252 ? 0 : 77);
    const int outside = c.inside + 2;
    const int expected[5] = {outside, c.inside, outside, c.inside, c.inside};
    for (int t = 1; t <= 5; ++t) EXPECT_EQ(k.mesh.tetraByteStamps[t], expected[t - 1]) << t;

    // Done once: a second call changes nothing until the stamps are reset.
    k.mesh.tetraDomains[1] = 1;
    ASSERT_EQ(KernelMesh::MarkInsideTetras(k), 0);
    EXPECT_EQ(k.mesh.tetraByteStamps[2], c.inside);
    // Tetra 2 was relabelled to the infinite domain above, yet keeps its inside stamp until this
    // reset allows a new run. Code that changes labels has to reset the stamps to see the effect.
    KernelMesh::ResetByteStamps(k);
    ASSERT_EQ(KernelMesh::MarkInsideTetras(k), 0);
    EXPECT_EQ(k.mesh.tetraByteStamps[2], k.mesh.outsideStamp);
  }
}

// A face is free when neither a stored triangle nor a triangle in the work set covers it. The test
// blocks face 1 the first way and face 2 the second.
TEST(TetraFaces, CacheAndWorkSetDecideWhetherAFaceIsFree) {
  LoggedKernel lk;
  Kernel& k = *lk;
  BuildFiveTetraCube(k);
  const int t = RawTriangle(k, 2, 4, 5);
  ASSERT_EQ(KernelMesh::BuildEdgeFaceHashes(k), 0);
  ASSERT_EQ(KernelMesh::RequestTetraFaceCache(k), 0);
  EXPECT_TRUE(KernelMesh::HasTetraFaceCache(k));
  // Tetra 1 = (1, 2, 4, 5): face 1 (table B: vertices 2, 3, 4) is (2, 4, 5).
  EXPECT_EQ(KernelMesh::GetTetraFaceTriangle(k, 1, 1), t);
  EXPECT_FALSE(KernelMesh::IsTetraFaceFree(k, 1, 1));
  EXPECT_TRUE(KernelMesh::IsTetraFaceFree(k, 1, 2));
  ASSERT_EQ(KernelMesh::CreateWorkSets(k, 0, 0, 0), 0);
  const int face2[3] = {1, 5, 4};  // face 2 of tetra 1: local (1, 4, 3)
  // No triangle is stored for this face; the entry in the work set alone turns it from free to
  // taken.
  ASSERT_EQ(KernelMesh::AddWorkSetTriangle(k, face2), 0);
  EXPECT_FALSE(KernelMesh::IsTetraFaceFree(k, 1, 2));
  EXPECT_MESH_VALID(k);

  // A new triangle resets the cache; the next read sees it.
  int u = 0;
  ASSERT_EQ(KernelMesh::NewTriangleFromIds(k, 1, 2, 5, &u), 0);
  // Creating a triangle drops the ready mark, so the next lookup cannot answer from entries filled
  // before it. Face 3 of tetra 1 is (1, 2, 5), the triangle just made.
  EXPECT_EQ(k.mesh.faceCacheReady, 0);
  EXPECT_EQ(KernelMesh::GetTetraFaceTriangle(k, 1, 3), u);
  EXPECT_MESH_VALID(k);
  KernelMesh::FreeWorkSets(k);
}

TEST(TetraFaces, LocalPermutationParity) {
  LoggedKernel lk;
  Kernel& k = *lk;
  for (int i = 0; i < 5; ++i) AddVertex(k, i, 0, 0);
  AddTetra(k, 1, 2, 3, 4);
  struct Case { int a, b, c, expected; };
  // The sign is the parity of the three ids completed by the remaining vertex, against the stored
  // order. (1, 2, 4) is completed by 3 and is one swap away, so -1; (4, 3, 2) is completed by 1
  // and takes two swaps, so 1. An id outside the tetra or given twice yields 0.
  const Case cases[] = {{1, 2, 3, 1}, {2, 1, 3, -1}, {2, 3, 1, 1}, {1, 2, 4, -1}, {4, 3, 2, 1}, {1, 2, 5, 0}, {1, 1, 2, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(KernelMesh::TetraLocalPermutation(k, 1, c.a, c.b, c.c), c.expected) << c.a << c.b << c.c;
  }
}

TEST(WorkSets, SetsHoldSidesAndVerticesAndRehashWhenCrowded) {
  LoggedKernel lk;
  Kernel& k = *lk;
  // Before the sets exist an add is refused with -1, while a lookup just finds nothing.
  EXPECT_EQ(KernelMesh::AddWorkSetVertex(k, 1), -1);  // no sets yet
  EXPECT_EQ(KernelMesh::FindInExclusionTable(k, 1), 0);
  ASSERT_EQ(KernelMesh::CreateWorkSets(k, 1, 1, 1), 0);
  EXPECT_EQ(k.mesh.workSets.vertices->bucketCount, 20);
  const int triple[3] = {4, 5, 6};
  // One triangle also enters its three sides in the edge set and its vertices in the vertex set,
  // so the lookups below succeed without further adds.
  ASSERT_EQ(KernelMesh::AddWorkSetTriangle(k, triple), 0);
  EXPECT_NE(KernelMesh::FindInExclusionTable(k, 6), 0);
  const int side[2] = {6, 4};
  EXPECT_NE(KernelMesh::FindPairInHashTable(k, side), 0);
  EXPECT_EQ(k.mesh.workSets.edges->count, 3);
  // The side was entered from (4, 5, 6) and is asked for as (6, 4): the order of the ids does not
  // matter. The result 1 reports that an entry was removed.
  EXPECT_EQ(KernelMesh::RemoveWorkSetEdge(k, side), 1);
  EXPECT_EQ(KernelMesh::FindPairInHashTable(k, side), 0);

  for (int v = 1; v <= 60; ++v) ASSERT_EQ(KernelMesh::AddWorkSetVertex(k, v), 0);
  // The vertex set rehashes twice on the way, each time to twice the buckets plus one: 20, 41, 83.
  // The loop below checks that no vertex was lost in the moves.
  EXPECT_EQ(k.mesh.workSets.vertices->bucketCount, 2 * (2 * 20 + 1) + 1);
  for (int v = 1; v <= 60; ++v) EXPECT_NE(KernelMesh::FindInExclusionTable(k, v), 0) << v;
  KernelMesh::ClearWorkSets(k);
  EXPECT_EQ(KernelMesh::FindInExclusionTable(k, 5), 0);
  {
    ScopedAllocFailure fail(1, 3);
    // The sets already exist when this creation fails, and the release after it must still work on
    // whatever state is left.
    EXPECT_EQ(KernelMesh::CreateWorkSets(k, 5, 5, 5), -5);
  }
  KernelMesh::FreeWorkSets(k);
  EXPECT_EQ(k.mesh.workSets.triangles, nullptr);
}

TEST(WorkSets, KeyTablesAndVolumeTolerance) {
  LoggedKernel lk;
  Kernel& k = *lk;
  const int pair[2] = {3, 8};
  EXPECT_EQ(KernelMesh::AddEdgeKey(k, pair), -1);
  ASSERT_EQ(KernelMesh::ResetKeyTables(k), 0);
  EXPECT_EQ(k.mesh.edgeKeys->bucketCount, 1);
  ASSERT_EQ(KernelMesh::AddEdgeKey(k, pair), 0);
  const int reversed[2] = {8, 3};
  // An edge key has no direction: (8, 3) is the key (3, 8) again, so the second add succeeds and
  // the count stays 1.
  ASSERT_EQ(KernelMesh::AddEdgeKey(k, reversed), 0);
  EXPECT_EQ(k.mesh.edgeKeys->count, 1);
  KernelMesh::ClearKeyTables(k);
  EXPECT_EQ(k.mesh.edgeKeys->count, 0);
  KernelMesh::FreeKeyTables(k);

  EXPECT_DOUBLE_EQ(KernelMesh::VertexListVolumeTolerance(k, nullptr, 0), 0.001);
  AddVertex(k, 0, 0, 0);
  AddVertex(k, 10, 2, 1);
  AddVertex(k, 3, 1, 0.5);
  const int ids[3] = {1, 2, 3};
  // The three points span 10, 2 and 1 along the axes and give 1.0. A single vertex spans nothing
  // and gets 0.001, the same value as an empty list.
  EXPECT_DOUBLE_EQ(KernelMesh::VertexListVolumeTolerance(k, ids, 3), 1.0);
  EXPECT_DOUBLE_EQ(KernelMesh::VertexListVolumeTolerance(k, ids + 2, 1), 0.001);
}

// The release of the whole store frees the grids too, with their search stacks.
TEST(KernelRelease, FreeAllFreesTheGrids) {
  LoggedKernel lk;
  Kernel& k = *lk;
  BuildFiveTetraCube(k);
  ASSERT_EQ(KernelMesh::BuildVertexToTetra(k), 0);
  ASSERT_EQ(KernelMesh::CreateVertexGrid(k), 0);
  // The kernel object outlives the release, so its grid pointers must be null and not merely
  // freed.
  KernelMesh::FreeAll(k);
  EXPECT_EQ(k.mesh.vertexGrid, nullptr);
  EXPECT_EQ(k.mesh.vertexGridSearch[0], nullptr);
}

}  // namespace
}  // namespace kyt::kernel
