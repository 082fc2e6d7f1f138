/*
 * Hands the kernel's isotropic vertex-constraint pass a predicate naming the vertices to skip,
 * after checking that there is a kernel to work on.
 */
#include "volume/filling/regular_iso_vertex_constraint_sizes.hpp"

#include "foundation/errors/exceptions.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "vertex/size_zones.hpp"

namespace kyt::volume::Regular {

bool IsLeftAloneByVertexConstraints(kernel::Kernel& k, int v) {
  // The version is tested first, so below 6 the vertex's kind is never read.
  return k.params.GetVersion() >= 6 && kernel::KernelMesh::VertexKind(k, v) == kernel::kKindSurface;
}

int UpdateIsoVertexConstraintSizes(const RegularContext& context) {
  if (context.kernel == nullptr) throw VolumeException("internal error");
  kernel::SizeField::ApplyIsoVertexConstraints(*context.kernel, &IsLeftAloneByVertexConstraints);
  // Failures leave as exceptions, so 0 is the only code returned.
  return 0;
}

}  // namespace kyt::volume::Regular
