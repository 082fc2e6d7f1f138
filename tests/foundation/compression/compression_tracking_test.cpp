// What compression must carry besides the mesh arrays: the caller's element handles of
// tetrahedra, and the vertex ids of edges, triangles and split vertices when only
// non-surface vertices move.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "bridge/bridge.hpp"
#include "compression_fixture.hpp"
#include "foundation/compression/compression_ops.hpp"
#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/entity_creation.hpp"
#include "foundation/connectivity/owner_lists.hpp"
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
