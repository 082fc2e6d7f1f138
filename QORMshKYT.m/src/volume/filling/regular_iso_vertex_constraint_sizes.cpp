#include "volume/filling/regular_iso_vertex_constraint_sizes.hpp"

namespace kyt::volume::Regular {

int UpdateIsoVertexConstraintSizes(const RegularContext& /*context*/) { return 0; }

}  // namespace kyt::volume::Regular
