#pragma once
// Spreads the metrics of the user's vertex size constraints to the vertices around them.
#include "volume/filling/regular_context.hpp"

namespace kyt::volume::Regular {

// This first form changes no size. 0.
int UpdateAnisoVertexConstraintSizes(const RegularContext& context);

}  // namespace kyt::volume::Regular
