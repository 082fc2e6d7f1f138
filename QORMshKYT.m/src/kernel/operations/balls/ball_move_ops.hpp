#pragma once
// Relocation of the centre of a ball built by KernelMesh::BuildBall: a bounded line
// search toward a target point that keeps every ball tetrahedron above a volume floor
// (and, with a positive quality factor, above a quality threshold) and the centre's edges
// within the kernel's edge-length bounds; wrappers that choose the target; and the
// smoothing of the centre toward the mean of its ideal positions. Only the centre's
// coordinates, the ball's measure caches, byte marks and the vertex flag 0x08 change, so
// the ball stays valid for further moves of the same centre.
//
// Search settings of MoveBall: `maxSteps` extra trials after the first, the smallest
// fraction `tMin` and the first fraction `tFirst`, the centre being tried at
// t x target + (1 - t) x start. Callers elsewhere name these differently: "option bits
// 12 / 5 / 10 / 8" are step counts (MoveBallExcluding's "bits 0x4 and 0x8" are 12 steps),
// "weights" or "lower, upper" are tMin and tFirst, and "mode 7, 0.001, 1.0" is 7 steps,
// tMin 0.001, tFirst 1.0.
//
// Codes: 0 (the out-value says what was done), -1 bad argument, -5 out of memory, or the
// code of a failing kernel routine. A refusal or a search without an accepted trial
// returns 0 with the centre exactly where it was.
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {

struct KernelWorkLists;
struct BallOperatorCriteria;

namespace KernelMesh {
// `moved` receives the number of accepted trial positions, 0 when the centre did not
// move. With maxSteps 0 a single trial at the target decides. Otherwise a tMin or
// tFirst that is not positive counts as 1.0, both are clamped to [1e-6, 1] and tFirst
// to at least tMin; the search tries tFirst, then tMin, then halves the interval
// between the last accepted and the last failed fraction, at most maxSteps + 1 trials.
int MoveBall(KernelWorkLists& bundle, const double* target, const BallOperatorCriteria* criteria,
             int maxSteps, double tMin, double tFirst, int* moved);
// 12 steps, the given tMin, tFirst 1.0.
int MoveBallLineSearch(KernelWorkLists& bundle, const double* target, double tMin,
                       const BallOperatorCriteria* criteria, int* moved);
// One trial at the target itself.
int MoveBallUnit(KernelWorkLists& bundle, const double* target, const BallOperatorCriteria* criteria,
                 int* moved);
// One full step onto the ball vertex nearest to the centre (first met on ties): a
// perturbation for randomized repair loops. An empty ball gives moved = 0.
int MoveBallTowardBallVertex(KernelWorkLists& bundle, const BallOperatorCriteria* criteria, int* moved);
// 12 steps toward a vertex of a ball tetrahedron drawn with the kernel's generator (the
// centre itself may be drawn: nothing moves then). An empty ball gives moved = 0.
int MoveBallTowardRandomVertex(KernelWorkLists& bundle, double tMin, double tFirst,
                               const BallOperatorCriteria* criteria, int* moved);
// Tries ball vertices as targets (12 steps each) in a cyclic order from a random start
// until one move succeeds; at most maxTries tries (all vertices when maxTries is not
// positive or not below their number). moved is 1 when a move succeeded, else 0.
int MoveBallVariant(KernelWorkLists& bundle, double tMin, double tFirst, int maxTries,
                    const BallOperatorCriteria* criteria, int* moved);

// Moves the centre toward the mean of its ideal positions: over each plain ball
// tetrahedron the apex of a near-regular tetrahedron on the opposite face, over each
// complex the apexes of ideal triangles and quadrilaterals on the complex faces around
// the centre. 4 steps with tMin 0.33 (7 steps and tMin 0.001 when the ball holds a
// complex). `optimized` is 1 when the centre moved. `unused` is not read.
int OptimizeBall(KernelWorkLists& bundle, int unused, const BallOperatorCriteria* criteria,
                 int* optimized);
int OptimizeBallDefault(KernelWorkLists& bundle, const BallOperatorCriteria* criteria, int* optimized);

// The names other steps call these routines by.
inline int MoveBallExcluding(KernelWorkLists& bundle, const double* target, double tMin,
                             const BallOperatorCriteria* criteria, int* moved) {
  return MoveBallLineSearch(bundle, target, tMin, criteria, moved);
}
inline int PickRandomOperation(KernelWorkLists& bundle, double tMin, double tFirst,
                               const BallOperatorCriteria* criteria, int* moved) {
  return MoveBallTowardRandomVertex(bundle, tMin, tFirst, criteria, moved);
}
inline int MoveBallList(KernelWorkLists& bundle, const BallOperatorCriteria* criteria, int* moved) {
  return MoveBallTowardBallVertex(bundle, criteria, moved);
}
}  // namespace KernelMesh

}  // namespace kyt::kernel
