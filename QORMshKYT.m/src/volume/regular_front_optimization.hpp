#pragma once
// Improving the tetrahedra around a stalled front.
#include "volume/regular_fill.hpp"

namespace kyt::volume::Regular {

// This first form changes nothing. -1 for a missing array; otherwise 0.
int OptimizeFront(const RegularContext& context, FrontRecord* records, int count, int stamp);

}  // namespace kyt::volume::Regular
