/*
 * Deletes the surface triangles, and then the edges, for which a lookup in the tetrahedral mesh
 * finds no tetrahedron. Triangles go first, so that edges which disappear with them are already
 * marked deleted when the edge loop gets there. Each lookup and each removal has its code checked
 * by CheckLegacyError.
 */
#include "surface/insertion/driver/uninserted_removal.hpp"

#include "foundation/connectivity/entity_creation.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "kernel/operations/location/tetra_lookups.hpp"

namespace kyt::surface {

namespace KernelMesh = kernel::KernelMesh;

void Insertion::RemoveUninsertedEntities(kernel::Kernel& k) {
  const kernel::MeshStore& m = k.mesh;
  int triangles = 0, edges = 0;
  // The counts are read again at each step: removing the last entity shrinks them.
  for (int i = 1; i <= m.triangleCount; ++i) {
    if (kernel::IsTriangleDeleted(m, i)) continue;
    const int* tv = kernel::TriangleVertices(m, i);
    int tetra = 0;
    // Reports through `tetra`; 0 means that no tetrahedron was found for these three vertices, and
    // the triangle is removed.
    kernel::CheckLegacyError(k, KernelMesh::CollectVertexBall(k, tv[0], tv[1], tv[2], 1, &tetra));
    if (tetra != 0) continue;
    kernel::CheckLegacyError(k, KernelMesh::RemoveTriangle(k, i));
    ++triangles;
  }
  // Side edges removed with their triangles are deleted by now.
  for (int j = 1; j <= m.edgeCount; ++j) {
    if (kernel::IsEdgeDeleted(m, j)) continue;
    const int* ev = kernel::EdgeVertices(m, j);
    int tetra = 0;
    kernel::CheckLegacyError(k, KernelMesh::CollectEdgeShell(k, ev[0], ev[1], 1, &tetra));
    if (tetra != 0) continue;
    kernel::CheckLegacyError(k, KernelMesh::RemoveEdge(k, j));
    ++edges;
  }
  kernel::LogLine(k, 1, "  Removed ", triangles, " uninserted triangles and ", edges, " uninserted edges");
}

void InsertionENR::RemoveUninsertedEntities(kernel::Kernel& k) { Insertion::RemoveUninsertedEntities(k); }

}  // namespace kyt::surface
