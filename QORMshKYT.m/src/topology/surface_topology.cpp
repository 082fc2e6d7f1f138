// Initial surface topology: the feature sides of the surface mesh get a topo edge.
#include <new>
#include <vector>

#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/geometry/mesh_geometry_ops.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/kernel/topo_model.hpp"

namespace kyt::kernel {
namespace {

// Whether side e of triangle t (on face f) lies inside one smooth face: exactly two
// triangles, the other on the same face, and no fold or sharp ridge between them.
// `repeat[e]` names the triangle whose visit of e is known to answer "interior":
// the fold test of a pair gives the same answer in both argument orders when both find
// the shared side with its ends in the same order, so that visit needs no test.
bool IsInteriorSide(const Kernel& k, int e, int t, int f, std::vector<int>& repeat) {
  if (repeat[e] == t) return true;
  if (KernelMesh::CountEdgeTriangles(k, e) != 2) return false;
  int other = KernelMesh::GetEdgeTriangle(k, e, 1);
  if (other == t) other = KernelMesh::GetEdgeTriangle(k, e, 2);
  if (other == 0 || other == t) return false;
  if (KernelMesh::GetTriangleTopoFace(k, other) != f) return false;
  const int* tv = TriangleVertices(k.mesh, t);
  const int* ov = TriangleVertices(k.mesh, other);
  if (KernelMesh::TriangleFoldTest(k, tv, ov) != 0) return false;
  int side[2], back[2];
  repeat[e] = KernelMesh::CompareTriangleVertices(tv, ov, side) == 1 &&
                      KernelMesh::CompareTriangleVertices(ov, tv, back) == 1 && side[0] == back[0] &&
                      side[1] == back[1]
                  ? other
                  : t;
  return true;
}

}  // namespace

void TopoModel::InitializeSurfaceTopology(Kernel& k) {
  LogLine(k, 1, "Initializing surface topology ...");
  // The new edge's only part is the box edge; without it there would be nothing to
  // point at, so the box topology is made here when the caller has not made it yet.
  if (!IsValidTopoEdgeIndex(k, k.topology.boxEdge)) CreateBoxTopology(k);
  // Without the edge -> triangle lists every side would look like a boundary.
  if (!KernelMesh::HasEdgeTriangleLists(k) && k.mesh.edgeCount > 0 &&
      KernelMesh::BuildEdgeTriangleLists(k) != 0) {
    throw std::bad_alloc();
  }

  const MeshStore& m = k.mesh;
  int shared = 0;  // the one topo edge all feature sides share, made on first need
  std::vector<int> repeat(static_cast<std::size_t>(m.edgeCount) + 1, 0);
  for (int t = 1; t <= m.triangleCount; ++t) {
    if (KernelMesh::IsTriangleDeleted(k, t)) continue;
    const int face = KernelMesh::GetTriangleTopoFace(k, t);
    const int* tv = TriangleVertices(m, t);
    for (int side = 1; side <= 3; ++side) {
      const int a = tv[kTriangleSides[side][0] - 1];
      const int b = tv[kTriangleSides[side][1] - 1];
      const int e = KernelMesh::FindEdgeOfSurfaceVertices(k, a, b);
      if (e == 0) continue;
      if (IsValidTopoEdgeIndex(k, KernelMesh::GetEdgeTopoEdge(k, e))) continue;
      if (IsInteriorSide(k, e, t, face, repeat)) continue;
      if (!IsValidTopoEdgeIndex(k, shared)) {
        shared = NewParentTopoEdge(k, k.topology.boxEdge);
        k.topology.topoEdges[shared - 1].inserted = false;
      }
      KernelMesh::SetEdgeTopoEdge(k, e, shared);
    }
  }
}

}  // namespace kyt::kernel
