#include "volume/filling/regular_shape_size_constraints.hpp"

namespace kyt::volume::Regular {

int ApplyShapeSizeConstraints(const RegularContext& /*context*/) { return 0; }

}  // namespace kyt::volume::Regular
