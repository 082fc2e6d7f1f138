#pragma once
// Applies the user's 3D size constraints (spheres, boxes, cylinders) to the sizes of
// the vertices of the region to fill.
#include "volume/filling/regular_context.hpp"

namespace kyt::volume::Regular {

// This first form changes no size. 0.
int ApplyShapeSizeConstraints(const RegularContext& context);

}  // namespace kyt::volume::Regular
