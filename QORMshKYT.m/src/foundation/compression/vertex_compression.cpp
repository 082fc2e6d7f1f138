// Vertex compression: the kept vertices move down stably, and every vertex id the kernel
// stores follows them: tetrahedra, complex vertex lists, layer origins, edges and
// triangles (rehashed when their key changes), split vertices, work sets and key tables.
//
// The map and the renumbered work sets and key tables are all built before the first
// move, so running out of memory leaves the mesh exactly as it was.
#include <algorithm>
#include <cstdlib>

#include "foundation/complexes/complex_layout.hpp"
#include "foundation/compression/compression_ops.hpp"
#include "foundation/compression/compression_support.hpp"
#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/containers/allocator.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"

namespace kyt::kernel {
namespace {

// The outcome of the numbering pass.
struct VertexNumbering {
  int kept = 0;
  int removed = 0;
  int removedSurface = 0;
  int moved = 0;
};

// New id of an old one; 0 for an id out of range or removed.
inline int Renumbered(const int* map, int oldCount, int id) { return id >= 1 && id <= oldCount ? map[id] : 0; }

// A copy of `old` with every key renumbered and the keys naming a removed vertex dropped;
// old bucket count + 1 buckets, old entry count + 1 entries. False when memory runs out.
template <class Table, int (*Append)(Table*, const int*)>
bool Renumber(const Table* old, const int* map, int oldCount, Table** result) {
  *result = nullptr;
  if (old == nullptr) return true;
  constexpr int W = Table::kWidth;
  Table* fresh = Table::Create(old->bucketCount + 1, old->count + 1);
  if (fresh == nullptr) return false;
  for (int e = 1; e <= old->count; ++e) {
    const int* key = old->keys + static_cast<std::size_t>(e) * W;
    int renumbered[W];
    bool kept = true;
    for (int i = 0; i < W && kept; ++i) {
      renumbered[i] = Renumbered(map, oldCount, key[i]);
      kept = renumbered[i] != 0;
    }
    if (kept && Append(fresh, renumbered) == 0) {
      Table::Free(fresh);
      return false;
    }
  }
  *result = fresh;
  return true;
}

// The five renumbered tables, installed together once all could be built.
struct RenumberedTables {
  KeyTable1* setVertices = nullptr;
  KeyTable2* setEdges = nullptr;
  KeyTable3* setTriangles = nullptr;
  KeyTable2* edgeKeys = nullptr;
  KeyTable3* triangleKeys = nullptr;

