// The small compression cases: five edges, triangles or tetrahedra with holes at 2 and
// 4, a few vertices with one removed, and the complex tables; each through the worker
// called forced with a map and through the forced entry point, read back by slot content.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "compression_fixture.hpp"
#include "foundation/complexes/complex_local_tables.hpp"
#include "foundation/complexes/complex_ops.hpp"
#include "foundation/complexes/surface_complex_ops.hpp"
#include "foundation/compression/compression_ops.hpp"
#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/entity_creation.hpp"
#include "foundation/connectivity/mesh_grids.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/connectivity/tetra_links.hpp"
#include "foundation/connectivity/tetra_neighbours.hpp"
#include "foundation/connectivity/work_sets.hpp"
#include "foundation/containers/allocator.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/mesh/complex_table.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/mesh_validator.hpp"

namespace kyt::kernel {
namespace {

using testing::CompressionKernel;

// How a case reaches the worker: directly with a map, or the forced public form.
enum class Form { WorkerWithMap, Forced };
const Form kForms[] = {Form::WorkerWithMap, Form::Forced};

// The map is read from index 1, because it is indexed by old id and ids start at 1. Entry i of the
// result is therefore the new id of old id i + 1, with 0 for a removed element. A null map gives
// an empty vector, which cannot equal an expected list that has entries.
std::vector<int> MapOf(const CompressionOutput& out) {
  return out.map == nullptr ? std::vector<int>{} : std::vector<int>(out.map + 1, out.map + out.oldCount + 1);
}

// Copies the values, so the list still belongs to the caller, who frees it.
std::vector<int> ListOf(IntList* list) { return std::vector<int>(list->data, list->data + list->count); }

// Edges 1..5 on a path of surface vertices, with their per-edge attributes on edge 5;
// edges 2 and 4 removed through the kernel.
void BuildFiveEdges(Kernel& k) {
  // Six vertices carry five edges, edge i joining vertices i and i + 1, so an edge can be
  // recognised by its ends after it has moved.
  for (int i = 0; i < 6; ++i) test::AddVertex(k, i, 0, 0, kKindSurface);
  for (int i = 1; i <= 5; ++i) testing::RawEdge(k, i, i + 1);
  // The look-ups are built while the mesh has no holes. The removals and the compression then have
  // to keep them right, which the find and count checks in the tests rely on.
  ASSERT_EQ(KernelMesh::BuildEdgeFaceHashes(k), 0);
  ASSERT_EQ(KernelMesh::BuildVertexEdgeLists(k), 0);
  // The split table and the marks are requested before anything is recorded in them; the mark of
  // edge 5 below is written straight into the array.
  ASSERT_EQ(KernelMesh::RequestEdgeSplitTables(k), 0);
  ASSERT_EQ(KernelMesh::RequestEdgeMarks(k), 0);
  ASSERT_EQ(KernelMesh::RecordEdgeSplit(k, 5, 6), 0);
  KernelMesh::SetEdgeElementIndex(k, 5, 77);
  KernelMesh::SetEdgeTopoEdge(k, 5, 3);
  KernelMesh::SetEdgeAuxLabel(k, 5, 9);
  KernelMesh::SetEdgeAuxLabel(k, 4, 13);  // must not reach whatever takes slot 4 later
  // The two arrays are indexed differently: marks by the id itself, flags by id - 1. Index 5 here
  // and index 4 on the next line both mean edge 5.
  k.mesh.edgeMarks[5] = 42;
  k.mesh.edgeFlags[4] |= kEdgeFrozen;
  // Removal only marks the slot: the edge count stays at 5 and the deleted count rises, which
  // leaves holes at 2 and 4 with edge 5 as the last live slot.
  ASSERT_EQ(KernelMesh::RemoveEdge(k, 2), 0);
  ASSERT_EQ(KernelMesh::RemoveEdge(k, 4), 0);
  ASSERT_EQ(k.mesh.deletedEdgeCount, 2);
}

TEST(CompressionExamples, LastEdgeFillsTheFirstHole) {
  for (Form form : kForms) {
    SCOPED_TRACE(form == Form::Forced ? "CompressEdges" : "worker with map");
    CompressionKernel ck;
    Kernel& k = *ck;
    BuildFiveEdges(k);
    CompressionOutput out;
    if (form == Form::Forced) {
      // The public form hands back no map, so the checks on the removed count, old count and map
      // belong to the other branch alone. Everything after the branch must hold for both.
      ASSERT_EQ(KernelMesh::CompressEdges(k), 0);
    } else {
      ASSERT_EQ(KernelMesh::CompressEdgeWorker(k, true, &out), 0);
      EXPECT_EQ(out.removed, 2);
      EXPECT_EQ(out.oldCount, 5);
      // Holes are filled from the end, so the order of the edges is not kept. Old edge 5 drops
      // into hole 2, edge 3 stays, and hole 4 lies past the new count of 3 and needs no filler.
      EXPECT_EQ(MapOf(out), (std::vector<int>{1, 0, 3, 0, 2}));
      // A successful pass that moved something leaves the map with the caller, who must release
      // it.
      FreeCompressionMap(out);
    }
    const MeshStore& m = k.mesh;
    ASSERT_EQ(m.edgeCount, 3);
    EXPECT_EQ(m.deletedEdgeCount, 0);
    // Old edge 5 in slot 2 with everything that belongs to it; edges 1 and 3 in place.
    EXPECT_EQ(m.edgeVertices[2], 5);
    // Two vertex ids are stored per edge from index 0, so edge 2 occupies indices 2 and 3, and
    // edge 3 begins at index 4.
    EXPECT_EQ(m.edgeVertices[3], 6);
    EXPECT_EQ(m.edgeVertices[4], 3);
    EXPECT_EQ(KernelMesh::GetEdgeSplitVertex(k, 2), 6);
    // Tracking is indexed by id - 1. Using at() makes a vector that was cut too short throw
    // instead of reading past its end.
    EXPECT_EQ(k.vectors.edgeTracking.at(1), 77);
    EXPECT_EQ(KernelMesh::GetEdgeTopoEdge(k, 2), 3);
    EXPECT_EQ(KernelMesh::GetEdgeAuxLabel(k, 2), 9);
    EXPECT_EQ(m.edgeMarks[2], 42);
    EXPECT_EQ(m.edgeFlags[1] & kEdgeFrozen, kEdgeFrozen);
    // The ends are given in reverse to show that the look-up does not depend on their order.
    // Finding id 2 also shows that the hash no longer names old edge 5.
    EXPECT_EQ(KernelMesh::FindEdgeByIds(k, 6, 5), 2);
    EXPECT_EQ(KernelMesh::FindEdgeByIds(k, 3, 4), 3);
    // Only edge (5, 6) touches vertex 6, so a count of 1 rules out both a lost entry and a second
    // one left under the old id.
    EXPECT_EQ(KernelMesh::CountVertexEdges(k, 6), 1);
    EXPECT_TRUE(ck.Logged("  compressed 2 edges"));
    EXPECT_MESH_VALID(k);

    // The new edge takes id 4, a slot whose earlier owner had label 13. Its attributes must read
    // 0, or a fresh edge would inherit data from a removed one.
    const int fresh = KernelMesh::AppendEdge(k);
    ASSERT_EQ(fresh, 4);
    EXPECT_EQ(KernelMesh::GetEdgeAuxLabel(k, fresh), 0);
    EXPECT_EQ(KernelMesh::GetEdgeTopoEdge(k, fresh), 0);
  }
}

TEST(CompressionExamples, ConditionalAndEmptyEdgeCompressionsChangeNothing) {
  CompressionKernel ck;
  Kernel& k = *ck;
  BuildFiveEdges(k);
  CompressionOutput out;
  ASSERT_EQ(KernelMesh::CompressEdgesWithMap(k, &out), 0);  // 2 holes are far below the limits
  EXPECT_EQ(out.removed, 0);
  // The old count is filled in even when nothing moves, so a null map together with removed = 0
  // tells the caller that all its ids still hold.
  EXPECT_EQ(out.oldCount, 5);
  EXPECT_EQ(out.map, nullptr);
  EXPECT_EQ(k.mesh.edgeCount, 5);

  ASSERT_EQ(KernelMesh::CompressEdges(k), 0);
  ASSERT_EQ(k.mesh.edgeCount, 3);
  // Emptied so that the check below sees only what the next call logs.
  ck.lines.clear();
  ASSERT_EQ(KernelMesh::CompressEdgeWorker(k, true, &out), 0);  // nothing deleted: not even forced
  EXPECT_EQ(out.removed, 0);
  EXPECT_EQ(out.map, nullptr);
  EXPECT_TRUE(ck.lines.empty());
  // This mesh has no triangles at all; the worker accepts that as success and returns no map.
  ASSERT_EQ(KernelMesh::CompressTriangleWorker(k, true, &out), 0);
  EXPECT_EQ(out.map, nullptr);
  EXPECT_MESH_VALID(k);
}

// Triangles 1..5 along a strip of surface vertices; triangle 5 carries every per-triangle
// attribute and realises a surface complex (the surface grid is optional). Triangles 2 and 4 are removed through the
// kernel, which also drops their implicit sides that no longer serve.
void BuildFiveTriangles(Kernel& k, int* complexId, bool surfaceGrid = true) {
  // The second coordinate alternates between 0 and 1, which makes a zigzag strip: seven vertices
  // give five triangles (i, i + 1, i + 2), none of them flat.
  for (int i = 0; i < 7; ++i) test::AddVertex(k, i, i % 2, 0, kKindSurface);
  testing::FitBox(k);
  for (int i = 1; i <= 5; ++i) testing::RawTriangle(k, i, i + 1, i + 2);
  ASSERT_EQ(KernelMesh::BuildEdgeFaceHashes(k), 0);
  ASSERT_EQ(KernelMesh::BuildEdgeTriangleLists(k), 0);
  ASSERT_EQ(KernelMesh::BuildVertexEdgeLists(k), 0);
  if (surfaceGrid) {
    ASSERT_EQ(KernelMesh::CreateSurfaceGrid(k), 0);
  }
  const int corners[3] = {5, 6, 7};
  *complexId = KernelMesh::NewSurfaceComplex(k, kSurfaceComplexTriangle, corners, 3);
  ASSERT_GT(*complexId, 0);
  const int five = 5;
  // The link runs both ways: the triangle names its complex, and the complex lists its triangles.
  // Compression has to update both sides, and the test reads both.
  ASSERT_EQ(KernelMesh::SetSurfaceComplexTriangles(k, *complexId, &five, 1), 0);
  ASSERT_EQ(KernelMesh::SetTriangleLabel(k, 5, 8), 0);
  KernelMesh::SetTriangleElementIndex(k, 5, 55);
  KernelMesh::SetTriangleTopoFace(k, 5, 2);
  KernelMesh::SetTriangleAuxLabel(k, 5, 4);
  KernelMesh::SetTriangleFlagBit(k, 5, true);
  // The removals come last, so that triangle 5 already carries all its data when it becomes the
  // one that has to move.
  ASSERT_EQ(KernelMesh::RemoveTriangle(k, 2), 0);
  ASSERT_EQ(KernelMesh::RemoveTriangle(k, 4), 0);
  ASSERT_EQ(k.mesh.deletedTriangleCount, 2);
}

TEST(CompressionExamples, LastTriangleFillsTheFirstHoleWithItsComplex) {
  for (Form form : kForms) {
    SCOPED_TRACE(form == Form::Forced ? "CompressTriangles" : "worker with map");
    CompressionKernel ck;
    Kernel& k = *ck;
    int c = 0;
    BuildFiveTriangles(k, &c);
    CompressionOutput out;
    if (form == Form::Forced) {
      ASSERT_EQ(KernelMesh::CompressTriangles(k), 0);
    } else {
      ASSERT_EQ(KernelMesh::CompressTriangleWorker(k, true, &out), 0);
      EXPECT_EQ(out.removed, 2);
      EXPECT_EQ(out.oldCount, 5);
      // Same scheme as for edges: the last live triangle, 5, fills hole 2 and triangle 3 keeps its
      // id.
      EXPECT_EQ(MapOf(out), (std::vector<int>{1, 0, 3, 0, 2}));
      FreeCompressionMap(out);
    }
    const MeshStore& m = k.mesh;
    ASSERT_EQ(m.triangleCount, 3);
    // Three corners per triangle from index 0, so triangle 2 occupies indices 3 to 5 and must now
    // hold the old (5, 6, 7).
    EXPECT_EQ(m.triangleVertices[3], 5);
    EXPECT_EQ(m.triangleVertices[5], 7);
    EXPECT_EQ(m.triangleLabels[1], 8);
    EXPECT_EQ(k.vectors.triangleTracking.at(1), 55);
    EXPECT_EQ(KernelMesh::GetTriangleTopoFace(k, 2), 2);
    EXPECT_EQ(KernelMesh::GetTriangleAuxLabel(k, 2), 4);
    EXPECT_TRUE(KernelMesh::GetTriangleFlagBit(k, 2));
    // Id 5 is past the new count. Its bit must be cleared by the move, or a triangle created later
    // under that id would start with it set.
    EXPECT_FALSE(KernelMesh::GetTriangleFlagBit(k, 5));
    EXPECT_EQ(KernelMesh::GetTriangleSurfaceComplex(k, 2), c);
    EXPECT_EQ(KernelMesh::GetFirstTriangleOfSurfaceComplex(k, c), 2);
    // The corners are rotated against the stored order (5, 6, 7), so the find must not depend on
    // which corner comes first.
    const int key[3] = {7, 5, 6};
    EXPECT_EQ(KernelMesh::FindTriangle(k, key), 2);
    EXPECT_TRUE(ck.Logged("  compressed 2 triangles"));
    EXPECT_MESH_VALID(k);
  }
}

// The unit cube's five tetrahedra (1 central, 2..5 at the corners, each sharing a face
// with 1); 2 and 4 freed. Tetra 5 carries its attributes and a complex.
void BuildFiveTetrahedra(Kernel& k, int* complexId) {
  test::BuildCubeFiveTets(k);
  ASSERT_EQ(KernelMesh::ResetTetraQualityCache(k), 0);
  ASSERT_EQ(KernelMesh::RequestTetraMarks(k), 0);
  // Four corners per tetrahedron from index 0, so offset 16 is the first corner of tetra 5. The
  // pointer looks into the mesh's own array and is used at once.
  const int* tv = k.mesh.tetraVertices + 4 * 4;
  *complexId = KernelMesh::NewComplex(k, kComplexTetra, tv, 4);
  ASSERT_GT(*complexId, 0);
  const int five = 5;
  ASSERT_EQ(KernelMesh::SetComplexTetras(k, *complexId, &five, 1), 0);
  // Qualities are indexed by id - 1 and marks by id, so both lines write to tetra 5.
  k.mesh.tetraQualities[4] = 0.5;
  k.mesh.tetraMarks[5] = 31;
  KernelMesh::SetTetraPersistentId(k, 5, 99);
  k.vectors.tetraElementIndices.assign(5, 0);
  k.vectors.tetraElementIndices[4] = 17;
  // Tetra 4 is about to be freed; its value 16 must be gone after compression, while the 17 of
  // tetra 5 moves with its owner.
  k.vectors.tetraElementIndices[3] = 16;
  testing::FreeTetraSlot(k, 2);
  testing::FreeTetraSlot(k, 4);
  // Built after the slots are freed, so the neighbour table already holds 0 on the faces where 2
  // and 4 were.
  ASSERT_EQ(KernelMesh::BuildTetraNeighbours(k), 0);
  ASSERT_EQ(KernelMesh::BuildVertexToTetra(k), 0);
}

TEST(CompressionExamples, TetrahedraMoveDownStablyAndNeighboursFollow) {
  for (Form form : kForms) {
    SCOPED_TRACE(form == Form::Forced ? "CompressTetrahedra" : "worker with map");
    CompressionKernel ck;
    Kernel& k = *ck;
    int c = 0;
    BuildFiveTetrahedra(k, &c);
    // Both copies are taken before the pass, because it rewrites these arrays in place: the four
    // neighbours of tetra 1, and the corners of tetra 5.
    const std::vector<int> central(k.mesh.tetraNeighbours, k.mesh.tetraNeighbours + 4);
    std::vector<int> fifth(k.mesh.tetraVertices + 16, k.mesh.tetraVertices + 20);
    CompressionOutput out;
    if (form == Form::Forced) {
      ASSERT_EQ(KernelMesh::CompressTetrahedra(k), 0);
    } else {
      ASSERT_EQ(KernelMesh::CompressTetraWorker(k, true, &out), 0);
      EXPECT_EQ(out.removed, 2);
      EXPECT_EQ(out.oldCount, 5);
      // Unlike edges and triangles, tetrahedra slide down and keep their order: 3 becomes 2 and 5
      // becomes 3. Filling from the end would have given 5 the id 2.
      EXPECT_EQ(MapOf(out), (std::vector<int>{1, 0, 2, 0, 3}));
      FreeCompressionMap(out);
    }
    const MeshStore& m = k.mesh;
    ASSERT_EQ(m.tetraCount, 3);
    EXPECT_EQ(m.deletedTetraCount, 0);
    // Tetra 3 occupies indices 8 to 11 and must hold the corners that old tetra 5 had at 16 to 19.
    EXPECT_EQ(std::vector<int>(m.tetraVertices + 8, m.tetraVertices + 12), fifth);
    // The central tetra named 3 and 5 (and 0 where 2 and 4 were); now 2 and 3.
    for (int f = 0; f < 4; ++f) {
      // Each old value is translated exactly once. Rewriting 5 to 3 first and then 3 to 2 in
      // separate steps would wrongly send both neighbours to tetra 2.
      const int expected = central[f] == 5 ? 3 : central[f] == 3 ? 2 : central[f];
      EXPECT_EQ(m.tetraNeighbours[f], expected) << "face " << f + 1;
    }
    EXPECT_EQ(m.tetraQualities[2], 0.5);
    EXPECT_EQ(m.tetraMarks[3], 31);
    EXPECT_EQ(KernelMesh::GetTetraComplex(k, 3), c);
    EXPECT_EQ(KernelMesh::GetFirstTetraOfComplex(k, c), 3);
    EXPECT_EQ(k.vectors.tetraTracking.at(2), 99);
    // The vector is also cut to the new count of 3, so the 16 of the freed tetra 4 is dropped and
    // does not linger at the end.
    EXPECT_EQ(k.vectors.tetraElementIndices, (std::vector<int>{0, 0, 17}));
    EXPECT_TRUE(ck.Logged("  compressed 2 tetra"));
    EXPECT_MESH_VALID(k);
  }
}

// A step that frees a tetrahedron without detaching it: the complex keeps its other
// tetrahedra under their new ids, and the freed one leaves the list instead of becoming 0.
TEST(CompressionExamples, TetraFreedWhileAttachedLeavesItsComplex) {
  CompressionKernel ck;
  Kernel& k = *ck;
  test::BuildCubeFiveTets(k);
  const int c = KernelMesh::NewComplex(k, kComplexTetra, k.mesh.tetraVertices, 4);
  const int attached[3] = {2, 3, 5};
  ASSERT_EQ(KernelMesh::SetComplexTetras(k, c, attached, 3), 0);
  // The complex still lists 2, 3 and 5 after this; only the slot of tetra 3 is given up.
  testing::FreeTetraSlot(k, 3);
  k.mesh.volumeComplexes->elementComplex[3] = 0;
  ASSERT_EQ(KernelMesh::CompressTetrahedra(k), 0);
  IntList* list = IntList::Create(4);
  ASSERT_EQ(KernelMesh::GetComplexTetras(k, c, list), 0);
  // With a single hole at 3 the ids map as 1, 2, 0, 3, 4, so the list {2, 3, 5} becomes {2, 4}. A
  // 0 left in the list would be taken for a tetrahedron id.
  EXPECT_EQ(ListOf(list), (std::vector<int>{2, 4}));
  IntList::Free(list);
  EXPECT_MESH_VALID(k);
  EXPECT_EQ(k.mesh.volumeComplexes->elementStorageFreed, 1);  // the dropped id
  // Dropping the id leaves one unused entry in the shared id storage. A share of 0.0 lets the
  // compaction run even for that one entry, and the complex must still find its first tetra
  // afterwards.
  ASSERT_EQ(KernelMesh::CompactComplexTetraIds(k, 0.0), 0);
  EXPECT_EQ(k.mesh.volumeComplexes->elementStorageFreed, 0);
  EXPECT_EQ(KernelMesh::GetFirstTetraOfComplex(k, c), 2);
  EXPECT_MESH_VALID(k);
}

TEST(CompressionExamples, ForcedTetraPassWithoutHolesKeepsEverything) {
  CompressionKernel ck;
  Kernel& k = *ck;
  test::BuildCubeFiveTets(k);
  ASSERT_EQ(KernelMesh::BuildTetraNeighbours(k), 0);
  const std::vector<int> before(k.mesh.tetraVertices, k.mesh.tetraVertices + 20);
  CompressionOutput out;
  // A forced tetra pass without holes still reports itself with a count of 0, whereas the edge
  // worker logs nothing in the same situation. Neither returns a map.
  ASSERT_EQ(KernelMesh::CompressTetraWorker(k, true, &out), 0);
  EXPECT_EQ(out.removed, 0);
  EXPECT_EQ(out.oldCount, 5);
  EXPECT_EQ(out.map, nullptr);
  EXPECT_EQ(std::vector<int>(k.mesh.tetraVertices, k.mesh.tetraVertices + 20), before);
  EXPECT_TRUE(ck.Logged("  compressed 0 tetra"));
  EXPECT_MESH_VALID(k);
}

// Six surface vertices; vertex 2 isolated and removed; edge (4, 5), triangle (4, 5, 6),
// tetra (3, 4, 5, 6), complexes over them, layer data, work sets and key tables naming
// both kept and removed vertices.
struct VertexCase {
  // Ids handed out while building. Compressing vertices renumbers the corners of these elements
  // but not the elements, so the tests expect the same ids afterwards.
  int edge = 0, triangle = 0, complexId = 0, surfaceComplexId = 0;
};

void BuildSixVertices(Kernel& k, VertexCase& c) {
  // Vertices 3 to 6 span the tetrahedron; 1 and 2 lie apart from it. Vertex 1 stays although
  // nothing uses it, which shows that only deleted vertices go, not isolated ones.
  const double p[6][3] = {{5, 5, 5}, {6, 6, 6}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (const auto& q : p) test::AddVertex(k, q[0], q[1], q[2], kKindSurface);
  test::AddTetra(k, 3, 4, 5, 6);
  ASSERT_EQ(KernelMesh::BuildVertexToTetra(k), 0);
  ASSERT_EQ(KernelMesh::BuildEdgeFaceHashes(k), 0);
  ASSERT_EQ(KernelMesh::NewEdgeFromIds(k, 4, 5, &c.edge), 0);
  ASSERT_EQ(KernelMesh::NewTriangleFromIds(k, 4, 5, 6, &c.triangle), 0);
  const int tetra[4] = {3, 4, 5, 6}, face[3] = {4, 5, 6};
  c.complexId = KernelMesh::NewComplex(k, kComplexTetra, tetra, 4);
  c.surfaceComplexId = KernelMesh::NewSurfaceComplex(k, kSurfaceComplexTriangle, face, 3);
  ASSERT_EQ(KernelMesh::RequestVertexLayerTags(k), 0);
  ASSERT_EQ(KernelMesh::RequestVertexLayerOrigins(k), 0);
  // Both layer arrays are indexed by id - 1, but origins hold vertex ids as values. Origins
  // therefore need two changes in the pass, the position and the value, and tags only the
  // position.
  k.mesh.vertexLayerOrigins[5] = 3;  // vertex 6 grew from vertex 3
  k.mesh.vertexLayerTags[5] = 3;     // a layer number, not a vertex
  k.mesh.vertexLayerOrigins[3] = 2;  // from the removed vertex
  ASSERT_EQ(KernelMesh::CreateWorkSets(k, 6, 6, 6), 0);
  // Adding an edge also enters its ends, so the vertex set becomes 2, 4, 5, 6. The triangle below
  // adds the edges (4, 5) and (5, 6) to (2, 5) and (4, 6), which makes four edges.
  ASSERT_EQ(KernelMesh::AddWorkSetEdgeIds(k, 2, 5), 0);
  ASSERT_EQ(KernelMesh::AddWorkSetEdgeIds(k, 4, 6), 0);
  const int sides[3] = {4, 5, 6};
  ASSERT_EQ(KernelMesh::AddWorkSetTriangle(k, sides), 0);
  ASSERT_EQ(KernelMesh::ResetKeyTables(k), 0);
  // One key names the vertex to be removed and must disappear; the other must survive as (4, 5).
  const int removedKey[2] = {2, 3}, keptKey[2] = {5, 6};
  ASSERT_EQ(KernelMesh::AddEdgeKey(k, removedKey), 0);
  ASSERT_EQ(KernelMesh::AddEdgeKey(k, keptKey), 0);
  ASSERT_GT(KeyTable3::FindOrInsert(k.mesh.triangleKeys, sides), 0);
  KernelMesh::SetVertexElementIndex(k, 6, 66);
  // Deleted last, so the layer data, work sets and key tables still name vertex 2 when the
  // compression starts.
  testing::DeleteVertexSlot(k, 2);
}

TEST(CompressionExamples, VerticesMoveDownAndEveryStoredIdFollows) {
  for (Form form : kForms) {
    SCOPED_TRACE(form == Form::Forced ? "CompressVertices" : "worker with map");
    CompressionKernel ck;
    Kernel& k = *ck;
    VertexCase c;
    BuildSixVertices(k, c);
    // The coordinates of vertex 3, which is expected to slide into slot 2.
    const double moved[3] = {k.mesh.coordinates[6], k.mesh.coordinates[7], k.mesh.coordinates[8]};
    CompressionOutput out;
    if (form == Form::Forced) {
      ASSERT_EQ(KernelMesh::CompressVertices(k), 0);
    } else {
      ASSERT_EQ(KernelMesh::CompressVertexWorker(k, true, &out), 0);
      EXPECT_EQ(out.removed, 1);
      EXPECT_EQ(out.oldCount, 6);
      // Order is kept: every vertex above the hole moves down by one, and vertex 1 stays.
      EXPECT_EQ(MapOf(out), (std::vector<int>{1, 0, 2, 3, 4, 5}));
      FreeCompressionMap(out);
    }
    const MeshStore& m = k.mesh;
    ASSERT_EQ(m.vertexCount, 5);
    EXPECT_EQ(m.deletedVertexCount, 0);
    for (int a = 0; a < 3; ++a) EXPECT_EQ(m.coordinates[3 + a], moved[a]);
    EXPECT_EQ(std::vector<int>(m.tetraVertices, m.tetraVertices + 4), (std::vector<int>{2, 3, 4, 5}));
    // Old edge (4, 5) is now (3, 4) under its old edge id. The second find, with the ends swapped,
    // goes through the surface look-up, which must agree with the hash.
    EXPECT_EQ(KernelMesh::FindEdgeByIds(k, 3, 4), c.edge);
    EXPECT_EQ(KernelMesh::FindEdgeOfSurfaceVertices(k, 4, 3), c.edge);
    EXPECT_EQ(KernelMesh::FindTriangleOfSurfaceVertices(k, 3, 4, 5), c.triangle);

    IntList* list = IntList::Create(8);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(KernelMesh::GetComplexVertices(k, c.complexId, list), 0);
    EXPECT_EQ(ListOf(list), (std::vector<int>{2, 3, 4, 5}));
    // The list is reused without clearing; the expected three values show that the call replaces
    // the earlier four.
    ASSERT_EQ(KernelMesh::GetSurfaceComplexVertices(k, c.surfaceComplexId, list), 0);
    EXPECT_EQ(ListOf(list), (std::vector<int>{3, 4, 5}));
    IntList::Free(list);

    EXPECT_EQ(m.vertexLayerOrigins[4], 2);  // renumbered
    EXPECT_EQ(m.vertexLayerTags[4], 3);     // moved, not renumbered
    EXPECT_EQ(m.vertexLayerOrigins[2], 0);  // its origin is gone
    EXPECT_EQ(k.vectors.vertexTracking.at(4), 66);
    // The vector may be shorter than the vertex count, but an entry past it would pass old data on
    // to a vertex added later.
    EXPECT_LE(k.vectors.vertexTracking.size(), 5u);

    // Work sets and key tables: renumbered, and the keys on vertex 2 dropped.
    for (int v = 1; v <= 5; ++v) EXPECT_EQ(KernelMesh::FindInExclusionTable(k, v) != 0, v >= 3) << "vertex " << v;
    EXPECT_EQ(m.workSets.vertices->count, 3);  // old 4, 5, 6
    EXPECT_EQ(m.workSets.edges->count, 3);     // old (4,6), (4,5), (5,6)
    // (3, 5) is old (4, 6). (1, 4) is what the dropped edge (2, 5) would turn into if the removed
    // vertex were mapped onto its lower neighbour instead of being discarded.
    const int e35[2] = {3, 5}, e14[2] = {1, 4};
    EXPECT_NE(KernelMesh::FindPairInHashTable(k, e35), 0);
    EXPECT_EQ(KernelMesh::FindPairInHashTable(k, e14), 0);
    EXPECT_EQ(m.workSets.triangles->count, 1);
    EXPECT_EQ(m.edgeKeys->count, 1);
    // Old key (5, 6). The count of 1 above shows that (2, 3) was dropped, and this shows that the
    // right one stayed.
    const int k45[2] = {4, 5};
    EXPECT_NE(KeyTable2::Find(m.edgeKeys, k45), 0);
    const int t345[3] = {3, 4, 5};
    EXPECT_NE(KeyTable3::Find(m.triangleKeys, t345), 0);
    EXPECT_TRUE(ck.Logged("  compressed 1 vertices (1 on surface)"));
    EXPECT_MESH_VALID(k);
  }
}

TEST(CompressionExamples, ConditionalVertexCompressionBelowItsLimitsKeepsIds) {
  CompressionKernel ck;
  Kernel& k = *ck;
  VertexCase c;
  BuildSixVertices(k, c);
  CompressionOutput out;
  // One hole among six vertices is too few for the conditional forms, with or without a map. They
  // report success and leave the hole, so callers must not assume dense ids after them.
  ASSERT_EQ(KernelMesh::CompressVerticesWithMap(k, &out), 0);
  EXPECT_EQ(out.removed, 0);
  EXPECT_EQ(out.oldCount, 6);
  EXPECT_EQ(out.map, nullptr);
  ASSERT_EQ(KernelMesh::CompressVerticesIfNeeded(k), 0);
  EXPECT_EQ(k.mesh.vertexCount, 6);
  EXPECT_EQ(KernelMesh::FindEdgeByIds(k, 4, 5), c.edge);
}

TEST(CompressionExamples, DebugModeLogsEachWorkersTitle) {
  CompressionKernel ck;
  Kernel& k = *ck;
  VertexCase c;
  BuildSixVertices(k, c);
  // The tetra and the edge are deleted too, so that each of the three passes below has a hole to
  // work on.
  testing::FreeTetraSlot(k, 1);
  testing::DeleteEdgeSlot(k, c.edge);
  k.params.debug.Set(true);
  // Debug mode writes a log file under this prefix; the temporary directory keeps it out of the
  // working directory.
  k.params.debugPrefix.Set((std::filesystem::temp_directory_path() / "kyt_compression_titles").string());
  ASSERT_EQ(KernelMesh::CompressEdges(k), 0);
  ASSERT_EQ(KernelMesh::CompressTetrahedra(k), 0);
  ASSERT_EQ(KernelMesh::CompressVertices(k), 0);
  EXPECT_TRUE(ck.Logged("COMPRESS EDGE WORKER"));
  EXPECT_TRUE(ck.Logged("COMPRESS TETRA WORKER"));
  EXPECT_TRUE(ck.Logged("COMPRESS VERTEX WORKER"));
  EXPECT_FALSE(ck.Logged("COMPRESS TRIANGLE WORKER"));  // nothing deleted: it did not run
  EXPECT_EQ(k.mesh.vertexCount, 5);
  // The file has to be closed first, since some platforms refuse to remove an open file.
  k.logFile.close();
  std::filesystem::remove(k.params.debugPrefix.value + "_kernel_.log");
}

TEST(CompressionExamples, UnsetDebugParametersFailBeforeAnythingMoves) {
  // A plain kernel is used, so that the debug parameters can be set for the build and then unset
  // for the calls under test.
  Kernel k;
  k.params.debug.Set(false);  // the hash build logs, and the message sink reads them
  k.params.debugDeep.Set(false);
  VertexCase c;
  BuildSixVertices(k, c);
  k.params.debug.Unset();
  k.params.debugDeep.Unset();
  EXPECT_EQ(KernelMesh::CompressVertices(k), -1);
  // No tetrahedron is deleted here, yet the call fails, so the parameters are read before the pass
  // can end early. The code -1 is distinct from -5, which stands for a failed allocation.
  EXPECT_EQ(KernelMesh::CompressTetrahedra(k), -1);
  EXPECT_EQ(k.mesh.vertexCount, 6);
  EXPECT_EQ(k.mesh.deletedVertexCount, 1);
  EXPECT_EQ(KernelMesh::FindEdgeByIds(k, 4, 5), c.edge);
}

// Running out of memory at each allocation in turn. The vertex and tetra workers
// allocate everything before the first move, so a failure leaves the mesh as it was; the
// edge and triangle workers can fail only in the rebuild after the moves, which leaves the
// compacted mesh valid without the structures that could not be rebuilt.
TEST(CompressionExamples, VertexCompressionOutOfMemoryChangesNothing) {
  // The loop has no bound of its own. It ends when failAt exceeds the number of allocations the
  // worker makes, because the call then succeeds and breaks out. The mesh is built anew each
  // round, so no round sees the effects of another.
  for (int failAt = 1;; ++failAt) {
    SCOPED_TRACE(::testing::Message() << "allocation " << failAt);
    CompressionKernel ck;
    Kernel& k = *ck;
    VertexCase c;
    BuildSixVertices(k, c);
    const std::vector<double> coordinates(k.mesh.coordinates, k.mesh.coordinates + 18);
    CompressionOutput out;
    int rc;
    {
      // The scope covers the worker call alone; the builder before it and the copies and checks
      // after it must be able to allocate.
      ScopedAllocFailure failure(failAt);
      rc = KernelMesh::CompressVertexWorker(k, true, &out);
    }
    if (rc == 0) {
      EXPECT_GT(failAt, 5);  // the map and at least one table per key set
      EXPECT_EQ(k.mesh.vertexCount, 5);
      FreeCompressionMap(out);
      break;
    }
    ASSERT_EQ(rc, -5);
    EXPECT_EQ(out.map, nullptr);
    EXPECT_EQ(out.removed, 0);
    EXPECT_EQ(k.mesh.vertexCount, 6);
    EXPECT_EQ(k.mesh.deletedVertexCount, 1);
    EXPECT_EQ(std::vector<double>(k.mesh.coordinates, k.mesh.coordinates + 18), coordinates);
    EXPECT_EQ(KernelMesh::FindEdgeByIds(k, 4, 5), c.edge);
    // Both keys and all four work set vertices are still there, including those naming vertex 2.
    // The new tables must therefore be complete before they replace the old ones.
    EXPECT_EQ(k.mesh.edgeKeys->count, 2);
    EXPECT_EQ(k.mesh.workSets.vertices->count, 4);
    EXPECT_NE(KernelMesh::FindInExclusionTable(k, 2), 0);
    EXPECT_MESH_VALID(k);
  }
}

TEST(CompressionExamples, TetraCompressionOutOfMemoryChangesNothing) {
  CompressionKernel ck;
  Kernel& k = *ck;
  int c = 0;
  BuildFiveTetrahedra(k, &c);
  {
    // Only the first allocation is made to fail here. The holes and the link from tetra 5 to its
    // complex must then be as they were.
    ScopedAllocFailure failure(1);
    EXPECT_EQ(KernelMesh::CompressTetrahedra(k), -5);
  }
  EXPECT_EQ(k.mesh.tetraCount, 5);
  EXPECT_EQ(k.mesh.deletedTetraCount, 2);
  EXPECT_EQ(KernelMesh::GetTetraComplex(k, 5), c);
  EXPECT_MESH_VALID(k);
}

TEST(CompressionExamples, EdgeAndTriangleCompressionOutOfMemoryLeaveAValidMesh) {
  for (bool triangles : {false, true}) {
    for (int failAt = 1;; ++failAt) {
      SCOPED_TRACE(::testing::Message() << (triangles ? "triangles" : "edges") << ", allocation " << failAt);
      CompressionKernel ck;
      Kernel& k = *ck;
      int c = 0;
      if (triangles) {
        BuildFiveTriangles(k, &c, false);  // a grid costs thousands of allocations
      } else {
        BuildFiveEdges(k);
      }
      CompressionOutput out;
      int rc;
      {
        ScopedAllocFailure failure(failAt);
        rc = triangles ? KernelMesh::CompressTriangleWorker(k, true, &out) : KernelMesh::CompressEdgeWorker(k, true, &out);
      }
      // Checked before the result is looked at, so it covers failed and successful passes alike.
      EXPECT_MESH_VALID(k);
      if (rc == 0) {
        FreeCompressionMap(out);
        break;
      }
      ASSERT_EQ(rc, -5);
      // The map is null after any failure, even if elements have already moved. A caller cannot
      // translate ids it held from before and has to look its elements up again.
      EXPECT_EQ(out.map, nullptr);
      if (failAt == 1) {
        EXPECT_EQ(triangles ? k.mesh.triangleCount : k.mesh.edgeCount, 5);  // the map comes first
      } else {
        // From the second allocation on, the moves are done: the last element is found under id 2
        // by its vertices, even though the rebuild stopped partway.
        EXPECT_EQ(triangles ? KernelMesh::FindTriangleOfSurfaceVertices(k, 5, 6, 7) : KernelMesh::FindEdgeByIds(k, 5, 6), 2);
      }
    }
  }
}

// Complex element tables: a threshold-0 compaction runs for a single deleted element, and
// the attached tetra or triangle follows its element's new id.
TEST(CompressionExamples, ComplexTablesCompactForOneDeletedElement) {
  CompressionKernel ck;
  Kernel& k = *ck;
  test::BuildCubeFiveTets(k);
  // Triangles (1, 2, 3), (1, 2, 4) and (1, 2, 5); the third is attached to a complex below.
  for (int i = 0; i < 3; ++i) testing::RawTriangle(k, 1, 2, 3 + i);
  const int* tv = k.mesh.tetraVertices;
  const int face[3] = {1, 2, 3};
  // A thousand entries make one deletion a share of 0.001, which lies between the two thresholds
  // tried below. All of them have the same corners, which the tables accept.
  for (int i = 0; i < 1000; ++i) {
    ASSERT_GT(KernelMesh::NewComplex(k, kComplexTetra, tv, 4), 0);
    ASSERT_GT(KernelMesh::NewSurfaceComplex(k, kSurfaceComplexTriangle, face, 3), 0);
  }
  const int tetra = 4, triangle = 3;
  // The last complex gets the elements, because its id is sure to change when an earlier one is
  // deleted.
  ASSERT_EQ(KernelMesh::SetComplexTetras(k, 1000, &tetra, 1), 0);
  ASSERT_EQ(KernelMesh::SetSurfaceComplexTriangles(k, 1000, &triangle, 1), 0);
  KernelMesh::SetComplexReference(k, 1000, 7);
  KernelMesh::DeleteComplex(k, 10);
  ASSERT_EQ(KernelMesh::DeleteSurfaceComplex(k, 10), 0);

  // 1 of 1000 is below a share of 0.01.
  ASSERT_EQ(KernelMesh::CompactComplexTable(k, 0.01), 0);
  ASSERT_EQ(KernelMesh::CompactSurfaceComplexTable(k, 0.01), 0);
  EXPECT_EQ(k.mesh.volumeComplexes->count, 1000);
  EXPECT_EQ(k.mesh.surfaceComplexes->count, 1000);

  // These calls take no share, and a single deletion is enough for them to close the table.
  ASSERT_EQ(KernelMesh::CompactComplexTetraStorage(k), 0);
  ASSERT_EQ(KernelMesh::CompactSurfaceComplexTriangleStorage(k), 0);
  EXPECT_EQ(k.mesh.volumeComplexes->count, 999);
  EXPECT_EQ(k.mesh.volumeComplexes->deletedCount, 0);
  EXPECT_EQ(k.mesh.surfaceComplexes->count, 999);
  // Complex 1000 becomes 999, not 10, so the table closes up in order instead of moving its last
  // entry into the hole.
  EXPECT_EQ(KernelMesh::GetTetraComplex(k, tetra), 999);
  EXPECT_EQ(KernelMesh::GetFirstTetraOfComplex(k, 999), tetra);
  EXPECT_EQ(KernelMesh::GetComplexReference(k, 999), 7);
  EXPECT_EQ(KernelMesh::GetTriangleSurfaceComplex(k, triangle), 999);
  EXPECT_EQ(KernelMesh::GetFirstTriangleOfSurfaceComplex(k, 999), triangle);
  EXPECT_TRUE(ck.Logged("  compressed 1 complex"));
  EXPECT_TRUE(ck.Logged("  compressed 1 surface_complex"));
  EXPECT_MESH_VALID(k);

  // A kernel in which no complex was made: compaction has nothing to do and must report success.
  Kernel empty;
  EXPECT_EQ(KernelMesh::CompactComplexes(empty), 0);
  EXPECT_EQ(KernelMesh::CompactSurfaceComplexes(empty), 0);
}

}  // namespace
}  // namespace kyt::kernel
