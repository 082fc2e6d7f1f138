/*
 * Hands the kernel's size field the skip test IsLeftAloneByVertexConstraints; a null kernel throws
 * before any metric is touched, and otherwise the result is 0.
 */
#include "volume/filling/regular_aniso_vertex_constraint_sizes.hpp"

#include "foundation/errors/exceptions.hpp"
#include "vertex/size_zones.hpp"
#include "volume/filling/regular_iso_vertex_constraint_sizes.hpp"

namespace kyt::volume::Regular {

int UpdateAnisoVertexConstraintSizes(const RegularContext& context) {
  if (context.kernel == nullptr) throw VolumeException("internal error");
  kernel::SizeField::ApplyAnisoVertexConstraints(*context.kernel, &IsLeftAloneByVertexConstraints);
  return 0;
}

}  // namespace kyt::volume::Regular
