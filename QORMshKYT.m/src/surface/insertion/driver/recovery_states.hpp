#pragma once
// The states of the plain recovery driver that do the work of a step: the entity passes
// of states 2 to 7, the Steiner pairs of state 8, the Steiner ball optimisation of state
// 9, and the small sweeps every step runs before its state. Internal to the driver.
#include "foundation/kernel/kernel_fwd.hpp"
#include "surface/insertion/context/recovery_params.hpp"

namespace kyt::surface {
class EntitySet;
}

namespace kyt::surface::Insertion {

struct Context;

// The states of a pass of the driver. The values are those of the step lines of the log
// ("  Surface recovery (iteration n, state, k): ...") and never change.
enum class RecoveryState : int {
  kNone = 0,                            // none chosen yet, or none run yet
  kMemoryProbe = 1,                     // the memory probe before the entity passes
  kEnforceEdges = 2,                    // EnforceEdge on the missing edges
  kEnforceTriangles = 3,                // EnforceTriangle on the missing triangles
  kEnforceEdgesRepairing = 4,           // EnforceEdgeRepairing on the missing edges
  kEnforceTrianglesRepairing = 5,       // EnforceTriangleRepairing on the missing triangles
  kRecoverEdges = 6,                    // RecoverEdge (or its resolution twin) on the missing edges
  kInsertTrianglesGeneralised = 7,      // InsertTriangleGeneralised (or its twin) on the missing triangles
  kSteinerPairs = 8,                    // Steiner pairs on the missing triangles
  kSteinerBallOptimisation = 9,         // the ball optimisation of every live Steiner vertex
  kRemoveSteinerVertices = 10,          // RemoveSteinerVertices
  kOptimiseMissingEntityVertices = 11,  // OptimiseMissingEntityVertices
  kIterationChange = 12,                // cap and cut-off tests, the next iteration's parameters
};

// The entity passes 2, 4 and 6 walk the missing edges; 3, 5 and 7 the missing triangles.
inline bool IsEdgeState(RecoveryState state) { return static_cast<int>(state) % 2 == 0; }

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
int RunEntityPass(kernel::Kernel& k, Context& context, PassState& pass, RecoveryState state);
// State 8.
int RunSteinerPairs(kernel::Kernel& k, Context& context, PassState& pass);
// State 9.
int RunSteinerBallOptimisation(kernel::Kernel& k, Context& context, PassState& pass);
// State 1: an index map of kPassMapCapacity entries and a work-list bundle of
// kPassCapacity made on the kernel and released at once; std::bad_alloc when either
// cannot be had.
void ProbeMemory(kernel::Kernel& k);

// Sets 0x04 on every listed missing triangle (without it) whose first side between two
// surface vertices that is a kernel edge flagged 0x10 exists, counting it once. The
// resilient driver passes its own set.
void MarkUnrecoverableTriangles(kernel::Kernel& k, EntitySet& missing);
void MarkUnrecoverableTriangles(kernel::Kernel& k, Context& context);
// Removes the edges with a split vertex that no triangle uses any more.
int RemoveUnusedSplitEdges(kernel::Kernel& k);

}  // namespace kyt::surface::Insertion
