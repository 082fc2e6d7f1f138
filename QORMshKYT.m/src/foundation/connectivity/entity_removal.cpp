// Removal of edges and triangles, the edge-split records and the triangle predicates.
#include "foundation/complexes/surface_complex_ops.hpp"
#include "foundation/connectivity/entity_creation.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/kernel/topo_records.hpp"

namespace kyt::kernel {
namespace {

bool IsLiveEdge(const MeshStore& m, int e) { return e >= 1 && e <= m.edgeCount && !(m.edgeFlags[e - 1] & kEdgeDeleted); }
bool IsLiveTriangle(const MeshStore& m, int t) {
  return t >= 1 && t <= m.triangleCount && !(m.triangleFlags[t - 1] & kTriangleDeleted);
}

void ClearTopoEdgeInserted(Kernel& k, int e) {
  if (TopoRecord* r = TopoModel::Edge(k, KernelMesh::GetEdgeTopoEdge(k, e))) r->inserted = false;
}

void DeleteEdgeSlot(MeshStore& m, int e) {
  if (e == m.edgeCount) {
    --m.edgeCount;
  } else {
    ++m.deletedEdgeCount;
    m.edgeFlags[e - 1] |= kEdgeDeleted;
  }
}

// The halves (a, v) and (v, b) of edge e split at v, each 0 when not stored.
void SplitHalves(const Kernel& k, int e, int v, int halves[2]) {
  const int* ev = k.mesh.edgeVertices + 2 * (e - 1);
  halves[0] = KernelMesh::FindEdgeOfSurfaceVertices(k, ev[0], v);
  halves[1] = KernelMesh::FindEdgeOfSurfaceVertices(k, v, ev[1]);
}

bool IsDomainIndex(const Kernel& k, int d) { return d >= 1 && d <= static_cast<int>(k.topology.topoDomains.size()); }

}  // namespace

int KernelMesh::RemoveEdge(Kernel& k, int e) {
  MeshStore& m = k.mesh;
  if (!IsLiveEdge(m, e)) return -1;
  ClearTopoEdgeInserted(k, e);
  UnregisterEdge(k, e);
  // An edge removed under live triangles takes its list with it: the entries go back to
  // the pool instead of staying chained to an id that a later edge may reuse.
  while (const int t = KernelMesh::GetEdgeTriangle(k, e, 1)) KernelMesh::RemoveEdgeTriangle(k, e, t);
  DeleteEdgeSlot(m, e);
  return 0;
}

int KernelMesh::RemoveTriangle(Kernel& k, int t) {
  MeshStore& m = k.mesh;
  // Without the lists an implicit side still used by another triangle would look unused.
  if (!IsLiveTriangle(m, t) || !KernelMesh::HasEdgeTriangleLists(k)) return -1;
  if (m.surfaceComplexes != nullptr && m.triangleSurfaceComplex != nullptr && m.triangleSurfaceComplex[t - 1] != 0) {
    KernelMesh::DeleteSurfaceComplex(k, m.triangleSurfaceComplex[t - 1]);
  }
  if (TopoRecord* f = TopoModel::Face(k, KernelMesh::GetTriangleTopoFace(k, t))) f->inserted = false;
  UnregisterTriangle(k, t);
  const int* tv = m.triangleVertices + 3 * (t - 1);
  for (int s = 1; s <= 3; ++s) {
    const int e = KernelMesh::FindEdgeOfSurfaceVertices(k, tv[kTriangleSides[s][0] - 1], tv[kTriangleSides[s][1] - 1]);
    if (e == 0 || GetEdgeSplitVertex(k, e) != 0 || KernelMesh::CountEdgeTriangles(k, e) != 0) continue;
    if (m.edgeSplitUseCount != nullptr && m.edgeSplitUseCount[e - 1] != 0) continue;
    if (m.edgeFlags[e - 1] & kEdgeImplicit) {
      ClearTopoEdgeInserted(k, e);
      UnregisterEdge(k, e);
      DeleteEdgeSlot(m, e);
    } else {
      m.edgeFlags[e - 1] &= static_cast<std::uint8_t>(~kEdgeTriangleSide);
    }
  }
  if (m.tetraFaceTriangles != nullptr) m.faceCacheReady = 0;
  if (t == m.triangleCount) {
    --m.triangleCount;
  } else {
    ++m.deletedTriangleCount;
    m.triangleFlags[t - 1] |= kTriangleDeleted;
  }
  return 0;
}

int KernelMesh::GetEdgeSplitVertex(const Kernel& k, int e) {
  const MeshStore& m = k.mesh;
  if (m.edgeSplitVertex == nullptr || m.edgeSplitUseCount == nullptr || e < 1 || e > m.edgeCount) return 0;
  return m.edgeSplitVertex[e - 1];
}

int KernelMesh::RecordEdgeSplit(Kernel& k, int e, int v) {
  MeshStore& m = k.mesh;
  if (m.edgeSplitVertex == nullptr || m.edgeSplitUseCount == nullptr || !IsLiveEdge(m, e)) return -1;
  m.edgeSplitVertex[e - 1] = v;
  int halves[2];
  SplitHalves(k, e, v, halves);
  ++m.edgeSplitUseCount[e - 1];
  for (int h : halves) {
    if (h != 0) ++m.edgeSplitUseCount[h - 1];
  }
  return 0;
}

int KernelMesh::ClearEdgeSplit(Kernel& k, int e) {
  MeshStore& m = k.mesh;
  const int v = GetEdgeSplitVertex(k, e);
  if (v == 0) return 0;
  m.edgeSplitVertex[e - 1] = 0;
  int halves[2];
  SplitHalves(k, e, v, halves);
  --m.edgeSplitUseCount[e - 1];
  for (int h : halves) {
    if (h != 0) --m.edgeSplitUseCount[h - 1];
  }
  return 0;
}

bool KernelMesh::IsTriangleValid(const Kernel& k, int t) {
  const MeshStore& m = k.mesh;
  if (t < 1 || t > m.triangleCount || m.triangleSideDomains[0] == nullptr || m.triangleSideDomains[1] == nullptr) {
    return false;
  }
  if (KernelMesh::FindTriangleOfSurfaceVertexArray(k, m.triangleVertices + 3 * (t - 1)) == 0) return false;
  bool anyInRange = false;
  for (int side = 0; side < 2; ++side) {
    const int d = m.triangleSideDomains[side][t - 1];
    if (!IsDomainIndex(k, d)) continue;
    anyInRange = true;
    if (!TopoModel::IsDomainAllArtificial(k, d)) return false;
  }
  return anyInRange;
}

bool KernelMesh::IsTriangleOnDomain(const Kernel& k, int t, int d) {
  if (!IsDomainIndex(k, d)) return IsTriangleValid(k, t);
  if (IsTriangleValid(k, t)) return true;
  const MeshStore& m = k.mesh;
  if (t < 1 || t > m.triangleCount) return false;
  for (int side = 0; side < 2; ++side) {
    const int s = m.triangleSideDomains[side] ? m.triangleSideDomains[side][t - 1] : 0;
    if (IsDomainIndex(k, s) && TopoModel::DomainsSharePart(k, s, d)) return true;
  }
  return false;
}

}  // namespace kyt::kernel
