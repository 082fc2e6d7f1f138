/*
 * Finds the triangle on a tetrahedron face, then takes the side from the parity of its vertices
 * within the tetrahedron; a zero from either step gives {0, 0}.
 */
#include "surface/brep/face_sides.hpp"

#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"

namespace kyt::surface::BrepConsolidation {

namespace KernelMesh = kernel::KernelMesh;

BoundarySide TetraFaceSide(Kernel& k, int t, int face) {
  const int T = KernelMesh::GetTetraFaceTriangle(k, t, face);
  if (T == 0) return {};
  const int* tv = TriangleVertices(k.mesh, T);
  const int side = KernelMesh::TetraLocalPermutation(k, t, tv[0], tv[1], tv[2]);
  if (side == 0) return {};
  // A non-zero triangle thus comes with a non-zero side, so callers may test the triangle alone.
  return {T, side};
}

}  // namespace kyt::surface::BrepConsolidation
