#pragma once
// Recovery of a missing input edge (a, b) when enforcement alone cannot make it a mesh
// edge: a walk from a to b that removes what is in the way by swaps, inserts Steiner
// vertices where it must, shortens the chain of vertices it built and, in the second
// pass, replaces an edge that crosses another boundary entity by the chain of its pieces.
//
// The walk keeps a path (a .. the current vertex s) and a stack of targets (b at the
// bottom, the current target t on top). One step from s toward t, in this order: follow
// the split vertex of an earlier replacement of (s, t); (s, t) present, or enforced;
// a vertex of s's ball on the segment joins the path; the link edge or the opposite face
// of s's ball that the segment crosses is swapped away or split by a Steiner vertex
// (kind 5, or kind 3 when it splits a boundary edge or triangle in the second pass);
// when nothing crossed can go, the stuck fallbacks: collapses of the free vertices around
// s and t, optimisation of the free vertices met, a midpoint on the segment, a move of s,
// a larger tolerance (second pass), enforcement retries; last, the segment is given up
// and the walk goes on from t. Afterwards the path is shortened by removing its free
// vertices (RemoveSteinerVertex) where their two path neighbours can be joined.
//
// In the first pass a crossing with another boundary entity (a surface vertex on the
// edge, a crossed boundary edge, a pierced boundary triangle) is flagged on both (edge
// 0x10, triangle 0x04, each counted once), reported once and ends the call; in the second
// pass (RecoveryParams::resilientRound = 1) the crossing point joins both entities and
// the edge is replaced by the chain of its pieces, each a new kernel edge with the edge's
// attributes, recorded through the split table ("replacing edge non-compatiblity" at
// level 2 when a piece already had a record).
//
// Lengths are kernel units. The tolerance starts at 0.001 x the scaled numerical
// resolution, for every segment. Every action is bounded: 11111 operations, 111 Steiner
// vertices (1111 in the second pass), 111 collapses and 111 optimisations or moves per
// call, 11 enforcement retries, 6 escalations, 111 shortening sweeps. One spare kind-5
// vertex serves all refused insertions of a call and is retired on every way out.
//
// Context members used: the missing entities, the four edge work lists (path, targets,
// initial cavity, candidates), the vertex table (path and target vertices), the edge
// chain (the shortening list), the ball lists and work lists 2 (two balls), cavity map 1
// and shell context 1. The kernel's work sets hold the path vertices and sub-edges on
// return.
#include <vector>

#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::surface {

struct RecoveryParams;

namespace Insertion {
struct Context;

// result = 1 when the input edge (edge[0], edge[1]) is recovered (as a mesh edge or as a
// chain of split pieces). Returns 0 when the call ran to its end or stopped at a reported
// intersection, -1 for a null argument (nothing changed), -5 when storage cannot grow,
// else the first failing kernel code or the intersection report's code.
int RecoverEdge(kernel::Kernel& k, const int* edge, const RecoveryParams* params, Context& context, int* result);

// The twin for EnforceNumericalResolution (recovery state 6 with it on): the same frame
// without a parameter block (its operators read the driver's template records), a step
// that follows the whole edge (a, b) through the exit tetrahedron of s's ball, closeness
// against the scaled numerical resolution r (a vertex or crossing within 2.000001 r is on
// the edge; a Steiner point within 1.000001 r of s or t goes onto the crossed edge
// instead), edges and faces swapped once per call at most, and in the second pass
// (`secondPass` != 0) a refused Steiner insertion handed to the backtracking with s
// protected. No Steiner cap, tolerance escalation, clean-up, midpoint, move or
// enforcement: the budget of 11111 operations is its only bound; the shortening runs 3 to
// 21 sweeps through RemoveSteinerVertexWithResolution. Codes as RecoverEdge's (-1 for a
// null pair or result flag); std::bad_alloc when the spare vertex of an edge crossing
// cannot be appended or a swap table cannot grow.
int RecoverEdgeWithResolution(kernel::Kernel& k, const int* edge, int secondPass, Context& context, int* result);
// Test seam: the RecoverEdgeWithResolution calls so far in the process, on any thread.
int ResolutionEdgeRecoveryCalls();

// Test seam of RecoverEdge and RecoverEdgeWithResolution: a starting budget in place of 11111, and what the calls did.
// While a probe is installed (on the calling thread) every call resets its read-outs and
// fills them; the library never installs one.
struct EdgeRecoveryProbe {
  int startBudget = -1;  // >= 0: the budget every call starts with

  double startTolerance = 0.0;              // 0.001 x the scaled numerical resolution
  std::vector<double> escalatedTolerances;  // tol after every escalation, in order
  std::vector<int> escalationSegments;      // the segment (1, 2, ...) of each escalation
  std::vector<double> midpointLengths;      // |t - s|^2 of every midpoint insertion tried
  std::vector<int> sweepSplits;             // maxSplits H of every shortening sweep
  int segments = 0;                         // segments walked (reached or given up)
  int reachedEarly = 0;                     // segments reached by the split record, presence or enforcement
  int givenUp = 0;
  int steinerInserted = 0;                  // steps 6 and 7 and midpoints
  int crossingSwaps = 0;                    // shell and face swaps of steps 6 and 7
  int triesAfterGivenUp = 0;                // Steiner, midpoint or retry tried after a give-up
  std::vector<int> backtrackResults;        // resolution twin: the backtracking's result, per refusal
};
void SetEdgeRecoveryProbe(EdgeRecoveryProbe* probe);
}  // namespace Insertion

}  // namespace kyt::surface