  void Free() {
    KeyTable1::Free(setVertices);
    KeyTable2::Free(setEdges);
    KeyTable3::Free(setTriangles);
    KeyTable2::Free(edgeKeys);
    KeyTable3::Free(triangleKeys);
    *this = RenumberedTables{};
  }
};

bool BuildRenumberedTables(const MeshStore& m, const int* map, int oldCount, RenumberedTables& out) {
  const bool ok = Renumber<KeyTable1, &KeyTable1::Append>(m.workSets.vertices, map, oldCount, &out.setVertices) &&
                  Renumber<KeyTable2, &KeyTable2::InsertNoThrow>(m.workSets.edges, map, oldCount, &out.setEdges) &&
                  Renumber<KeyTable3, &KeyTable3::Insert>(m.workSets.triangles, map, oldCount, &out.setTriangles) &&
                  Renumber<KeyTable2, &KeyTable2::InsertNoThrow>(m.edgeKeys, map, oldCount, &out.edgeKeys) &&
                  Renumber<KeyTable3, &KeyTable3::Insert>(m.triangleKeys, map, oldCount, &out.triangleKeys);
  if (!ok) out.Free();
  return ok;
}

void InstallRenumberedTables(MeshStore& m, RenumberedTables& fresh) {
  KeyTable1::Free(m.workSets.vertices);
  KeyTable2::Free(m.workSets.edges);
  KeyTable3::Free(m.workSets.triangles);
  KeyTable2::Free(m.edgeKeys);
  KeyTable3::Free(m.triangleKeys);
  m.workSets.vertices = fresh.setVertices;
  m.workSets.edges = fresh.setEdges;
  m.workSets.triangles = fresh.setTriangles;
  m.edgeKeys = fresh.edgeKeys;
  m.triangleKeys = fresh.triangleKeys;
  fresh = RenumberedTables{};
}

void RenumberComplexVertices(ComplexTable* t, bool surface, const int* map, int oldCount) {
  if (t == nullptr) return;
  for (int c = 1; c <= t->count; ++c) {
    if (t->kinds[c - 1] & kComplexDeleted) continue;
    const complexes::IdSpan s = complexes::VertexSpan(*t, c, surface);
    for (int i = 0; i < s.count; ++i) s.first[i] = Renumbered(map, oldCount, s.first[i]);
  }
}

// Edges and triangles of live slots get their new vertex ids; an entity whose key
// changes leaves its hash chain before and rejoins it after.
void RenumberEdgesAndTriangles(Kernel& k, const int* map, int oldCount) {
  MeshStore& m = k.mesh;
  for (int e = 1; e <= m.edgeCount; ++e) {
    if (m.edgeSplitVertex != nullptr && EdgeSplitVertex(m, e) != 0) {
      EdgeSplitVertex(m, e) = Renumbered(map, oldCount, EdgeSplitVertex(m, e));
    }
    if (EdgeFlags(m, e) & kEdgeDeleted) continue;
    int* ev = EdgeVertices(m, e);
    const int a = Renumbered(map, oldCount, ev[0]), b = Renumbered(map, oldCount, ev[1]);
    if (a == ev[0] && b == ev[1]) continue;
    KernelMesh::UnhashEdge(k, e);
    ev[0] = a;
    ev[1] = b;
    KernelMesh::HashEdge(k, e);
  }
  for (int t = 1; t <= m.triangleCount; ++t) {
    if (TriangleFlags(m, t) & kTriangleDeleted) continue;
    int* tv = TriangleVertices(m, t);
    int renumbered[3];
    bool same = true;
    for (int i = 0; i < 3; ++i) {
      renumbered[i] = Renumbered(map, oldCount, tv[i]);
      same = same && renumbered[i] == tv[i];
    }
    if (same) continue;
    KernelMesh::UnhashTriangle(k, t);
    std::copy_n(renumbered, 3, tv);
    KernelMesh::HashTriangle(k, t);
  }
}

}  // namespace

int KernelMesh::CompressVertexWorker(Kernel& k, bool forced, CompressionOutput* out) {
  MeshStore& m = k.mesh;
  const int oldCount = m.vertexCount;
  compression::Deliver(out, nullptr, 0, oldCount);
  // The grid files vertices by id; it is never renumbered, so nothing may move under it.
  if (m.vertexGrid != nullptr) return 0;
  if (!forced &&
      !CompressionDue(m.deletedVertexCount, oldCount, kVertexCompressionFloor, kVertexCompressionDivisor)) {
    return 0;
  }
  KYT_CHECK(compression::BeginWorker(k, "COMPRESS VERTEX WORKER"));

  int* map = compression::NewMap(oldCount);
  if (map == nullptr) return kNoMemory;
  VertexNumbering numbering;
  for (int v = 1; v <= oldCount; ++v) {
    const bool surface = KernelMesh::VertexKind(k, v) == kKindSurface;
    if (KernelMesh::IsVertexDeleted(k, v)) {
      ++numbering.removed;
      if (surface) ++numbering.removedSurface;
      continue;
    }
    map[v] = ++numbering.kept;
    if (map[v] != v) ++numbering.moved;
  }
  if (numbering.removed == 0) {
    m.deletedVertexCount = 0;
    compression::Deliver(out, map, 0, oldCount);
    return 0;
  }
  RenumberedTables tables;
  if (!BuildRenumberedTables(m, map, oldCount, tables)) {
    Allocator::Free(map);
    return kNoMemory;
  }

  for (int v = 1; v <= oldCount; ++v) {
    if (map[v] != 0 && map[v] != v) CopyVertexSlot(k, v, map[v]);
  }
  for (int t = 1; t <= m.tetraCount; ++t) {
    int* tv = TetraVertices(m, t);
    if (tv[0] == 0) continue;
    // Operators mark a vertex of a tetrahedron by storing its id negated.
    for (int i = 0; i < 4; ++i) tv[i] = tv[i] < 0 ? -Renumbered(map, oldCount, -tv[i]) : Renumbered(map, oldCount, tv[i]);
  }
  RenumberComplexVertices(m.volumeComplexes, false, map, oldCount);
  RenumberComplexVertices(m.surfaceComplexes, true, map, oldCount);
  if (m.vertexLayerOrigins != nullptr) {
    for (int v = 1; v <= numbering.kept; ++v) {
      int& origin = VertexLayerOrigin(m, v);
      if (origin != 0) origin = Renumbered(map, oldCount, origin);
    }
  }
  // Any moved vertex, surface or not, changes the keys of the edges and triangles on it:
  // recovery makes edges with non-surface ends and compresses vertices meanwhile.
  if (numbering.moved > 0) RenumberEdgesAndTriangles(k, map, oldCount);
  if (numbering.removedSurface > 0 && m.tetraFaceTriangles != nullptr) m.faceCacheReady = 0;
  InstallRenumberedTables(m, tables);

  // Slots past the new count must not keep a list of their former occupant.
  if (m.vertexEdges.heads != nullptr) std::fill(m.vertexEdges.heads + numbering.kept + 1, m.vertexEdges.heads + oldCount + 1, 0);
  compression::TruncateVector(k.vectors.topoVertex, numbering.kept);
  compression::TruncateVector(k.vectors.vertexTracking, numbering.kept);
  compression::TruncateVector(k.vectors.inputVertexNumbers, numbering.kept);
  compression::TruncateVector(k.vectors.callerCoordinates, 3, numbering.kept);
  m.vertexCount = numbering.kept;
  m.deletedVertexCount = 0;
  compression::LogResult(k, "  compressed ", numbering.removed, " vertices (", numbering.removedSurface, " on surface)");
  compression::Deliver(out, map, numbering.removed, oldCount);
  return 0;
}

}  // namespace kyt::kernel
