#pragma once
// The metrics of the user's vertex size constraints written into the vertices that carry
// their handles, before the regular fill.
#include "volume/filling/regular_context.hpp"

namespace kyt::volume::Regular {

// An absolute tensor (user units: its sizes are scaled here) replaces the vertex's metric;
// two on a handle are combined by the kernel's size intersection. A relative one
// multiplies the six coefficients of the vertex's metric one by one; two on a handle keep
// the smaller factor at each position. Skips, flags, count and failures as
// UpdateIsoVertexConstraintSizes.
int UpdateAnisoVertexConstraintSizes(const RegularContext& context);

}  // namespace kyt::volume::Regular
