/*
 * Visits the faces of each live tetrahedron and tests them from that tetrahedron's side, with
 * FaceDomainsOf giving the triangle and the domains on both of its sides. Interior tetrahedra are
 * tested for missing triangles, the others for triangles that still hand them the domain.
 */
#include "support/nru_closure.hpp"

#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"

namespace kyt::test {

FaceDomains FaceDomainsOf(kernel::Kernel& k, int t, int f) {
  const int tri = kernel::KernelMesh::GetTetraFaceTriangle(k, t, f);
  // A triangle without stored side domains keeps its id, so the caller can still tell it from a
  // bare face.
  if (tri == 0 || k.mesh.triangleSideDomains[0] == nullptr) return {tri, 0, 0};
  const int* tv = kernel::TriangleVertices(k.mesh, tri);
  const int side = kernel::KernelMesh::TetraLocalPermutation(k, t, tv[0], tv[1], tv[2]) == 1 ? 0 : 1;
  return {tri, kernel::TriangleSideDomain(k.mesh, tri, side), kernel::TriangleSideDomain(k.mesh, tri, 1 - side)};
}

NruClosure CheckNruClosure(kernel::Kernel& k, int domain, const std::vector<int>& interior) {
  NruClosure r;
  const kernel::MeshStore& m = k.mesh;
  std::vector<char> in(m.tetraCount + 1, 0);
  for (const int t : interior) {
    // Ids out of range are dropped, and repeated ones mark the same slot.
    if (t >= 1 && t <= m.tetraCount) in[t] = 1;
  }
  for (int t = 1; t <= m.tetraCount; ++t) {
    if (!kernel::IsLiveTetra(m, t)) continue;
    for (int f = 1; f <= 4; ++f) {
      const FaceDomains fd = FaceDomainsOf(k, t, f);
      if (in[t] == 0) {
        if (fd.triangle != 0 && fd.mine == domain) {
          r.faults.push_back("triangle " + std::to_string(fd.triangle) + " gives the domain to tetrahedron " +
                             std::to_string(t) + " outside it");
        }
        continue;
      }
      const int across = kernel::TetraNeighbours(m, t)[f - 1];
      // Faces between two interior tetrahedra are passed over, so a boundary face counts once,
      // from its interior side.
      if (across != 0 && in[across] != 0) continue;
      ++r.boundaryFaces;
      if (fd.triangle == 0) {
        r.faults.push_back("face " + std::to_string(f) + " of interior tetrahedron " + std::to_string(t) +
                           " has no triangle");
      } else if (across == 0) {
        r.hullTriangles.push_back(fd.triangle);
      }
    }
  }
  return r;
}

}  // namespace kyt::test
