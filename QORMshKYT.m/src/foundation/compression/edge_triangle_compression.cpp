// Edge and triangle compression: the last live entity fills the first hole, so only as
// many records move as there are holes. The owner lists and the surface grid are rebuilt
// once after the moves; the hashes are kept exact entity by entity.
#include "foundation/compression/compression_ops.hpp"
#include "foundation/compression/compression_support.hpp"
#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/mesh_grids.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/containers/allocator.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"

namespace kyt::kernel {
namespace {

using compression::Deliver;
using compression::NewMap;
using compression::TruncateVector;

// The structures indexed by edge or triangle id that are rebuilt rather than moved.
struct RebuiltStructures {
  bool vertexEdges = false;
  bool edgeTriangles = false;
  bool surfaceGrid = false;
};

// Restores just the structures that existed before the moves, so compression does not create lists
// or a grid the kernel was not keeping.
int Rebuild(Kernel& k, const RebuiltStructures& had) {
  if (had.vertexEdges) KYT_CHECK(KernelMesh::BuildVertexEdgeLists(k));
  if (had.edgeTriangles) KYT_CHECK(KernelMesh::BuildEdgeTriangleLists(k));
  if (had.surfaceGrid) KYT_CHECK(KernelMesh::CreateSurfaceGrid(k));
  return 0;
}

// The hole-filling pass over slots 1..count. `deleted(i)` tells a hole; `move(a, b)`
// copies slot a into hole b with every hash and link kept. Returns the survivors.
template <class Deleted, class Move>
int FillHoles(int count, int* map, const Deleted& deleted, const Move& move) {
  // Slots below i are final and live, and slots above last are finished with. With 5 slots and
  // holes at 2 and 5, slot 5 is dropped, 1 stays, 4 moves into 2 and 3 stays: the map reads 1, 0,
  // 3, 2, 0 and 3 is returned.
  int i = 1, last = count;
  while (i <= last) {
    // Testing the end first guarantees that a move starts from a live slot, and that a hole at i
    // == last is dropped rather than copied onto itself.
    if (deleted(last)) {
      map[last] = 0;
      --last;
    } else if (deleted(i)) {
      move(last, i);
      map[last] = i;
      map[i] = 0;
      --last;
      ++i;
    } else {
      map[i] = i;
      ++i;
    }
  }
  return last;
}

}  // namespace

int KernelMesh::CompressEdgeWorker(Kernel& k, bool forced, CompressionOutput* out) {
  MeshStore& m = k.mesh;
  const int oldCount = m.edgeCount;
  const int deleted = m.deletedEdgeCount;
  Deliver(out, nullptr, 0, oldCount);
  if (deleted < 1) return 0;
  if (!forced && !CompressionDue(deleted, oldCount, kEdgeCompressionFloor, kEdgeCompressionDivisor)) return 0;
  KYT_CHECK(compression::BeginWorker(k, "COMPRESS EDGE WORKER"));

  // Allocated before any list is destroyed, so running out of memory here leaves the mesh and its
  // lists untouched.
  int* map = NewMap(oldCount);
  if (map == nullptr) return kNoMemory;
  // Recorded before the destruction below, after which it could no longer be told what to rebuild.
  RebuiltStructures had{KernelMesh::HasVertexEdgeLists(k), KernelMesh::HasEdgeTriangleLists(k),
                        m.surfaceGrid != nullptr};
  KernelMesh::DestroyVertexEdgeLists(k);
  KernelMesh::DestroyEdgeTriangleLists(k);
  KernelMesh::FreeSurfaceGrid(k);

  const int survivors = FillHoles(
      oldCount, map, [&](int e) { return (EdgeFlags(m, e) & kEdgeDeleted) != 0; },
      [&](int from, int to) {
        // The source leaves the hash under its old id before the copy enters under the new one. An
        // entry left for `from` would name a slot beyond the final count.
        KernelMesh::UnhashEdge(k, from);
        MoveEdgeSlot(k, from, to);
        KernelMesh::HashEdge(k, to);
      });
  m.edgeCount = survivors;
  m.deletedEdgeCount = 0;
  TruncateVector(k.vectors.topoEdge, survivors);
  TruncateVector(k.vectors.edgeAuxLabels, survivors);
  TruncateVector(k.vectors.edgeTracking, survivors);

  const int rc = Rebuild(k, had);
  // Deliver is not reached on this path, so the map is released here.
  if (rc != 0) {
    Allocator::Free(map);
    return rc;
  }
  const int removed = oldCount - survivors;
  compression::LogResult(k, "  compressed ", removed, " edges");
  Deliver(out, map, removed, oldCount);
  return 0;
}

// Follows the edge worker, with extra steps for what refers to triangles by id: the flag bits of
// vacated slots, the lists of the surface complexes and the face cache.
int KernelMesh::CompressTriangleWorker(Kernel& k, bool forced, CompressionOutput* out) {
  MeshStore& m = k.mesh;
  const int oldCount = m.triangleCount;
  const int deleted = m.deletedTriangleCount;
  Deliver(out, nullptr, 0, oldCount);
  if (deleted < 1) return 0;
  if (!forced && !CompressionDue(deleted, oldCount, kTriangleCompressionFloor, kTriangleCompressionDivisor)) {
    return 0;
  }
  KYT_CHECK(compression::BeginWorker(k, "COMPRESS TRIANGLE WORKER"));

  int* map = NewMap(oldCount);
  if (map == nullptr) return kNoMemory;
  // The vertex-edge lists hold no triangle ids; they are not destroyed here and so are not marked
  // for rebuilding.
  RebuiltStructures had{false, KernelMesh::HasEdgeTriangleLists(k), m.surfaceGrid != nullptr};
  KernelMesh::DestroyEdgeTriangleLists(k);
  KernelMesh::FreeSurfaceGrid(k);

  const int survivors = FillHoles(
      oldCount, map, [&](int t) { return (TriangleFlags(m, t) & kTriangleDeleted) != 0; },
      [&](int from, int to) {
        KernelMesh::UnhashTriangle(k, from);
        MoveTriangleSlot(k, from, to);
        KernelMesh::HashTriangle(k, to);
      });
  m.triangleCount = survivors;
  m.deletedTriangleCount = 0;
  TruncateVector(k.vectors.topoFace, survivors);
  TruncateVector(k.vectors.triangleAuxLabels, survivors);
  TruncateVector(k.vectors.triangleTracking, survivors);
  // A slot copy leaves its source unchanged, so the vacated slots may still carry a set bit. Going
  // from 10 triangles to 7 clears it for 8, 9 and 10.
  for (int t = survivors + 1; t <= oldCount; ++t) KernelMesh::SetTriangleFlagBit(k, t, false);

  // Each triangle's own complex id travelled with its slot; the lists pointing the other way still
  // hold old ids and need the map, so this runs before the map is freed or handed over.
  compression::RenumberComplexLists(m.surfaceComplexes, map, oldCount);
  // Triangle ids cached per tetra face may be stale after the moves, so the cache is marked as not
  // ready.
  if (m.tetraFaceTriangles != nullptr) m.faceCacheReady = 0;

  const int rc = Rebuild(k, had);
  if (rc != 0) {
    Allocator::Free(map);
    return rc;
  }
  const int removed = oldCount - survivors;
  compression::LogResult(k, "  compressed ", removed, " triangles");
  Deliver(out, map, removed, oldCount);
  return 0;
}

}  // namespace kyt::kernel
