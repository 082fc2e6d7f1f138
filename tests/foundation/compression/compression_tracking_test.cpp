// What compression must carry besides the mesh arrays: the caller's element handles of
// tetrahedra, and the vertex ids of edges, triangles and split vertices when only
// non-surface vertices move.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "bridge/bridge.hpp"
#include "compression_fixture.hpp"
#include "foundation/compression/compression_ops.hpp"
#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/entity_creation.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/connectivity/tetra_neighbours.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/mesh_validator.hpp"

namespace kyt::kernel {
namespace {

TEST(CompressionTracking, ElementHandlesOfTetrahedraSurviveCompression) {
  Bridge b;
  b.params.debug.Set(false);
  b.params.debugDeep.Set(false);
  test::BuildLatticeMesh(b, 3);
  for (int i = 0; i < 3; ++i) testing::RawEdge(b, 1, 2 + i);
  testing::RawTriangle(b, 1, 2, 3);
  const int before = b.mesh.edgeCount + b.mesh.triangleCount;
  const int oldCount = b.mesh.tetraCount;
  std::vector<int> handles(oldCount + 1, 0);
  // Handles given in reverse order, so that no handle equals its tetra's position.
  for (int t = oldCount; t >= 1; --t) handles[t] = b.GetElementHandle(before + t);
  for (int t = 1; t <= oldCount; t += 3) testing::FreeTetraSlot(b, t);
  b.vectors.tetraElementIndices.assign(oldCount, 0);
  for (int t = 1; t <= oldCount; ++t) b.vectors.tetraElementIndices[t - 1] = 1000 + t;

  ASSERT_EQ(KernelMesh::CompressTetrahedra(b), 0);
  const int given = b.handleCounter;
  int n = 0;
  for (int t = 1; t <= oldCount; ++t) {
    if ((t - 1) % 3 == 0) continue;
    ++n;
    EXPECT_EQ(b.GetElementHandle(before + n), handles[t]) << "old tetra " << t;
    EXPECT_EQ(b.vectors.tetraElementIndices.at(n - 1), 1000 + t);
  }
  EXPECT_EQ(n, b.mesh.tetraCount);
  EXPECT_EQ(b.handleCounter, given);  // no survivor needed a new handle
  EXPECT_EQ(b.vectors.tetraElementIndices.size(), static_cast<std::size_t>(n));

  // A tetrahedron made later in a freed slot gets a handle of its own.
  const int fresh = KernelMesh::NewTetra(b);
  ASSERT_EQ(fresh, n + 1);
  std::copy_n(b.mesh.tetraVertices, 4, b.mesh.tetraVertices + 4 * n);
  EXPECT_EQ(b.GetElementHandle(before + fresh), given + 1);
  EXPECT_MESH_VALID(b);
}

// Holes only after a kept prefix, alone and in a row, and at the very end: the prefix keeps
// its slots, every later tetrahedron moves down with its vertices, mark, cached volume and
// neighbour row (ids renumbered, 0 for one that went), and an element-index vector shorter
// than the count reads 0 past its end and does not grow.
TEST(CompressionTracking, LateHolesMoveEveryArrayAndRenumberTheNeighbours) {
  Bridge b;
  b.params.debug.Set(false);
  b.params.debugDeep.Set(false);
  test::BuildLatticeMesh(b, 3);
  MeshStore& m = b.mesh;
  ASSERT_EQ(KernelMesh::BuildTetraNeighbours(b), 0);
  ASSERT_EQ(KernelMesh::RequestTetraMarks(b), 0);
  ASSERT_EQ(KernelMesh::ResetTetraVolumeCache(b), 0);
  const int oldCount = m.tetraCount;
  ASSERT_GT(oldCount, 40);
  std::vector<std::array<int, 4>> vertices(oldCount + 1), neighbours(oldCount + 1);
  for (int t = 1; t <= oldCount; ++t) {
    std::copy_n(m.tetraVertices + 4 * (t - 1), 4, vertices[t].begin());
    std::copy_n(m.tetraNeighbours + 4 * (t - 1), 4, neighbours[t].begin());
    m.tetraMarks[t] = 500 + t;
    m.tetraVolumes[t - 1] = 0.5 * t;
  }
  const int shortSize = oldCount - 10;
  b.vectors.tetraElementIndices.assign(shortSize, 0);
  for (int t = 1; t <= shortSize; ++t) b.vectors.tetraElementIndices[t - 1] = 1000 + t;
  const std::vector<int> holes = {20, 21, 22, 27, 35, oldCount - 5, oldCount};
  for (int t : holes) testing::FreeTetraSlot(b, t);
  std::vector<int> map(oldCount + 1, 0);
  for (int t = 1, n = 0; t <= oldCount; ++t) {
    if (std::find(holes.begin(), holes.end(), t) == holes.end()) map[t] = ++n;
  }

  ASSERT_EQ(KernelMesh::CompressTetrahedra(b), 0);
  ASSERT_EQ(m.tetraCount, oldCount - static_cast<int>(holes.size()));
  for (int t = 1; t <= oldCount; ++t) {
    const int n = map[t];
    if (n == 0) continue;
    SCOPED_TRACE("old tetra " + std::to_string(t));
    EXPECT_TRUE(std::equal(vertices[t].begin(), vertices[t].end(), m.tetraVertices + 4 * (n - 1)));
    for (int f = 0; f < 4; ++f) {
      const int old = neighbours[t][f];
      EXPECT_EQ(m.tetraNeighbours[4 * (n - 1) + f], old > 0 ? map[old] : old);
    }
    EXPECT_EQ(m.tetraMarks[n], 500 + t);
    EXPECT_EQ(m.tetraVolumes[n - 1], 0.5 * t);
    if (n <= shortSize) {
      EXPECT_EQ(b.vectors.tetraElementIndices[n - 1], t <= shortSize ? 1000 + t : 0);
    }
  }
  EXPECT_EQ(b.vectors.tetraElementIndices.size(), static_cast<std::size_t>(shortSize));
}

// Surface vertices 1..4 come first, so that removing volume vertices 5 and 8 moves only
// non-surface vertices, as when recovery compresses vertices after adding Steiner points.
TEST(CompressionTracking, EdgesTrianglesAndSplitsFollowMovedVolumeVertices) {
  testing::CompressionKernel ck;
  Kernel& k = *ck;
  for (int i = 0; i < 4; ++i) test::AddVertex(k, i, 0, 0, kKindSurface);
  for (int i = 0; i < 8; ++i) test::AddVertex(k, i, 1 + i % 3, 1, i % 2 ? kKindFreePoint : kKindVolume);
  ASSERT_EQ(KernelMesh::BuildEdgeFaceHashes(k), 0);
  ASSERT_EQ(KernelMesh::BuildVertexEdgeLists(k), 0);
  ASSERT_EQ(KernelMesh::BuildEdgeTriangleLists(k), 0);
  ASSERT_EQ(KernelMesh::RequestEdgeSplitTables(k), 0);
  int surface = 0, mixed = 0, inner = 0, split = 0, triangle = 0;
  ASSERT_EQ(KernelMesh::NewEdgeFromIds(k, 1, 2, &surface), 0);
  ASSERT_EQ(KernelMesh::NewEdgeFromIds(k, 1, 10, &mixed), 0);
  ASSERT_EQ(KernelMesh::NewEdgeFromIds(k, 6, 7, &inner), 0);
  ASSERT_EQ(KernelMesh::NewEdgeFromIds(k, 9, 12, &split), 0);
  ASSERT_EQ(KernelMesh::RecordEdgeSplit(k, split, 11), 0);
  ASSERT_EQ(KernelMesh::NewTriangleFromIds(k, 6, 7, 9, &triangle), 0);
  testing::DeleteVertexSlot(k, 5);
  testing::DeleteVertexSlot(k, 8);

  CompressionOutput out;
  ASSERT_EQ(KernelMesh::CompressVertexWorker(k, true, &out), 0);
  ASSERT_EQ(out.removed, 2);
  EXPECT_EQ(std::vector<int>(out.map + 1, out.map + 13), (std::vector<int>{1, 2, 3, 4, 0, 5, 6, 0, 7, 8, 9, 10}));
  FreeCompressionMap(out);

  struct Case { int edge, a, b; };
  const Case cases[] = {{surface, 1, 2}, {mixed, 1, 8}, {inner, 5, 6}, {split, 7, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "edge " << c.edge);
    EXPECT_EQ(KernelMesh::FindEdgeByIds(k, c.a, c.b), c.edge);
  }
  EXPECT_EQ(KernelMesh::GetEdgeSplitVertex(k, split), 9);
  const int key[3] = {7, 5, 6};
  EXPECT_EQ(KernelMesh::FindTriangle(k, key), triangle);
  EXPECT_EQ(KernelMesh::FindEdgeByIds(k, 7, 5), KernelMesh::FindEdgeByIds(k, 5, 7));
  EXPECT_NE(KernelMesh::FindEdgeByIds(k, 6, 7), 0);  // the triangle's implicit side (7, 9)
  EXPECT_TRUE(ck.Logged("  compressed 2 vertices (0 on surface)"));
  EXPECT_MESH_VALID(k);
}

}  // namespace
}  // namespace kyt::kernel
