#pragma once
// The mesh moves of the precise wrap, members of the surface wrapper context
// (surface_wrapper_context.hpp), and the option records they hand to the kernel operators.
//
// OptimizeVertexBall (ball of v, level, out): shortens the wrapped surface around a vertex
// the wrap created by relocating it toward its surface neighbours; when tetrahedra block
// the relocation it smooths interior vertices, swaps edges of v and splits them inside
// regions of one class to make room (at most three passes); then it may retire a spike of
// InGap tetrahedra around v (class 5 becomes 4). No class changes side, so the wrapped
// surface keeps its faces and only its geometry changes. -1 without a ball, an out count
// or the blocking list; the first non-zero code of a kernel operator; else 0. out: the
// relocations when they lowered the cost, the tetrahedra a spike test retired when one
// fired (which may be 0), else 0. A spare vertex the move appended and did not use is
// withdrawn on every way out. std::bad_alloc.
//
// SplitSharpEdge (built shell of edge (a, b), out): splits a wrapped-surface edge whose two
// surface faces meet at "WrapSmoothSurfaceAngle" or more at a new kind-5 vertex at its
// midpoint; an unsplit edge of the input surface and an edge with a third surface face are
// left alone. out += 1 on a split. The split's code; std::bad_alloc.
#include <climits>

#include "kernel/operations/ball_operator_criteria.hpp"
#include "kernel/operations/shell_swap_options.hpp"

namespace kyt::kernel::PreciseWrapOptions {

// v's ball (builds and rebuilds) and the relocation of v.
inline constexpr BallOperatorCriteria kVertexBall{
    .minVolume = 1e-4, .relativeVolume = 0.01, .minCavitySize = 1, .maxCavitySize = 100000, .options = 0xC3F};
// The balls of the interior vertices the move smooths.
inline constexpr BallOperatorCriteria kInteriorBall{
    .minVolume = 1e-4, .qualityFactor = 1.01, .minCavitySize = 1, .maxCavitySize = 100000, .options = 0xC3F};
// The cavity a spare vertex is inserted by.
inline constexpr BallOperatorCriteria kCavity{.minVolume = 1e-8,
                                              .unused10 = INT_MAX,
                                              .maxRemovals = INT_MAX,
                                              .maxAdditions = INT_MAX,
                                              .maxBoundaryFaces = INT_MAX,
                                              .options = 0x3F8};
inline constexpr ShellSwapOptions kEdgeSwap{
    .volumeFloor = 1e-4, .qualityFactor = 1.01, .minRing = 3, .maxRing = 8, .flags = 12572};
inline constexpr ShellSwapOptions kEdgeSplit{.volumeFloor = 1e-8, .minRing = 3, .maxRing = INT_MAX, .flags = 12572};
inline constexpr ShellSwapOptions kSharpEdgeSplit{
    .volumeFloor = 0.001, .minRing = 3, .maxRing = INT_MAX, .flags = 12572};

}  // namespace kyt::kernel::PreciseWrapOptions
