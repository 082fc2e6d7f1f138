#pragma once
// The states of the plain recovery driver that do the work of a step: the entity passes
// of states 2 to 7, the Steiner pairs of state 8, the Steiner ball optimisation of state
// 9, and the small sweeps every step runs before its state. Internal to the driver.
#include "foundation/kernel/kernel_fwd.hpp"
#include "surface/insertion/algorithms/recovery_params.hpp"

namespace kyt::surface::Insertion {

struct Context;

// What the states of one pass share with the driver.
struct PassState {
  RecoveryParams params = kRecoveryParamsTemplate;
  RecoveryIterationSettings settings;
  bool secondPass = false;  // the pass with resilientRound = 1
  bool enforceResolution = false;  // the kernel's copy of EnforceNumericalResolution
  int iteration = 0;  // the high-level iteration k of the pass
  // The counts of the last entity pass.
  int successes = 0;
  int tries = 0;
};

// The missing counts of the set: list entries less removed ones.
int MissingEdgeCount(const Context& context);
int MissingTriangleCount(const Context& context);

// States 2 to 7: one walk over the missing edges (2, 4, 6) or triangles (3, 5, 7) under
// the state's budgets. Fills successes and tries; returns the first non-zero code.
int RunEntityPass(kernel::Kernel& k, Context& context, PassState& pass, int state);
// State 8.
int RunSteinerPairs(kernel::Kernel& k, Context& context, PassState& pass);
// State 9.
int RunSteinerBallOptimisation(kernel::Kernel& k, Context& context, PassState& pass);
// State 1: an index map of 111111 entries and a work-list bundle of 11111 made on the
// kernel and released at once; std::bad_alloc when either cannot be had.
void ProbeMemory(kernel::Kernel& k);

// Sets 0x04 on every listed missing triangle (without it) whose first side between two
// surface vertices that is a kernel edge flagged 0x10 exists, counting it once.
void MarkUnrecoverableTriangles(kernel::Kernel& k, Context& context);
// Removes the edges with a split vertex that no triangle uses any more.
int RemoveUnusedSplitEdges(kernel::Kernel& k);

}  // namespace kyt::surface::Insertion
