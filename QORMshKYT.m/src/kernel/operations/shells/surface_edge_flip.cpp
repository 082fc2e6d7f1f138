// The flip of a surface edge (on the boundary or an internal interface) that a shell swap
// removes: its two surface triangles give way to the two on the new edge.
#include "foundation/connectivity/entity_creation.hpp"
#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/balls/ball_ops.hpp"
#include "kernel/operations/shells/shell_support.hpp"

namespace kyt::kernel {

int ShellSwapper::FlipSurfaceEdge() {
  if ((flags & kShellFlipNeeded) == 0) return 0;
  Kernel& k = *kernel;
  const int n = ringVertices->count;
  if (flipP < 1 || flipP > n || flipQ < 1 || flipQ > n) return kFailed;
  const int p = shells::RingVertex(*this, flipP);
  const int q = shells::RingVertex(*this, flipQ);
  const int t1 = KernelMesh::FindTriangleOfSurfaceVertices(k, a, b, p);
  const int t2 = KernelMesh::FindTriangleOfSurfaceVertices(k, a, b, q);
  if (t1 == 0 || t2 == 0) return kFailed;
  // The quadrilateral a, q, b, p keeps the sense of each old triangle: a stored
  // (a, b, p) becomes (a, q, p), a stored (a, p, b) becomes (p, q, a); likewise on b's side.
  int n1 = 0, n2 = 0;
  int code = flipSignP > 0 ? KernelMesh::NewTriangleFromIds(k, a, q, p, &n1) : KernelMesh::NewTriangleFromIds(k, p, q, a, &n1);
  if (code != 0) return code;
  KernelMesh::CopyTriangleAttributes(k, t1, n1);
  code = flipSignQ > 0 ? KernelMesh::NewTriangleFromIds(k, q, p, b, &n2) : KernelMesh::NewTriangleFromIds(k, b, p, q, &n2);
  if (code != 0) return code;
  KernelMesh::CopyTriangleAttributes(k, t2, n2);
  KernelMesh::SetTriangleByteMarks(k, n1, triangleLabel, edgeLabel);
  KernelMesh::SetTriangleByteMarks(k, n2, triangleLabel, edgeLabel);
  code = KernelMesh::RemoveTriangle(k, t1);
  if (code != 0) return code;
  return KernelMesh::RemoveTriangle(k, t2);
}

}  // namespace kyt::kernel
