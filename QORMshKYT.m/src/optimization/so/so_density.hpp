#pragma once
// The density pass of the surface-volume optimization: brings the edge lengths of the
// work region to the size field. Long edges (ratio at least 2.0, see so_pass_support.hpp)
// are split from the longest down, in batches; surface edges are swapped to restore the
// triangle shapes; short edges (ratio at most 0.25) are collapsed.
//
// A batch registers long edges from the longest down; once more than `limit` are
// registered it stops at the first edge shorter than half the edge at which the limit was
// passed, so that early splits change the size picture before the next batch is chosen.
//
// Every routine returns a kernel code: 0, -1 for a missing map or count, -5 when memory
// ran out (the map, a vertex), or the code of a failing operator or sweep, which ends the
// pass. The size rules read the kernel version, which throws "No default for version"
// when unset.
#include "optimization/so/so_context.hpp"

namespace kyt::kernel {

struct LegacyIntMap;

// Registers the long edges of the region of the last sweep: map edge -> the new surface
// vertex at its midpoint, which carries the midpoint size. The map and the context's
// density arrays are emptied first. Every region edge loses its edge mark; the
// registered ones get the sweep's edge stamp back.
int so_prepare_density_max_size(so_context& context, LegacyIntMap* map, int limit);

// Inserts the registered vertex of every registered edge that still exists. With
// `feature`, only edges on a ridge or fold, or with more than two triangles. count: the
// insertions.
int so_density_max_size(so_context& context, int strict, int feature, LegacyIntMap* map, int* count);

// For every poor region triangle (shape at most the third "srf" bound), the first of its
// sides that a swap flips. count: the swaps.
int so_density_swap_srf(so_context& context, int* count);

// Collapses every region edge of ratio at most 0.25, one end onto the other, then the
// other way. With `keepAngle` 1 the context's flat angle holds, else none. count: the
// collapses.
int so_density_min_size(so_context& context, int strict, int keepAngle, int* count);

// "SO - Adjusting density": the split batches, then the two collapse loops (strict, then
// free).
int so_adjust_density(so_context& context);

}  // namespace kyt::kernel
