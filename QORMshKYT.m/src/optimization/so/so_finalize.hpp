#pragma once
// The closing sequence of the surface-volume optimization at maximal effort: the volume
// repaired once more, the short edges removed, the small triangles squeezed against the
// border of two topological faces removed, the quality operations rerun until they stop
// paying and a last attempt on the remaining slivers.
//
// Both routines return a kernel code: 0, -1 without a count, -5 when memory ran out, or
// the code of a failing pass or operator, which ends the sequence.
#include "optimization/so/so_context.hpp"

namespace kyt::kernel {

// Every region edge (of the last sweep) with two triangles of different topological
// faces whose areas differ by a factor 10 or more, or one of which is flat: the edge is
// collapsed either way, else a side of the smaller triangle. Flat angle 0.95 x
// "SurfaceRidgeAngle" (30 degrees when unset). count: the removals.
int so_finalize_details(so_context& context, int* count);

// "SO - Finalizing". The debug export runs at the end, also before a failing code is
// returned.
int so_finalize(so_context& context);

}  // namespace kyt::kernel
