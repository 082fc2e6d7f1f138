// Long random sequences of creations and removals keep every derived structure exact.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "foundation/mesh/mesh_access.hpp"
#include "connectivity_fixture.hpp"
#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/entity_creation.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/connectivity/tetra_links.hpp"
#include "foundation/geometry/orientation.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "support/mesh_validator.hpp"

namespace kyt::kernel {
namespace {

using testing::AddVertex;
using testing::LoggedKernel;

// Beyond the shared validator: every live triangle's sides are stored, and every live
// implicit edge between surface vertices is the side of a live triangle (removal drops
// the unused ones; sides off the surface are not looked up, so they stay).
void ExpectSidesConsistent(const Kernel& k) {
  const MeshStore& m = k.mesh;
  // Indexed by edge id, which starts at 1, so slot 0 stays unused and the array needs one extra
  // element.
  std::vector<int> uses(static_cast<std::size_t>(m.edgeCount) + 1, 0);
  for (int t = 1; t <= m.triangleCount; ++t) {
    if (KernelMesh::IsTriangleDeleted(k, t)) continue;
    const int* tv = TriangleVertices(m, t);
    for (int s = 0; s < 3; ++s) {
      // The modulo closes the loop: s = 2 pairs tv[2] with tv[0].
      const int e = KernelMesh::FindEdgeByIds(k, tv[s], tv[(s + 1) % 3]);
      ASSERT_NE(e, 0) << "triangle " << t << " side " << s;
      ++uses[e];
    }
  }
  for (int e = 1; e <= m.edgeCount; ++e) {
    // Explicit edges may exist without a triangle, so only implicit ones are held to the use
    // count.
    if (KernelMesh::IsEdgeDeleted(k, e) || !(m.edgeFlags[e - 1] & kEdgeImplicit)) continue;
    const int* ev = EdgeVertices(m, e);
    if (KernelMesh::VertexKind(k, ev[0]) != kKindSurface || KernelMesh::VertexKind(k, ev[1]) != kKindSurface) continue;
    EXPECT_GT(uses[e], 0) << "implicit edge " << e << " serves no triangle";
  }
}

// Draws ids from 1 to count until one is live, giving up after 20 tries. A result of 0 therefore
// means either an empty table or 20 draws that all hit deleted ids, not that nothing is live;
// callers skip the step.
int RandomLive(std::mt19937& rng, int count, bool (*deleted)(const Kernel&, int), const Kernel& k) {
  if (count == 0) return 0;
  for (int tries = 0; tries < 20; ++tries) {
    const int id = std::uniform_int_distribution<int>(1, count)(rng);
    if (!deleted(k, id)) return id;
  }
  return 0;
}

TEST(RandomSequences, CreationAndRemovalKeepTablesExact) {
  for (unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    LoggedKernel lk;
    Kernel& k = *lk;
    std::mt19937 rng(seed);
    const int nv = 14;  // few vertices: sides are shared often
    for (int i = 0; i < nv; ++i) AddVertex(k, i % 4, (i / 4) % 4, i / 16);
    AddVertex(k, 9, 9, 9, kKindVolume);  // a non-surface vertex: its edges stay off the lists
    ASSERT_EQ(KernelMesh::BuildEdgeFaceHashes(k), 0);
    ASSERT_EQ(KernelMesh::BuildVertexEdgeLists(k), 0);
    ASSERT_EQ(KernelMesh::RequestTetraFaceCache(k), 0);
    // The upper bound nv + 1 = 15 includes the volume vertex. The ten op values weight the steps:
    // 0-3 create a triangle, 4-6 remove one, 7 creates an edge, 8 removes one and 9 rebuilds the
    // tables.
    std::uniform_int_distribution<int> vertex(1, nv + 1), op(0, 9);

    for (int step = 1; step <= 3000; ++step) {
      const int choice = op(rng);
      if (choice <= 3) {
        const int a = vertex(rng), b = vertex(rng), c = vertex(rng);
        const int triple[3] = {a, b, c};
        if (a == b || b == c || a == c || KernelMesh::FindTriangle(k, triple) != 0) continue;
        int t = 0;
        ASSERT_EQ(KernelMesh::NewTriangle(k, triple, &t), 0);
        // The lists can only be built once an edge exists, and the first triangle guarantees that.
        // Until then the removal branch does nothing, because RemoveTriangle refuses to work
        // without them.
        if (!KernelMesh::HasEdgeTriangleLists(k)) {
          ASSERT_EQ(KernelMesh::BuildEdgeTriangleLists(k), 0);
        }
      } else if (choice <= 6) {
        const int t = RandomLive(rng, k.mesh.triangleCount, KernelMesh::IsTriangleDeleted, k);
        if (t != 0 && KernelMesh::HasEdgeTriangleLists(k)) {
          ASSERT_EQ(KernelMesh::RemoveTriangle(k, t), 0);
        }
      } else if (choice == 7) {
        const int a = vertex(rng), b = vertex(rng);
        if (a == b || KernelMesh::FindEdgeByIds(k, a, b) != 0) continue;
        int e = 0;
        ASSERT_EQ(KernelMesh::NewEdgeFromIds(k, a, b, &e), 0);
      } else if (choice == 8) {
        const int e = RandomLive(rng, k.mesh.edgeCount, KernelMesh::IsEdgeDeleted, k);
        // Removing an edge that a live triangle uses would break the stored-sides check. The flag
        // alone would miss an edge created explicitly before its triangle, since that keeps flags
        // 0; the list count covers such an edge.
        if (e != 0 && KernelMesh::CountEdgeTriangles(k, e) == 0 && !(k.mesh.edgeFlags[e - 1] & kEdgeTriangleSide)) {
          ASSERT_EQ(KernelMesh::RemoveEdge(k, e), 0);
        }
      } else {
        // Rebuilding in mid-sequence makes later steps update rebuilt tables as well as
        // incrementally grown ones.
        ASSERT_EQ(KernelMesh::RebuildEdgeFaceTables(k), 0);
      }
      if (step % 100 == 0) {
        EXPECT_MESH_VALID(k);
        ExpectSidesConsistent(k);
        // Stops at the first failing check, which places the fault after the previous check; the
        // fixed seed repeats the same draws.
        if (::testing::Test::HasFailure()) return;
      }
    }
    // These two bounds keep the test from passing on a run that left almost no triangles or
    // deleted nothing.
    EXPECT_GT(k.mesh.triangleCount - k.mesh.deletedTriangleCount, 5);
    EXPECT_GT(k.mesh.deletedEdgeCount + k.mesh.deletedTriangleCount, 0);
  }
}

// Tetrahedra appended and freed with their links and counts kept by hand, as the local
// operators do: the validator recounts both.
TEST(RandomSequences, VertexLinksAndCountsFollowTetraEdits) {
  LoggedKernel lk;
  Kernel& k = *lk;
  std::mt19937 rng(7);
  const int nv = 12;
  // Points with equal i % 3 share a plane: i = 0, 3, 6, 9 all have z = 0, so their volume is 0 and
  // that draw is skipped below.
  for (int i = 0; i < nv; ++i) AddVertex(k, i, i * i, i % 3, kKindVolume);
  ASSERT_EQ(KernelMesh::BuildVertexToTetra(k), 0);
  ASSERT_EQ(KernelMesh::BuildVertexTetraCounts(k), 0);
  std::uniform_int_distribution<int> vertex(1, nv);
  for (int step = 1; step <= 2000; ++step) {
    const int live = k.mesh.tetraCount - k.mesh.deletedTetraCount;
    if (live < 5 || rng() % 2 == 0) {
      int v[4];
      for (int& x : v) x = vertex(rng);
      if (v[0] == v[1] || v[0] == v[2] || v[0] == v[3] || v[1] == v[2] || v[1] == v[3] || v[2] == v[3]) continue;
      const double* c = k.mesh.coordinates;
      const double v6 = OrientedVolume(c + 3 * (v[0] - 1), c + 3 * (v[1] - 1), c + 3 * (v[2] - 1), c + 3 * (v[3] - 1));
      if (v6 == 0.0) continue;
      if (v6 < 0.0) std::swap(v[2], v[3]);  // keep every live tetrahedron positive
      const int t = KernelMesh::NewTetra(k);
      ASSERT_NE(t, 0);
      // The corners must be stored before the link call, which receives only the tetrahedron id.
      std::copy(v, v + 4, TetraVertices(k.mesh, t));
      KernelMesh::SetVertexToTetra(k, t);
      for (int x : v) KernelMesh::AddVertexTetraCount(k, x, 1);
    } else {
      const int t = RandomLive(rng, k.mesh.tetraCount, KernelMesh::IsTetraDeleted, k);
      if (t == 0) continue;
      int v[4];
      // Tetrahedron t fills entries 4(t-1) to 4t-1, so the end pointer is 4t: for t = 3, entries 8
      // to 11. The copy must precede the next line, which overwrites the first corner.
      std::copy(TetraVertices(k.mesh, t), k.mesh.tetraVertices + 4 * t, v);
      TetraVertices(k.mesh, t)[0] = 0;
      // Dropping the last id shrinks the count instead of adding a deleted entry. With count 10
      // and 2 deleted, either path leaves 7 live: 9 - 2 or 10 - 3.
      if (t == k.mesh.tetraCount) {
        --k.mesh.tetraCount;
      } else {
        ++k.mesh.deletedTetraCount;
      }
      for (int x : v) {
        KernelMesh::AddVertexTetraCount(k, x, -1);
        // A link to another tetrahedron still holds. Only vertices linked to t are cleared and
        // relinked by a full scan; one that no live tetrahedron uses keeps 0.
        if (k.mesh.vertexTetra[x - 1] != t) continue;
        k.mesh.vertexTetra[x - 1] = 0;
        for (int u = 1; u <= k.mesh.tetraCount; ++u) {
          const int* uv = TetraVertices(k.mesh, u);
          if (uv[0] != 0 && std::find(uv, uv + 4, x) != uv + 4) KernelMesh::SetVertexToTetra(k, u);
        }
      }
    }
    if (step % 100 == 0) {
      EXPECT_MESH_VALID(k);
      if (::testing::Test::HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace kyt::kernel
