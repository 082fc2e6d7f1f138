// The limits of the conditional compressions, at and just past each of them, and the
// vertex grid that blocks vertex compression even when forced.
#include <gtest/gtest.h>

#include "compression_fixture.hpp"
#include "foundation/compression/compression_ops.hpp"
#include "foundation/connectivity/mesh_grids.hpp"
#include "foundation/connectivity/tetra_links.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/mesh_validator.hpp"

namespace kyt::kernel {
namespace {

// The expected outcome is written out for each case instead of being computed from the limits, so
// a changed limit in the kernel shows up as a failure here.
struct LimitCase {
  int count;
  int deleted;
  bool runs;
};

// `count` slots of which the first `deleted` are holes, filled straight into the arrays
// (no derived structure exists, none is needed by the workers).
void FillTetrahedra(Kernel& k, const LimitCase& c) {
  // The corners are (0,0,0), (1,0,0), (0,1,0) and (1,1,1), which span a real volume; every live
  // slot below reuses these four vertices.
  for (int i = 0; i < 4; ++i) test::AddVertex(k, i & 1, (i >> 1) & 1, i == 3, kKindVolume);
  ASSERT_EQ(KernelMesh::ReserveTetrahedra(k, c.count), 0);
  MeshStore& m = k.mesh;
  m.tetraCount = c.count;
  for (int t = 0; t < c.count; ++t) {
    // A zero first vertex is what marks a slot as free. With deleted = 2, slots 1 and 2 become 0 0
    // 0 0 and slot 3 onwards holds 1 2 3 4.
    for (int i = 0; i < 4; ++i) m.tetraVertices[4 * t + i] = t < c.deleted ? 0 : i + 1;
  }
  // Writing zeros directly bypasses FreeTetraSlot, so the hole counter has to be set by hand to
  // agree with the slots.
  m.deletedTetraCount = c.deleted;
}

void FillVertices(Kernel& k, const LimitCase& c) {
  ASSERT_EQ(KernelMesh::ReserveVertices(k, c.count), 0);
  for (int v = 1; v <= c.count; ++v) test::AddVertex(k, v, 0, 0, kKindVolume);
  for (int v = 1; v <= c.deleted; ++v) testing::DeleteVertexSlot(k, v);
}

void FillEdges(Kernel& k, const LimitCase& c) {
  for (int i = 0; i < 2; ++i) test::AddVertex(k, i, 0, 0, kKindSurface);
  ASSERT_EQ(KernelMesh::ReserveEdges(k, c.count), 0);
  // All edges share the pair (1, 2). They stay separate slots because no hash build runs here to
  // merge duplicates.
  for (int e = 1; e <= c.count; ++e) testing::RawEdge(k, 1, 2);
  for (int e = 1; e <= c.deleted; ++e) testing::DeleteEdgeSlot(k, e);
}

void FillTriangles(Kernel& k, const LimitCase& c) {
  for (int i = 0; i < 3; ++i) test::AddVertex(k, i, i == 2, 0, kKindSurface);
  ASSERT_EQ(KernelMesh::ReserveFaces(k, c.count), 0);
  for (int t = 1; t <= c.count; ++t) testing::RawTriangle(k, 1, 2, 3);
  for (int t = 1; t <= c.deleted; ++t) testing::DeleteTriangleSlot(k, t);
}

// Runs the conditional form with a map and checks the outcome against the case.
template <class Fill, class Compress>
void CheckLimit(const LimitCase& c, Fill fill, Compress compress, int MeshStore::*count) {
  SCOPED_TRACE(::testing::Message() << c.deleted << " holes among " << c.count);
  testing::CompressionKernel ck;
  Kernel& k = *ck;
  fill(k, c);
  CompressionOutput out;
  ASSERT_EQ(compress(k, &out), 0);
  EXPECT_EQ(out.oldCount, c.count);
  // The member pointer picks the counter of the entity under test, so one check serves all four
  // kinds.
  EXPECT_EQ(k.mesh.*count, c.runs ? c.count - c.deleted : c.count);
  EXPECT_EQ(out.removed, c.runs ? c.deleted : 0);
  // A declined compression still returns 0 and reports the old count; the null map is how a caller
  // sees that no id changed.
  EXPECT_EQ(out.map != nullptr, c.runs);
  if (c.runs) {
    int mapped = 0;
    // The map is indexed by old id from 1, and 0 means the entity was removed.
    for (int i = 1; i <= c.count; ++i) mapped += out.map[i] != 0 ? 1 : 0;
    EXPECT_EQ(mapped, c.count - c.deleted);
  }
  FreeCompressionMap(out);
}

// Both limits are strict and both must be passed. A twenty-fifth of 600000 is 24000, so there the
// fixed 25000 decides; for 1000000 it is 40000, so 25001 holes are too few and 40001 suffice.
TEST(CompressionThresholds, TetrahedraNeedMoreThan25000HolesAndATwentyFifth) {
  const LimitCase cases[] = {
      {600000, 25000, false}, {600000, 25001, true}, {1000000, 25001, false},
      {1000000, 40000, false}, {1000000, 40001, true}};
  for (const LimitCase& c : cases) {
    CheckLimit(c, FillTetrahedra, KernelMesh::CompressTetrahedraWithMap, &MeshStore::tetraCount);
  }
  // The form without outputs applies the same limits.
  for (const LimitCase& c : {cases[0], cases[1]}) {
    testing::CompressionKernel ck;
    FillTetrahedra(*ck, c);
    ASSERT_EQ(KernelMesh::CompressTetrahedraIfNeeded(*ck), 0);
    EXPECT_EQ((*ck).mesh.tetraCount, c.runs ? c.count - c.deleted : c.count);
  }
}

// A twenty-fifth of 200000 is 8000, leaving 10000 as the deciding limit; of 300000 it is 12000,
// which then decides.
TEST(CompressionThresholds, VerticesNeedMoreThan10000HolesAndATwentyFifth) {
  const LimitCase cases[] = {{100000, 10000, false}, {200000, 10001, true}, {300000, 10001, false},
                             {300000, 12000, false}, {300000, 12001, true}};
  for (const LimitCase& c : cases) {
    CheckLimit(c, FillVertices, KernelMesh::CompressVerticesWithMap, &MeshStore::vertexCount);
  }
  for (const LimitCase& c : {cases[0], cases[1]}) {
    testing::CompressionKernel ck;
    FillVertices(*ck, c);
    ASSERT_EQ(KernelMesh::CompressVerticesIfNeeded(*ck), 0);
    EXPECT_EQ((*ck).mesh.vertexCount, c.runs ? c.count - c.deleted : c.count);
  }
}

// A fifth of 50005 is exactly 10001, so that many holes pass the fixed limit but not the share,
// and one more hole tips it.
TEST(CompressionThresholds, EdgesAndTrianglesNeedMoreThan10000HolesAndAFifth) {
  const LimitCase cases[] = {{40000, 10000, false}, {50000, 10001, true}, {50005, 10001, false},
                             {50005, 10002, true}};
  for (const LimitCase& c : cases) {
    CheckLimit(c, FillEdges, KernelMesh::CompressEdgesWithMap, &MeshStore::edgeCount);
    CheckLimit(c, FillTriangles, KernelMesh::CompressTrianglesWithMap, &MeshStore::triangleCount);
  }
}

TEST(CompressionThresholds, VertexGridBlocksVertexCompressionEvenWhenForced) {
  testing::CompressionKernel ck;
  Kernel& k = *ck;
  test::BuildLatticeMesh(k, 2);
  const int isolated = test::AddVertex(k, 0.5, 0.5, 0.5, kKindVolume);
  // This later vertex keeps the hole away from the end of the array, so a compression has to move
  // a vertex and not merely shorten the count.
  test::AddVertex(k, 0.25, 0.5, 0.5, kKindVolume);
  testing::DeleteVertexSlot(k, isolated);
  testing::FitBox(k);
  ASSERT_EQ(KernelMesh::BuildVertexToTetra(k), 0);
  ASSERT_EQ(KernelMesh::CreateVertexGrid(k), 0);
  const int count = k.mesh.vertexCount;

  // Being blocked is not an error: the call returns 0 and the hole stays counted for a later
  // compression.
  ASSERT_EQ(KernelMesh::CompressVertices(k), 0);
  EXPECT_EQ(k.mesh.vertexCount, count);
  EXPECT_EQ(k.mesh.deletedVertexCount, 1);
  CompressionOutput out;
  ASSERT_EQ(KernelMesh::CompressVertexWorker(k, true, &out), 0);
  EXPECT_EQ(out.removed, 0);
  EXPECT_EQ(out.oldCount, count);
  EXPECT_EQ(out.map, nullptr);
  EXPECT_MESH_VALID(k);

  // Once the grid is gone the same call goes through, and the last vertex moves from id count to
  // count - 1.
  KernelMesh::FreeVertexGrid(k);
  ASSERT_EQ(KernelMesh::CompressVertices(k), 0);
  EXPECT_EQ(k.mesh.vertexCount, count - 1);
  EXPECT_MESH_VALID(k);
}

}  // namespace
}  // namespace kyt::kernel
