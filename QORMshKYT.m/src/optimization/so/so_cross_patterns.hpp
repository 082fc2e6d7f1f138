#pragma once
// The cross patterns of the surface-volume optimization and the passes that look across
// the surface into the volume.
//
// A cross pattern is a surface vertex with exactly four edges whose four triangles lie
// in one plane: the X left where two diagonals cross. so_remove_cross_patterns collapses
// one of its edges when that edge is short in the size field; so_swap_cross_patterns
// swaps sides of the elongated triangles of the work region.
//
// The cross surface-volume passes take a region triangle that is a face of a volume
// sliver (quality at most the first "vol" bound) with another surface triangle close in
// front of it (a walk along its normal over a tenth of its longest side meets a surface
// triangle). so_enhance_quality_cross_pinched collapses the triangle's sides;
// so_enhance_quality_cross_overlap removes the interior apexes of the sliver, then
// collapses the triangle's vertices onto the apex lying on the other surface. Both skip
// the tetrahedra of infinite domains and of complexes.
//
// Every routine returns a kernel code: 0, -1 for a missing count or work list, -5 when
// memory ran out, or the code of a failing operator, which ends the pass.
#include "optimization/so/so_context.hpp"

namespace kyt::kernel {

int so_remove_cross_patterns(so_context& context);
int so_swap_cross_patterns(so_context& context);

// count: the collapses. -1 without the context's second (pinched) or third (overlap)
// integer list, which receives the tetrahedra the walks cross.
int so_enhance_quality_cross_pinched(so_context& context, int* count);
int so_enhance_quality_cross_overlap(so_context& context, int* count);

}  // namespace kyt::kernel
