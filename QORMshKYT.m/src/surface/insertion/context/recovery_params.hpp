#pragma once
// The parameter block of the plain surface recovery and its change at every high-level
// iteration of the driver.
//
// The block opens with fifteen operator option records: "wide" ones (the ball, cavity and
// collapse operators, BallOperatorCriteria) and "narrow" ones (the shell and face-swap
// operators, ShellSwapOptions). Every record's first double is its tolerance; eleven
// records also have a second tolerance, the fifth double of a wide record (qualityFactor)
// or the fourth of a narrow one (qualityFactor as well). The steps read the records by
// name; the change rewrites the tolerances of all fifteen at once.
//
// The driver copies kRecoveryParamsTemplate at its start and again at its second pass
// (then sets resilientRound to 1), and calls ChangeRecoveryParameters before any step of
// each iteration, so the template values of the fields it sets reach a step only when a
// pass ends before its first iteration.
#include "foundation/kernel/kernel_fwd.hpp"
#include "kernel/operations/ball_operator_criteria.hpp"
#include "kernel/operations/shell_swap_options.hpp"

namespace kyt::surface {

struct RecoveryParams {
  kernel::BallOperatorCriteria crossingCavityOptions;  // 1: cavities of the triangle crossing repair
  kernel::BallOperatorCriteria cavityOptions;          // 2: cavities of the edge crossing repair, Steiner pairs
  kernel::BallOperatorCriteria wideOptions3;
  kernel::BallOperatorCriteria wideOptions4;           // no second tolerance
  kernel::BallOperatorCriteria wideOptions5;
  kernel::BallOperatorCriteria wideOptions6;
  kernel::ShellSwapOptions shellOptions;               // 7: shell builds and swaps, face swaps
  kernel::ShellSwapOptions vertexShellOptions;         // 8: vertex-centred shell swaps; no second tolerance
  kernel::ShellSwapOptions narrowOptions9;             // no second tolerance
  kernel::ShellSwapOptions narrowOptions10;
  kernel::ShellSwapOptions narrowOptions11;
  kernel::BallOperatorCriteria collapseOptions;        // 12: ball builds, collapses, random moves
  kernel::BallOperatorCriteria ballOptions;            // 13: ball builds and moves of the repairs
  kernel::BallOperatorCriteria steinerBallOptions;     // 14: Steiner ball optimisation; no second tolerance
  kernel::BallOperatorCriteria wideOptions15;

