#pragma once
// Improving the tetrahedra around a stalled front by edge-shell swaps: the inside
// tetrahedra that hold two of the front's vertices (face vertices and points) first, then
// for at most 21 sweeps the tetrahedra the previous sweep's swaps created.
#include "kernel/operations/shell_swap_options.hpp"
#include "volume/filling/regular_context.hpp"

namespace kyt::volume::Regular {

// The criteria of the front swaps: tolerance 1e-8, quality factor 1.01, rings of 3 to 6
// vertices, surface edges and faces and work-set edges refused.
inline constexpr kernel::ShellSwapOptions kFrontSwapCriteria{1e-8, 0.0, 0.0, 1.01, 0.0, 0.0, 3, 6, 0x301C};
inline constexpr int kFrontSweeps = 21;
inline constexpr int kFrontShellCapacity = 21;

// Sweep marks come from the kernel's second tetrahedron byte-mark array: the call takes
// 22 values of its counter (clearing the array and restarting from 0 when they would
// pass 254); sweep r visits the tetrahedra marked at least `first + r`, and its swaps
// mark their new tetrahedra `first + r + 1`. Only live tetrahedra outside the infinite
// domains whose byte stamp is `stamp` (0: any) are visited, and the shells are built
// within that stamp, so that no closed tetrahedron is replaced.
// 0 (also for count < 1); -1 for a missing array; otherwise the first non-zero code of
// the caches, marks, shell build or swap (the swaps already done stay); -5 when the
// shell context cannot be made.
int OptimizeFront(const RegularContext& context, FrontRecord* records, int count, int stamp);

}  // namespace kyt::volume::Regular
