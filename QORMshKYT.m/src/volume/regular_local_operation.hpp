#pragma once
// Making the edges and triangles of the kernel's work sets exist in the mesh by local
// swaps, within the tetrahedra of one byte stamp.
#include "volume/regular_fill.hpp"

namespace kyt::volume::Regular {

// Counts in `missingEdges` and `missingTriangles` the work-set entities still missing.
// This first form swaps nothing: every entity of the work sets is reported missing.
// 0; -1 for a missing out argument or a kernel without its edge or triangle work set.
int LocalOperation(const RegularContext& context, int stamp, int* missingEdges, int* missingTriangles);

}  // namespace kyt::volume::Regular
