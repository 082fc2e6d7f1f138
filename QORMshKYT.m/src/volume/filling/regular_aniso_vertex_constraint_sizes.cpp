#include "volume/filling/regular_aniso_vertex_constraint_sizes.hpp"

namespace kyt::volume::Regular {

int UpdateAnisoVertexConstraintSizes(const RegularContext& /*context*/) { return 0; }

}  // namespace kyt::volume::Regular
