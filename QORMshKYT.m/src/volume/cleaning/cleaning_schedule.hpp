#pragma once
// The schedule of the removal of internal points: per effort, the rounds run in order,
// each with the operator settings of its collapses, moves, optimisations and swaps and
// how often each is tried. Effort 1 is one quick round; 2, 3 and every other value three
// rounds each, of growing persistence.
#include <span>

#include "kernel/operations/ball_operator_criteria.hpp"
#include "kernel/operations/shell_swap_options.hpp"

namespace kyt::volume {

struct CleaningRound {
  kernel::ShellSwapOptions shell;
  kernel::BallOperatorCriteria collapse;
  kernel::BallOperatorCriteria move;
  kernel::BallOperatorCriteria optimize;
  double pMove;
  double pRandomMove;
  double pOptimize;
  double pSwap;
  int swapRounds;   // passes of one swap search at most
  int maxAttempts;  // a vertex gets maxAttempts - 1 attempts
  int maxSweeps;    // a round runs maxSweeps + 1 sweeps at most
};

namespace cleaning_schedule {

inline constexpr std::uint32_t kShellOptions = 0x301C;
inline constexpr std::uint32_t kBallOptions = 0xC3F;

// A round of tolerance t and row values x and y.
constexpr CleaningRound Round(double t, double x, double y, double pMove, double pRandomMove, double pOptimize,
                              double pSwap, int swapRounds, int maxAttempts, int maxSweeps) {
  return CleaningRound{
      .shell = {.volumeFloor = t, .qualityFactor = 1.01, .qualityTarget = x, .minRing = 3, .maxRing = 6,
                .flags = kShellOptions},
      .collapse = {.minVolume = t, .qualityFactor = y, .qualitySkipBound = 1.0, .options = kBallOptions},
      .move = {.minVolume = t, .qualityFactor = y, .qualitySkipBound = x, .options = kBallOptions},
      .optimize = {.minVolume = t, .qualityFactor = 1.01, .qualitySkipBound = x, .options = kBallOptions},
      .pMove = pMove,
      .pRandomMove = pRandomMove,
      .pOptimize = pOptimize,
      .pSwap = pSwap,
      .swapRounds = swapRounds,
      .maxAttempts = maxAttempts,
      .maxSweeps = maxSweeps};
}

inline constexpr CleaningRound kEffort1[] = {Round(1e-8, 0.3, 0, 1.0, 1.0, 0, 0.5, 1, 2, 1)};
inline constexpr CleaningRound kEffort2[] = {Round(1e-3, 0.5, 0.001, 0.2, 1.0, 0.1, 1.0, 11, 11, 1),
                                             Round(1e-9, 0.5, 0, 0.2, 1.0, 0.1, 1.0, 21, 21, 3),
                                             Round(1e-12, 0.5, 0, 0.2, 1.0, 0.1, 1.0, 31, 31, 7)};
inline constexpr CleaningRound kEffort3[] = {Round(1e-3, 0.5, 0.001, 0.2, 1.0, 0.1, 1.0, 11, 11, 1),
                                             Round(1e-9, 0.5, 0, 0.2, 1.0, 0.1, 1.0, 21, 21, 7),
                                             Round(1e-12, 0.5, 0, 0.2, 1.0, 0.1, 1.0, 41, 51, 91)};
inline constexpr CleaningRound kEffortOther[] = {Round(1e-3, 0.5, 0.001, 0.2, 1.0, 0.1, 1.0, 11, 11, 7),
                                                 Round(1e-9, 0.5, 0, 0.2, 1.0, 0.1, 1.0, 21, 31, 21),
                                                 Round(1e-12, 0.5, 0, 0.2, 1.0, 0.1, 1.0, 71, 111, 411)};

}  // namespace cleaning_schedule

// The rounds of an effort (effort 0 is handled by the caller: nothing runs).
constexpr std::span<const CleaningRound> CleaningRounds(int effort) {
  switch (effort) {
    case 1: return cleaning_schedule::kEffort1;
    case 2: return cleaning_schedule::kEffort2;
    case 3: return cleaning_schedule::kEffort3;
    default: return cleaning_schedule::kEffortOther;
  }
}

}  // namespace kyt::volume
