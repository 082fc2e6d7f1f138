/*
 * Picks the box corners out of the mesh by scanning vertex ids upward from 1, the liveness test
 * coming before the kind is read.
 */
#include "surface/idealization/cube_corners.hpp"

#include "foundation/containers/int_list.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"

namespace kyt::kernel {

int KernelMesh::CollectCubeCorners(const Kernel& k, IntList* out) {
  if (out == nullptr) return kFailed;
  const MeshStore& m = k.mesh;
  for (int v = 1; v <= m.vertexCount; ++v) {
    if (!IsLiveVertex(m, v) || VertexKind(m, v) != kKindBoxCorner) continue;
    // Corners appended before a failure stay in the list.
    if (IntList::Append(out, v) == 0) return kNoMemory;
  }
  return 0;
}

}  // namespace kyt::kernel
