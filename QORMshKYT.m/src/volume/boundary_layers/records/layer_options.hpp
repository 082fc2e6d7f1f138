#pragma once
// The operator settings the boundary layers pass: the cavity of a layer vertex or an
// armor point, the ball of a point the clean-up collapses or optimises, and the shell of
// an edge the layers swap.
#include "kernel/operations/ball_operator_criteria.hpp"
#include "kernel/operations/shell_swap_options.hpp"

namespace kyt::volume {

// Protects every vertex, edge and triangle of the surface and the work sets, grows by
// quality, refuses surface re-insertion, no size limit on the cavity.
inline constexpr kernel::BallOperatorCriteria LayerCavityOptions{
    .minVolume = 1e-8,
    .relativeVolume = 0.0,
    .volumeSkipBound = 0.0,
    .qualityFloor = 0.0,
    .qualityFactor = 0.0,
    .qualitySkipBound = 0.0,
    .growthQualityBound = 0.001,
    .minCavitySize = 0,
    .maxCavitySize = 2147483647,
    .unused10 = 2147483647,
    .maxRemovals = 2147483647,
    .maxAdditions = 2147483647,
    .maxBoundaryFaces = 0,
    .options = 0x303F9,
};

// Refuses surface, frozen and work-set centres and keeps the surface complexes.
inline constexpr kernel::BallOperatorCriteria LayerBallOptions{
    .minVolume = 1e-8,
    .options = 0xC1F,
};

inline constexpr kernel::ShellSwapOptions LayerShellOptions{
    .volumeFloor = 1e-8,
    .volumeFactor = 0.0,
    .qualityFloor = 0.0,
    .qualityFactor = 1.1,
    .qualityTarget = 0.5,
    .minSurfaceCount = 0.0,
    .minRing = 3,
    .maxRing = 6,
    .flags = 0x301C,
};

}  // namespace kyt::volume
