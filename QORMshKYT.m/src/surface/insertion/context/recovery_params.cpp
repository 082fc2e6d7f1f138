/*
 * Prepares the knobs of one surface recovery iteration: operator tolerances, step probabilities
 * and work budgets. ChangeRecoveryParameters takes either the next row of a fixed schedule or a
 * randomly drawn set, then derives the budgets from the missing counts. Only the schedule writes
 * the minima, factors, threshold and cycle position in the settings, so after a random set the
 * budgets still follow the last row taken. The record accessors turn a record number into a field,
 * which lets loops treat wide and narrow records alike.
 */
#include "surface/insertion/context/recovery_params.hpp"

#include <algorithm>

#include "foundation/diagnostics/log.hpp"
#include "foundation/kernel/kernel_random.hpp"
#include "foundation/kernel/single_kernel.hpp"

namespace kyt::surface {

namespace {

// Gives null for the narrow numbers 7 to 11 as well as for numbers outside 1 to 15.
kernel::BallOperatorCriteria* WideRecord(RecoveryParams& p, int record) {
  switch (record) {
    case 1: return &p.crossingCavityOptions;
    case 2: return &p.cavityOptions;
    case 3: return &p.wideOptions3;
    case 4: return &p.wideOptions4;
    case 5: return &p.wideOptions5;
    case 6: return &p.wideOptions6;
    case 12: return &p.collapseOptions;
    case 13: return &p.ballOptions;
    case 14: return &p.steinerBallOptions;
    case 15: return &p.wideOptions15;
    default: return nullptr;
  }
}

kernel::ShellSwapOptions* NarrowRecord(RecoveryParams& p, int record) {
  switch (record) {
    case 7: return &p.shellOptions;
    case 8: return &p.vertexShellOptions;
    case 9: return &p.narrowOptions9;
    case 10: return &p.narrowOptions10;
    case 11: return &p.narrowOptions11;
    default: return nullptr;
  }
}

// One row of the deterministic schedule.
struct ScheduleRow {
  double tolerance;
  double secondTolerance;
  int minA;
  double fA;
  int minB;
  double fB;
  double threshold;
};

// The tests run in ascending order and the first match wins, so each row covers what the one
// before left over: k = 5 fails k <= 4 and takes the row with second tolerance 0.0001. Tolerances
// shrink and budgets grow as k rises.
ScheduleRow FirstPassRow(int k) {
  if (k <= 2) return {0.01, 0.01, 111, 0.001, 111, 3.0, 0.3};
  if (k <= 4) return {0.001, 0.001, 111, 0.002, 200, 3.0, 0.2};
  if (k <= 6) return {0.001, 0.0001, 111, 0.002, 200, 3.0, 0.2};
  if (k <= 10) return {0.001, 0.0, 111, 0.002, 200, 3.0, 0.2};
  if (k <= 100) return {0.0001, 0.0, 111, 0.1, 500, 3.0, 0.1};
  if (k <= 200) return {0.0001, 0.0, 111, 1.0, 2200, 3.0, 0.1};
  if (k <= 1000) return {0.0001, 0.0, 111, 3.0, 2200, 7.0, 0.01};
  return {1e-8, 0.0, 111, 3.0, 2200, 7.0, 0.01};
}

// The second pass uses one row for all its iterations; only fA depends on the resolution option.
ScheduleRow SecondPassRow(bool enforceResolution) {
  return {1e-8, 0.0, 21, enforceResolution ? 2.0 : 0.25, 101, 1.0, 0.5};
}

void SetSecondTolerances(RecoveryParams& p, double t) {
  for (int r = 1; r <= kRecoveryRecordCount; ++r) {
    // Records 4, 8, 9 and 14 are skipped because their field is not a tolerance there; they keep
    // the template's 1.01.
    if (HasSecondTolerance(r)) RecordSecondTolerance(p, r) = t;
  }
}

// The Steiner probabilities of the cycle position c (1 to 10).
void ApplyCycle(RecoveryParams& p, int c) {
  if (c <= 5) {
    p.steinerBallRounds = 0.0;
    p.steinerPairProbability = 0.0;
    p.apexSteinerProbability = p.crossingSteinerProbability = 0.5;
    p.steinerVertexProbability = 1.0;
  } else {
    p.steinerBallRounds = 0.01;
    p.steinerPairProbability = 1.0;
    p.apexSteinerProbability = p.crossingSteinerProbability = c <= 7 ? 0.1 : 0.0;
    // Positions 6 to 8 give 0.1, 9 gives 1.0 and 10 gives 3.0, which means three passes.
    p.steinerVertexProbability = c <= 8 ? 0.1 : c == 9 ? 1.0 : 3.0;
  }
  p.vertexOptimisationProbability = 0.07;
  p.aroundMissingProbability = 0.1;
}

void TakeDeterministicSet(RecoveryParams& p, RecoveryIterationSettings& s, int k, bool secondPass,
                          bool enforceResolution) {
  const ScheduleRow row = secondPass ? SecondPassRow(enforceResolution) : FirstPassRow(k);
  Insertion::SetOperatorTolerances(p, row.tolerance);
  SetSecondTolerances(p, row.secondTolerance);
  s.minA = row.minA;
  s.fA = row.fA;
  s.minB = row.minB;
  s.fB = row.fB;
  s.successThreshold = row.threshold;
  // Turns 0 into 1 and 10 back into 1. Random iterations do not come through here, so they use up
  // no cycle position.
  s.cycle = s.cycle % 10 + 1;
  ApplyCycle(p, s.cycle);
}

// Leaves the first tolerances and steinerBallRounds as the last deterministic set made them. The
// order of the draws is part of the result: moving one changes which value each later field gets
// from the same generator state.
void TakeRandomSet(kernel::Kernel& k, RecoveryParams& p) {
  using kernel::KernelMesh::RandomFraction;
  p.steinerPairProbability = RandomFraction(k);
  p.apexSteinerProbability = RandomFraction(k);
  p.crossingSteinerProbability = RandomFraction(k);
  p.steinerVertexProbability = 5.0 * RandomFraction(k);
  // One draw is shared by all the records that have a second tolerance.
  SetSecondTolerances(p, 0.01 * RandomFraction(k));
  p.vertexOptimisationProbability = 0.3 * RandomFraction(k);
  p.aroundMissingProbability = RandomFraction(k);
}

// The product is truncated before 1 is added, and the minimum wins when few entities are missing.
// With 50 missing at iteration 1, A is max(111, 0 + 1) = 111 and B is max(111, 150 + 1) = 151.
int Budget(int minimum, int n, double factor) {
  return std::max(minimum, static_cast<int>(static_cast<double>(n) * factor) + 1);
}

double RandomMoveRounds(int k) {
  if (k <= 10) return 0.0;
  if (k <= 30) return 0.0001;
  if (k <= 100) return 0.001;
  if (k <= 200) return 0.01;
  if (k <= 500) return 0.1;
  return 1.0;
}

void SetBudgetScales(RecoveryParams& p, int k, bool secondPass, bool enforceResolution) {
  // These runs give edge recovery and triangle insertion their full scale and the enforcement
  // steps none, whatever the iteration.
  if (secondPass || enforceResolution) {
    p.edgeRecoveryBudgetScale = p.triangleInsertionBudgetScale = 1.0;
    p.edgeEnforcementBudgetScale = p.triangleEnforcementBudgetScale = 0.0;
    return;
  }
  // These starting values are the ones that stay for k above 100; the branches below replace them
  // for earlier iterations.
  double edge = 0.001, triangle = 0.0001;
  if (k <= 10) {
    edge = triangle = 0.0;
  } else if (k <= 20) {
    edge = triangle = 0.1;
  } else if (k <= 30) {
    edge = 0.2;
    triangle = 0.1;
  } else if (k <= 100) {
    edge = 0.02;
    triangle = 0.05;
  }
  p.edgeRecoveryBudgetScale = edge;
  p.triangleInsertionBudgetScale = triangle;
  p.edgeEnforcementBudgetScale = p.triangleEnforcementBudgetScale = k > 100 ? 0.01 : 0.0;
}

}  // namespace

// The number must be 1 to 15: a null from the narrow lookup is taken to mean a wide record, and
// that pointer is used without a further test.
double& RecordTolerance(RecoveryParams& p, int record) {
  if (kernel::ShellSwapOptions* n = NarrowRecord(p, record)) return n->volumeFloor;
  return WideRecord(p, record)->minVolume;
}

double& RecordSecondTolerance(RecoveryParams& p, int record) {
  if (kernel::ShellSwapOptions* n = NarrowRecord(p, record)) return n->qualityFactor;
  return WideRecord(p, record)->qualityFactor;
}

double RecordTolerance(const RecoveryParams& p, int record) {
  // The cast selects the overload that returns a reference; without it this function would call
  // itself. The field is only read.
  return RecordTolerance(const_cast<RecoveryParams&>(p), record);
}

double RecordSecondTolerance(const RecoveryParams& p, int record) {
  return RecordSecondTolerance(const_cast<RecoveryParams&>(p), record);
}

void Insertion::SetOperatorTolerances(RecoveryParams& p, double t) {
  for (int r = 1; r <= kRecoveryRecordCount; ++r) RecordTolerance(p, r) = t;
}

// Serves as the threshold a random fraction must exceed for the random set to be taken, so the
// lower the factor, the more often that set is used.
double Insertion::RelaxationFactor(int k, bool secondPass) {
  if (secondPass || k <= 10) return 1.0;
  if (k <= 100) return 0.9;
  if (k <= 500) return 0.5;
  if (k <= 2000) return 0.1;
  return 0.05;
}

void Insertion::ChangeRecoveryParameters(kernel::Kernel& k, RecoveryParams& p, RecoveryIterationSettings& s,
                                         int iteration, bool secondPass, const MissingCounts& missing) {
  const bool enforceResolution = k.mesh.options.enforceNumericalResolution != 0;
  const double f = RelaxationFactor(iteration, secondPass);
  kernel::LogLine(k, 1, "  Surface recovery parameters change : ", iteration, " (", f, ")");

  // The first test also keeps the generator untouched when f is 1.0. As f is 1.0 up to iteration
  // 10, a pass counted from 1 begins with schedule rows, and the settings are filled before a
  // random set can rely on them.
  const bool random = f < 1.0 && f < kernel::KernelMesh::RandomFraction(k);
  if (random) {
    TakeRandomSet(k, p);
  } else {
    TakeDeterministicSet(p, s, iteration, secondPass, enforceResolution);
  }

  // Recomputed after either kind of set, because the missing counts can differ at each iteration
  // even when the minima and factors do not.
  s.budgetAllA = Budget(s.minA, missing.all, s.fA);
  s.budgetAllB = Budget(s.minB, missing.all, s.fB);
  s.budgetEdgesA = Budget(s.minA, missing.edges, s.fA);
  s.budgetEdgesB = Budget(s.minB, missing.edges, s.fB);
  s.budgetTrianglesA = Budget(s.minA, missing.triangles, s.fA);
  s.budgetTrianglesB = Budget(s.minB, missing.triangles, s.fB);
  p.randomMoveRounds = RandomMoveRounds(iteration);
  // Accumulates over the iterations: starting from the template's 0.0 it is about 0.05 at the
  // fifth change, and only a new copy of the template resets it.
  p.steinerSpread += 0.01;
  // The second draw happens only in this branch, so the number of values taken from the generator
  // varies between iterations.
  if (kernel::KernelMesh::RandomFraction(k) > 0.1) {
    p.segmentSwapProbability = kernel::KernelMesh::RandomAccept(k, 0.4) ? 0.05 : 0.001;
  } else {
    p.segmentSwapProbability = 1.0;
  }
  // Replaces the template's 0.5 from the first change onwards.
  p.optimizeAroundTriangleProbability = 0.0;
  SetBudgetScales(p, iteration, secondPass, enforceResolution);

  kernel::LogLine(k, 2, "  Surface recovery parameters : ", s.minA, " ", s.minB, " ", p.steinerSpread, " ",
                  p.shellOptions.volumeFloor, " ", p.shellOptions.qualityFactor, " ", p.apexSteinerProbability,
                  " ", p.crossingSteinerProbability, " ", p.steinerPairProbability, " ", p.steinerBallRounds,
                  " ", p.steinerVertexProbability, " ", p.aroundMissingProbability, " ",
                  p.vertexOptimisationProbability, " ", p.randomMoveRounds, " ",
                  p.optimizeAroundTriangleProbability, " ", p.segmentSwapProbability, " ", s.fA, " ", s.fB);
}

}  // namespace kyt::surface