  double edgeEnforcementBudgetScale;
  double triangleEnforcementBudgetScale;
  double edgeRecoveryBudgetScale;
  double triangleInsertionBudgetScale;
  double vertexOptimisationProbability;
  double aroundMissingProbability;
  double steinerSpread;
  double steinerPairProbability;
  double apexSteinerProbability;
  double crossingSteinerProbability;
  double steinerVertexProbability;  // above 1: its integer part is the number of passes
  double steinerBallRounds;
  double optimizeAroundTriangleProbability;
  double segmentSwapProbability;
  int vertexOptimisationRounds;
  int ballEdgeTries;
  double randomMoveRounds;  // below 1 also the probability of a round
  int intersectionsTolerated;
  int resilientRound;  // 1 in the driver's second pass
};

inline constexpr int kRecoveryRecordCount = 15;
// Records are numbered 1 to 15 in block order; 7 to 11 are narrow.
inline constexpr bool IsNarrowRecord(int record) { return record >= 7 && record <= 11; }
// Whether the record has a second tolerance (1, 2, 3, 5, 6, 7, 10, 11, 12, 13 and 15).
inline constexpr bool HasSecondTolerance(int record) {
  return record != 4 && record != 8 && record != 9 && record != 14;
}
// The record's tolerance and second tolerance, by number (1 to 15). SecondTolerance is the
// fifth double of a wide record and the fourth of a narrow one, whether or not the record
// counts it as a tolerance.
double& RecordTolerance(RecoveryParams& p, int record);
double& RecordSecondTolerance(RecoveryParams& p, int record);
double RecordTolerance(const RecoveryParams& p, int record);
double RecordSecondTolerance(const RecoveryParams& p, int record);

namespace detail {
inline constexpr int kNoLimit = 2147483647;
// Ints counted from 1: minCavitySize, maxCavitySize, unused10, maxRemovals, maxAdditions,
// maxBoundaryFaces, options, reserved.
constexpr kernel::BallOperatorCriteria Wide(double tol, double fifth, int firstUnlimited, int lastUnlimited,
                                            unsigned options) {
  kernel::BallOperatorCriteria r{};
  r.minVolume = tol;
  r.qualityFactor = fifth;
  int* ints[] = {&r.minCavitySize, &r.maxCavitySize, &r.unused10, &r.maxRemovals, &r.maxAdditions,
                 &r.maxBoundaryFaces};
  for (int i = firstUnlimited; i >= 1 && i <= lastUnlimited; ++i) *ints[i - 1] = kNoLimit;
  r.options = options;
  return r;
}
constexpr kernel::ShellSwapOptions Narrow(double tol, double fourth, double fifth, int minRing, int maxRing,
                                          unsigned flags) {
  kernel::ShellSwapOptions r{};
  r.volumeFloor = tol;
  r.qualityFactor = fourth;
  r.qualityTarget = fifth;
  r.minRing = minRing;
  r.maxRing = maxRing;
  r.flags = flags;
  return r;
}
}  // namespace detail

inline constexpr RecoveryParams kRecoveryParamsTemplate{
    detail::Wide(0.01, 0.01, 3, 5, 0x303F8),
    detail::Wide(0.01, 0.0, 2, 5, 0x303F8),
    detail::Wide(0.01, 0.0, 2, 5, 0x303F8),
    detail::Wide(0.01, 1.01, 2, 6, 0x303FC),
    detail::Wide(0.01, 0.0, 2, 5, 0x30098),
    detail::Wide(0.01, 0.0, 2, 5, 0x30098),
    detail::Narrow(0.01, 0.01, 0.0, 3, 7, 0x301E),
    detail::Narrow(0.01, 1.01, 0.1, 3, 6, 0x301E),
    detail::Narrow(0.01, 1.01, 0.1, 3, 6, 0x301E),
    detail::Narrow(0.01, 1.01, 0.0, 3, 6, 0x301E),
    detail::Narrow(0.01, 1.01, 0.0, 3, 6, 0x3012),
    detail::Wide(0.01, 0.0, 0, 0, 0xC3F),
    detail::Wide(0.01, 0.01, 0, 0, 0xC3F),
    detail::Wide(0.01, 1.01, 0, 0, 0xC3F),
    detail::Wide(0.01, 0.01, 0, 0, 0xC3C),
    /*edgeEnforcementBudgetScale*/ 0.0,
    /*triangleEnforcementBudgetScale*/ 0.0,
    /*edgeRecoveryBudgetScale*/ 0.0,
    /*triangleInsertionBudgetScale*/ 0.0,
    /*vertexOptimisationProbability*/ 0.0,
    /*aroundMissingProbability*/ 1.0,
    /*steinerSpread*/ 0.0,
    /*steinerPairProbability*/ 0.0,
    /*apexSteinerProbability*/ 0.0,
    /*crossingSteinerProbability*/ 0.0,
    /*steinerVertexProbability*/ 0.0,
    /*steinerBallRounds*/ 1.0,
    /*optimizeAroundTriangleProbability*/ 0.5,
    /*segmentSwapProbability*/ 1.0,
    /*vertexOptimisationRounds*/ 21,
    /*ballEdgeTries*/ 1,
    /*randomMoveRounds*/ 0.0,
    /*intersectionsTolerated*/ 0,
    /*resilientRound*/ 0,
};

// The driver's iteration settings, written by the change. A_x is the soft budget of a pass
// (after it the pass stops when its success ratio is below the threshold), B_x the hard
// one; "all" serves the first edge and triangle passes, E and T the later ones.
struct RecoveryIterationSettings {
  int cycle = 0;  // 0 at the start of a pass, then 1 to 10 over the deterministic changes
  int minA = 0;
  int minB = 0;
  double fA = 0.0;
  double fB = 0.0;
  double successThreshold = 0.0;
  int budgetAllA = 0;
  int budgetAllB = 0;
  int budgetEdgesA = 0;
  int budgetEdgesB = 0;
  int budgetTrianglesA = 0;
  int budgetTrianglesB = 0;
};

// The missing counts the budgets are taken from: all entities, edges, triangles.
struct MissingCounts {
  int all = 0;
  int edges = 0;
  int triangles = 0;
};

namespace Insertion {

// Sets the tolerance (first double) of all fifteen records.
void SetOperatorTolerances(RecoveryParams& p, double t);

// The relaxation factor of iteration k: in the first pass 1.0 up to 10, 0.9 up to 100,
// 0.5 up to 500, 0.1 up to 2000 and 0.05 beyond; 1.0 throughout the second pass.
double RelaxationFactor(int iteration, bool secondPass);

// The change for iteration k (counted from 1 in each pass). Reads the kernel's copy of
// EnforceNumericalResolution and draws from the kernel's generator, in this order: one
// fraction r when the relaxation factor f is below 1 (the random set is taken when f < r),
// the seven draws of the random set when it is taken, then the segment-swap draw and,
// when that exceeds 0.1, its acceptance test. Logs "  Surface recovery parameters change
// : k (f)" at level 1 and, at maximal verbosity, the parameters at level 2.
void ChangeRecoveryParameters(kernel::Kernel& k, RecoveryParams& p, RecoveryIterationSettings& s, int iteration,
                              bool secondPass, const MissingCounts& missing);

}  // namespace Insertion

}  // namespace kyt::surface
