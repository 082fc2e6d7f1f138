#pragma once
// Spreads the isotropic sizes of the user's vertex size constraints to the vertices around them.
#include "volume/filling/regular_context.hpp"

namespace kyt::volume::Regular {

// This first form changes no size. 0.
int UpdateIsoVertexConstraintSizes(const RegularContext& context);

}  // namespace kyt::volume::Regular
