// Surface rebuild of a collapsed surface vertex: its triangles and edges move onto the
// vertex it collapses onto, carrying their attributes and topological edges.
#include "kernel/operations/balls/ball_surface_rebuild.hpp"

#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/entity_creation.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/connectivity/work_lists.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/balls/ball_ops.hpp"
#include "kernel/operations/balls/ball_support.hpp"

namespace kyt::kernel::balls {
namespace {

bool IsImplicitEdge(const MeshStore& m, int e) { return (EdgeFlags(m, e) & kEdgeImplicit) != 0; }

// The edge takes over the old edge's flag byte (keeping its own triangle-side bit, which
// its triangles decide), topological edge, auxiliary label and tracking id, and becomes
// explicit.
void TakeOverEdge(Kernel& k, int from, int to) {
  MeshStore& m = k.mesh;
  const std::uint8_t side = EdgeFlags(m, to) & kEdgeTriangleSide;
  KernelMesh::CopyEdgeAttributes(k, from, to);
  EdgeFlags(m, to) = static_cast<std::uint8_t>((EdgeFlags(m, to) & ~(kEdgeImplicit | kEdgeTriangleSide)) | side);
}

int FindEdgeIfSurface(const Kernel& k, int a, int b) {
  if (!IsSurfaceVertex(k.mesh, a) || !IsSurfaceVertex(k.mesh, b)) return 0;
  return KernelMesh::FindEdgeByIds(k, a, b);
}

// A vertex of a free, volume or provisional kind that carries no edge yet.
bool MayBecomeSurfaceVertex(const Kernel& k, int w) {
  const int kind = KernelMesh::VertexKind(k, w);
  if (kind != kKindFreePoint && kind != kKindVolume && kind != kKindProvisional) return false;
  return KernelMesh::FirstVertexEdge(k, w) == 0;
}

}  // namespace

bool CanRebuildSurface(const Kernel& k, int) {
  const MeshStore& m = k.mesh;
  const bool anyEdge = m.edgeCount - m.deletedEdgeCount > 0;
  const bool anyTriangle = m.triangleCount - m.deletedTriangleCount > 0;
  if (!anyEdge && !anyTriangle) return true;
  return KernelMesh::HasEdgeHash(k) && KernelMesh::HasTriangleHash(k) && KernelMesh::HasVertexEdgeLists(k) &&
         KernelMesh::HasEdgeTriangleLists(k);
}

int RebuildSurfaceOnTarget(Kernel& k, KernelWorkLists& b, int v, int w) {
  MeshStore& m = k.mesh;
  if (!KernelMesh::HasVertexEdgeLists(k)) return 0;  // no edge anywhere (checked by the caller)

  // 1. v's explicit edges, and every triangle on any edge of v.
  IntList::Clear(b.scratch);
  KeyTable1::Clear(b.triangleSet);
  for (int entry = m.vertexEdges.heads[v]; entry != 0; entry = m.vertexEdges.next[entry - 1]) {
    const int e = m.vertexEdges.values[entry - 1];
    if (!IsImplicitEdge(m, e) && IntList::Append(b.scratch, e) == 0) return kNoMemory;
    if (!KernelMesh::HasEdgeTriangleLists(k)) continue;
    for (int te = m.edgeTriangles.heads[e]; te != 0; te = m.edgeTriangles.next[te - 1]) {
      const int t = m.edgeTriangles.values[te - 1];
      if (KeyTable1::FindOrInsert(b.triangleSet, &t) == 0) return kNoMemory;
    }
  }
  if (b.scratch->count == 0 && b.triangleSet->count == 0) return 0;
  if (!IsSurfaceVertex(k.mesh, w) && MayBecomeSurfaceVertex(k, w)) {
    VertexFlags(m, w) = static_cast<std::uint8_t>((VertexFlags(m, w) & ~kVertexKindMask) | kKindSurface);
  }

  // 2. The explicit edges (w, x).
  for (int i = b.scratch->count; i >= 1; --i) {
    const int e = IntList::At(b.scratch, i);
    const int* ev = EdgeVertices(m, e);
    const int a = ev[0] == v ? w : ev[0];
    const int c = ev[1] == v ? w : ev[1];
    if (a == c) continue;  // the collapsed edge (v, w)
    int target = FindEdgeIfSurface(k, a, c);
    if (target == 0) {
      const int rc = KernelMesh::NewEdgeFromIds(k, a, c, &target);
      if (rc != 0) return rc;
      TakeOverEdge(k, e, target);
    } else if (IsImplicitEdge(m, target)) {
      TakeOverEdge(k, e, target);
    }
    if (b.edgeLabel != 0 && m.edgeByteMarks != nullptr) {
      EdgeByteMark(m, target) = static_cast<std::uint8_t>(b.edgeLabel);
    }
  }

  // 3. The triangles with w in place of v, and the topological edges of their sides.
  for (int i = b.triangleSet->count; i >= 1; --i) {
    const int old = b.triangleSet->keys[i];
    const int* ov = TriangleVertices(m, old);
    if (ov[0] == w || ov[1] == w || ov[2] == w) continue;
    int triple[3];
    for (int j = 0; j < 3; ++j) triple[j] = ov[j] == v ? w : ov[j];
    int made = 0;
    if (IsSurfaceVertex(k.mesh, triple[0]) && IsSurfaceVertex(k.mesh, triple[1]) && IsSurfaceVertex(k.mesh, triple[2])) {
      made = KernelMesh::FindTriangle(k, triple);
    }
    if (made == 0) {
      const int rc = KernelMesh::NewTriangle(k, triple, &made);
      if (rc != 0) return rc;
    }
    KernelMesh::CopyTriangleAttributes(k, old, made);
    KernelMesh::SetTriangleByteMarks(k, made, b.triangleLabel, b.edgeLabel);
    const int* tv = TriangleVertices(m, old);  // arrays may have moved
    for (int j = 0; j < 3; ++j) {
      const int x = tv[j];
      if (x == v) continue;
      const int side = KernelMesh::FindEdgeByIds(k, v, x);
      if (side == 0) continue;
      const int topo = KernelMesh::GetEdgeTopoEdge(k, side);
      if (topo <= 0 || !TopoModel::IsValidTopoEdgeIndex(k, topo)) continue;
      const int heir = KernelMesh::FindEdgeByIds(k, w, x);
      if (heir != 0) KernelMesh::SetEdgeTopoEdge(k, heir, topo);
    }
  }

  // 4. v's triangles, then whatever edges of v remain.
  for (int i = b.triangleSet->count; i >= 1; --i) {
    const int rc = KernelMesh::RemoveTriangle(k, b.triangleSet->keys[i]);
    if (rc != 0) return rc;
  }
  for (int e = KernelMesh::FirstVertexEdge(k, v); e != 0; e = KernelMesh::FirstVertexEdge(k, v)) {
    const int rc = KernelMesh::RemoveEdge(k, e);
    if (rc != 0) return rc;
  }
  return 0;
}

}  // namespace kyt::kernel::balls
