// Removal of edges and triangles, the edge-split records and the triangle predicates.
#include "foundation/complexes/surface_complex_ops.hpp"
#include "foundation/connectivity/entity_creation.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/kernel/topo_model.hpp"

namespace kyt::kernel {
namespace {

void ClearTopoEdgeInserted(Kernel& k, int e) {
  // An edge without a topological record yields null here and is left alone.
  if (TopoRecord* r = TopoModel::Edge(k, KernelMesh::GetEdgeTopoEdge(k, e))) r->inserted = false;
}

void DeleteEdgeSlot(MeshStore& m, int e) {
  if (e == m.edgeCount) {
    --m.edgeCount;
  } else {
    ++m.deletedEdgeCount;
    EdgeFlags(m, e) |= kEdgeDeleted;
  }
}

// The halves (a, v) and (v, b) of edge e split at v, each 0 when not stored.
void SplitHalves(const Kernel& k, int e, int v, int halves[2]) {
  const int* ev = EdgeVertices(k.mesh, e);
  halves[0] = KernelMesh::FindEdgeOfSurfaceVertices(k, ev[0], v);
  halves[1] = KernelMesh::FindEdgeOfSurfaceVertices(k, v, ev[1]);
}

// Domain ids start at 1, so 0 and anything past the table mean no domain. It is tested before an
// id is passed on to TopoModel.
bool IsDomainIndex(const Kernel& k, int d) { return d >= 1 && d <= static_cast<int>(k.topology.topoDomains.size()); }

}  // namespace

int KernelMesh::RemoveEdge(Kernel& k, int e) {
  MeshStore& m = k.mesh;
  if (!IsLiveEdge(m, e)) return kFailed;
  // Topological edge, lists, hash and grid are all dealt with while the edge still has its slot;
  // the slot itself goes last.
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
  if (!IsLiveTriangle(m, t) || !KernelMesh::HasEdgeTriangleLists(k)) return kFailed;
  // The triangle's surface complex is deleted while the triangle is still registered and its slot
  // still live.
  if (m.surfaceComplexes != nullptr && m.triangleSurfaceComplex != nullptr && TriangleSurfaceComplex(m, t) != 0) {
    KernelMesh::DeleteSurfaceComplex(k, TriangleSurfaceComplex(m, t));
  }
  if (TopoRecord* f = TopoModel::Face(k, KernelMesh::GetTriangleTopoFace(k, t))) f->inserted = false;
  // Must come before the loop over the sides, so that their triangle counts no longer include this
  // triangle.
  UnregisterTriangle(k, t);
  const int* tv = TriangleVertices(m, t);
  for (int s = 1; s <= 3; ++s) {
    const int e = KernelMesh::FindEdgeOfSurfaceVertices(k, tv[kTriangleSides[s][0] - 1], tv[kTriangleSides[s][1] - 1]);
    // A side stays as it is when it is split or another triangle uses it. If (1,2,3) goes while
    // (2,1,4) remains, side (1,2) still counts 1 and is kept, while (2,3) and (3,1) count 0 and go
    // on to the next tests.
    if (e == 0 || GetEdgeSplitVertex(k, e) != 0 || KernelMesh::CountEdgeTriangles(k, e) != 0) continue;
    // A count above 0 also protects an edge that is one half of another edge's split, even though
    // it has no split vertex itself.
    if (m.edgeSplitUseCount != nullptr && EdgeSplitUseCount(m, e) != 0) continue;
    if (EdgeFlags(m, e) & kEdgeImplicit) {
      ClearTopoEdgeInserted(k, e);
      UnregisterEdge(k, e);
      DeleteEdgeSlot(m, e);
    } else {
      EdgeFlags(m, e) &= static_cast<std::uint8_t>(~kEdgeTriangleSide);
    }
  }
  if (m.tetraFaceTriangles != nullptr) m.faceCacheReady = 0;
  if (t == m.triangleCount) {
    --m.triangleCount;
  } else {
    ++m.deletedTriangleCount;
    TriangleFlags(m, t) |= kTriangleDeleted;
  }
  return 0;
}

// Gives 0 both for an edge that isn't split and for missing tables or an id out of range, so
// callers need no check of their own.
int KernelMesh::GetEdgeSplitVertex(const Kernel& k, int e) {
  const MeshStore& m = k.mesh;
  if (m.edgeSplitVertex == nullptr || m.edgeSplitUseCount == nullptr || e < 1 || e > m.edgeCount) return 0;
  return EdgeSplitVertex(m, e);
}

// Raises the use count of the split edge and of each half that is stored. If edge 5 = (1,2) is
// split at 9 and only (1,9) is stored, as edge 12, then edges 5 and 12 gain one each. Recording
// again without clearing raises the counts again.
int KernelMesh::RecordEdgeSplit(Kernel& k, int e, int v) {
  MeshStore& m = k.mesh;
  if (m.edgeSplitVertex == nullptr || m.edgeSplitUseCount == nullptr || !IsLiveEdge(m, e)) return kFailed;
  EdgeSplitVertex(m, e) = v;
  int halves[2];
  SplitHalves(k, e, v, halves);
  ++EdgeSplitUseCount(m, e);
  for (int h : halves) {
    if (h != 0) ++EdgeSplitUseCount(m, h);
  }
  return 0;
}

// Looks the halves up anew instead of remembering them. The counts balance only if the same halves
// are stored now as when the split was recorded, so clear a split before removing or adding its
// halves.
int KernelMesh::ClearEdgeSplit(Kernel& k, int e) {
  MeshStore& m = k.mesh;
  const int v = GetEdgeSplitVertex(k, e);
  if (v == 0) return 0;
  EdgeSplitVertex(m, e) = 0;
  int halves[2];
  SplitHalves(k, e, v, halves);
  --EdgeSplitUseCount(m, e);
  for (int h : halves) {
    if (h != 0) --EdgeSplitUseCount(m, h);
  }
  return 0;
}

bool KernelMesh::IsTriangleValid(const Kernel& k, int t) {
  const MeshStore& m = k.mesh;
  if (t < 1 || t > m.triangleCount || m.triangleSideDomains[0] == nullptr || m.triangleSideDomains[1] == nullptr) {
    return false;
  }
  // Asks for the triangle by its vertices, so a slot whose triangle can't be found among the
  // stored ones is not valid.
  if (KernelMesh::FindTriangleOfSurfaceVertexArray(k, TriangleVertices(m, t)) == 0) return false;
  bool anyInRange = false;
  for (int side = 0; side < 2; ++side) {
    const int d = TriangleSideDomain(m, t, side);
    if (!IsDomainIndex(k, d)) continue;
    anyInRange = true;
    if (!TopoModel::IsDomainAllArtificial(k, d)) return false;
  }
  // Side domains 0 and 3 give true if domain 3 is all artificial; 0 and 0 give false, as neither
  // is in range.
  return anyInRange;
}

bool KernelMesh::IsTriangleOnDomain(const Kernel& k, int t, int d) {
  if (!IsDomainIndex(k, d)) return IsTriangleValid(k, t);
  // A valid triangle counts as being on any domain d. Otherwise one of its side domains must share
  // a part with d, and a missing side array counts as 0.
  if (IsTriangleValid(k, t)) return true;
  const MeshStore& m = k.mesh;
  if (t < 1 || t > m.triangleCount) return false;
  for (int side = 0; side < 2; ++side) {
    const int s = m.triangleSideDomains[side] ? TriangleSideDomain(m, t, side) : 0;
    if (IsDomainIndex(k, s) && TopoModel::DomainsSharePart(k, s, d)) return true;
  }
  return false;
}

}  // namespace kyt::kernel
