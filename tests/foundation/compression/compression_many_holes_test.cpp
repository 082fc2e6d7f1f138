// Every compaction in turn on a perturbed lattice with holes of every kind and every
// derived structure built: after each, the validator is green, every edge and triangle
// is found by its vertices under its new id, and the work sets and key tables hold
// exactly the renumbered keys of kept vertices.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <set>
#include <vector>

#include "compression_fixture.hpp"
#include "foundation/compression/compression_ops.hpp"
#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/entity_creation.hpp"
#include "foundation/connectivity/mesh_grids.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/connectivity/tetra_links.hpp"
#include "foundation/connectivity/tetra_neighbours.hpp"
#include "foundation/connectivity/work_sets.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/mesh_validator.hpp"

namespace kyt::kernel {
namespace {

using testing::EntitySnapshot;

constexpr int kLattice = 6;

// The lattice without its lowest layer of cubes and without every fifth tetra above it;
// the vertices no live tetra holds (the whole bottom face among them) removed; the
// faces and edges of the live tetrahedra stored with duplicates, which the hash build
// merges into holes; a third of the triangles and the free explicit edges removed.
void BuildHoledMesh(Kernel& k) {
  test::BuildLatticeMesh(k, kLattice, 0.2);
  testing::FitBox(k);
  MeshStore& m = k.mesh;
  const int bottom = 6 * kLattice * kLattice;
  for (int t = 1; t <= m.tetraCount; ++t) {
    if (t <= bottom || t % 5 == 0) testing::FreeTetraSlot(k, t);
  }
  std::vector<char> used(m.vertexCount + 1, 0);
  for (int t = 1; t <= m.tetraCount; ++t) {
    const int* tv = m.tetraVertices + 4 * (t - 1);
    if (tv[0] == 0) continue;
    for (int i = 0; i < 4; ++i) used[tv[i]] = 1;
  }
  for (int v = 1; v <= m.vertexCount; ++v) {
    if (!used[v]) testing::DeleteVertexSlot(k, v);
  }
  for (int t = 1; t <= m.tetraCount; ++t) {
    const int* tv = m.tetraVertices + 4 * (t - 1);
    if (tv[0] == 0) continue;
    for (int f = 1; f <= 4; ++f) {
      testing::RawTriangle(k, tv[kFaceTableB[f][0] - 1], tv[kFaceTableB[f][1] - 1], tv[kFaceTableB[f][2] - 1]);
    }
    for (int e = 1; e <= 6; ++e) testing::RawEdge(k, tv[kEdgeTable[e][0] - 1], tv[kEdgeTable[e][1] - 1]);
  }
  ASSERT_EQ(KernelMesh::BuildEdgeFaceHashes(k), 0);
  ASSERT_EQ(KernelMesh::BuildVertexEdgeLists(k), 0);
  ASSERT_EQ(KernelMesh::BuildEdgeTriangleLists(k), 0);
  ASSERT_EQ(KernelMesh::BuildTetraNeighbours(k), 0);
  ASSERT_EQ(KernelMesh::BuildVertexToTetra(k), 0);
  ASSERT_EQ(KernelMesh::BuildVertexTetraCounts(k), 0);
  ASSERT_EQ(KernelMesh::RequestTetraFaceCache(k), 0);
  ASSERT_EQ(KernelMesh::ResetTetraQualityCache(k), 0);
  ASSERT_EQ(KernelMesh::RequestEdgeSplitTables(k), 0);
  ASSERT_EQ(KernelMesh::CreateSurfaceGrid(k), 0);

  for (int t = 3; t <= m.triangleCount; t += 3) {
    if (!KernelMesh::IsTriangleDeleted(k, t)) {
      ASSERT_EQ(KernelMesh::RemoveTriangle(k, t), 0);
    }
  }
  std::set<std::pair<int, int>> sides;
  for (int t = 1; t <= m.triangleCount; ++t) {
    if (KernelMesh::IsTriangleDeleted(k, t)) continue;
    const int* tv = m.triangleVertices + 3 * (t - 1);
    for (int s = 0; s < 3; ++s) sides.insert(std::minmax(tv[s], tv[(s + 1) % 3]));
  }
  for (int e = 1; e <= m.edgeCount; e += 2) {
    if (KernelMesh::IsEdgeDeleted(k, e)) continue;
    const int* ev = m.edgeVertices + 2 * (e - 1);
    if (!sides.count(std::minmax(ev[0], ev[1]))) {
      ASSERT_EQ(KernelMesh::RemoveEdge(k, e), 0);
    }
  }
  // Split records naming volume vertices that are going to move.
  for (int e = 1; e <= m.edgeCount; e += 7) {
    if (!KernelMesh::IsEdgeDeleted(k, e)) {
      ASSERT_EQ(KernelMesh::RecordEdgeSplit(k, e, m.edgeVertices[2 * (e - 1)]), 0);
    }
  }

  // Work sets and key tables over live and removed vertices alike.
  ASSERT_EQ(KernelMesh::CreateWorkSets(k, 50, 50, 50), 0);
  ASSERT_EQ(KernelMesh::ResetKeyTables(k), 0);
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> vertex(1, m.vertexCount);
  for (int i = 0; i < 200; ++i) {
    const int a = vertex(rng), b = vertex(rng), c = vertex(rng);
    if (a == b || b == c || a == c) continue;
    const int pair[2] = {a, b}, triple[3] = {a, b, c};
    ASSERT_EQ(i % 2 ? KernelMesh::AddWorkSetEdge(k, pair) : KernelMesh::AddWorkSetTriangle(k, triple), 0);
    ASSERT_EQ(KernelMesh::AddEdgeKey(k, pair), 0);
    ASSERT_GT(KeyTable3::FindOrInsert(m.triangleKeys, triple), 0);
  }
  ASSERT_GT(m.deletedVertexCount, 0);
  ASSERT_GT(m.deletedEdgeCount, 0);
  ASSERT_GT(m.deletedTriangleCount, 0);
  ASSERT_GT(m.deletedTetraCount, 0);
}

// Each snapshot entity is found by its (renumbered) vertices under its new id.
void ExpectFound(const Kernel& k, const EntitySnapshot& s, const int* entityMap, const int* vertexMap, bool triangles) {
  for (std::size_t i = 0; i < s.ids.size(); ++i) {
    std::array<int, 3> v = s.vertices[i];
    if (vertexMap != nullptr) {
      for (int j = 0; j < (triangles ? 3 : 2); ++j) v[j] = vertexMap[v[j]];
    }
    const int expected = entityMap != nullptr ? entityMap[s.ids[i]] : s.ids[i];
    const int found = triangles ? KernelMesh::FindTriangle(k, v.data()) : KernelMesh::FindEdge(k, v.data());
    EXPECT_EQ(found, expected) << (triangles ? "triangle " : "edge ") << s.ids[i];
  }
}

// The keys of a table as sorted tuples (each key sorted too: the tables ignore order).
template <class Table>
std::set<std::vector<int>> Keys(const Table* t) {
  std::set<std::vector<int>> keys;
  if (t == nullptr) return keys;
  for (int e = 1; e <= t->count; ++e) {
    std::vector<int> key(t->keys + e * Table::kWidth, t->keys + (e + 1) * Table::kWidth);
    std::sort(key.begin(), key.end());
    keys.insert(key);
  }
  return keys;
}

// The keys whose vertices are all kept, renumbered.
std::set<std::vector<int>> Renumbered(const std::set<std::vector<int>>& keys, const int* map) {
  std::set<std::vector<int>> out;
  for (std::vector<int> key : keys) {
    bool kept = true;
    for (int& v : key) {
      v = map[v];
      kept = kept && v != 0;
    }
    std::sort(key.begin(), key.end());
    if (kept) out.insert(key);
  }
  return out;
}

TEST(CompressionManyHoles, EveryCompactionKeepsTheMeshValidAndFindable) {
  testing::CompressionKernel ck;
  Kernel& k = *ck;
  BuildHoledMesh(k);
  EXPECT_MESH_VALID(k);
  MeshStore& m = k.mesh;

  {
    SCOPED_TRACE("tetrahedra");
    std::vector<std::array<int, 4>> live;
    for (int t = 1; t <= m.tetraCount; ++t) {
      const int* tv = m.tetraVertices + 4 * (t - 1);
      if (tv[0] != 0) live.push_back({tv[0], tv[1], tv[2], tv[3]});
    }
    CompressionOutput out;
    ASSERT_EQ(KernelMesh::CompressTetraWorker(k, true, &out), 0);
    ASSERT_EQ(m.tetraCount, static_cast<int>(live.size()));
    for (int t = 1; t <= m.tetraCount; ++t) {
      const int* tv = m.tetraVertices + 4 * (t - 1);
      EXPECT_EQ((std::array<int, 4>{tv[0], tv[1], tv[2], tv[3]}), live[t - 1]);
    }
    FreeCompressionMap(out);
    EXPECT_MESH_VALID(k);
  }
  for (bool triangles : {true, false}) {
    SCOPED_TRACE(triangles ? "triangles" : "edges");
    const EntitySnapshot before = triangles ? testing::SnapshotTriangles(k) : testing::SnapshotEdges(k);
    CompressionOutput out;
    ASSERT_EQ(triangles ? KernelMesh::CompressTriangleWorker(k, true, &out) : KernelMesh::CompressEdgeWorker(k, true, &out), 0);
    ASSERT_GT(out.removed, 0);
    EXPECT_EQ(triangles ? m.triangleCount : m.edgeCount, static_cast<int>(before.ids.size()));
    ExpectFound(k, before, out.map, nullptr, triangles);
    FreeCompressionMap(out);
    EXPECT_MESH_VALID(k);
  }
  {
    SCOPED_TRACE("vertices");
    const EntitySnapshot edges = testing::SnapshotEdges(k), triangles = testing::SnapshotTriangles(k);
    std::vector<int> splits(m.edgeSplitVertex, m.edgeSplitVertex + m.edgeCount);
    const auto setVertices = Keys(m.workSets.vertices), setEdges = Keys(m.workSets.edges);
    const auto setTriangles = Keys(m.workSets.triangles), edgeKeys = Keys(m.edgeKeys);
    const auto triangleKeys = Keys(m.triangleKeys);
    const int removed = m.deletedVertexCount;

    CompressionOutput out;
    ASSERT_EQ(KernelMesh::CompressVertexWorker(k, true, &out), 0);
    ASSERT_EQ(out.removed, removed);
    ASSERT_NE(out.map, nullptr);
    EXPECT_EQ(m.vertexCount, out.oldCount - removed);
    ExpectFound(k, edges, nullptr, out.map, false);
    ExpectFound(k, triangles, nullptr, out.map, true);
    for (int e = 1; e <= m.edgeCount; ++e) {
      EXPECT_EQ(m.edgeSplitVertex[e - 1], splits[e - 1] ? out.map[splits[e - 1]] : 0) << "edge " << e;
    }
    EXPECT_EQ(Keys(m.workSets.vertices), Renumbered(setVertices, out.map));
    EXPECT_EQ(Keys(m.workSets.edges), Renumbered(setEdges, out.map));
    EXPECT_EQ(Keys(m.workSets.triangles), Renumbered(setTriangles, out.map));
    EXPECT_EQ(Keys(m.edgeKeys), Renumbered(edgeKeys, out.map));
    EXPECT_EQ(Keys(m.triangleKeys), Renumbered(triangleKeys, out.map));
    EXPECT_LT(Keys(m.edgeKeys).size(), edgeKeys.size());  // some keys did name removed vertices
    for (const auto& key : Keys(m.workSets.edges)) EXPECT_NE(KernelMesh::FindPairInHashTable(k, key.data()), 0);
    FreeCompressionMap(out);
    EXPECT_MESH_VALID(k);
  }
}

}  // namespace
}  // namespace kyt::kernel
