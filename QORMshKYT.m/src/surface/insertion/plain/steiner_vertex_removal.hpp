#pragma once
// Removal of a Steiner (or other free) vertex v by collapsing its ball onto a candidate
// neighbour, with an escalating preparation between collapse attempts:
//   phase 1  rounds of collapses onto every candidate, separated by swaps of v's ball
//            edges;
//   phase 2  per candidate, with one budget of `rounds` collapse attempts in all: moves
//            of v toward the candidate, relocation of the free neighbours that block the
//            move, ball-edge swaps, edge splits next to v (at most maxSplits per call),
//            and swaps of the edges and faces of v's link.
// The candidates are the caller's array (last to first), then the ball vertices of v in
// the allowed set (last ball vertex first), shuffled and with the nearest brought first
// when asked. Entities of the kernel's vertex and edge work sets are never swapped,
// split or used as a swap partner.
//
// RemoveSteinerVertex takes its operator records from the recovery parameters;
// RemoveSteinerVertexWithResolution uses fixed strict records and milder neighbour moves.
// Both return 0, -1 for a null parameter block (first twin) or out pointer, -5 when a
// list or the vertex reservation cannot grow, or the first non-zero kernel code. `out`:
// 0 when v stays, the candidate's id after a collapse (v is then retired), -1 when v had
// no tetrahedron on entry (v is retired then too). Work structures from the context:
// shell context 4, work lists 5 (v's ball) and 6 (a neighbour's ball), the three removal
// lists (the candidates, the neighbours, a scratch list).
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {
struct BallOperatorCriteria;
struct IntList;
struct KernelWorkLists;
struct KeyTable1;
}  // namespace kyt::kernel

namespace kyt::surface {

struct RecoveryParams;

namespace Insertion {
struct Context;

int RemoveSteinerVertex(kernel::Kernel& k, int v, const int* candidates, int candidateCount,
                        const kernel::KeyTable1* allowed, int nearestFirst, int shuffle, int maxSplits, int rounds,
                        const RecoveryParams* params, Context& context, int* out);
int RemoveSteinerVertexWithResolution(kernel::Kernel& k, int v, const int* candidates, int candidateCount,
                                      const kernel::KeyTable1* allowed, int nearestFirst, int shuffle, int maxSplits,
                                      int rounds, Context& context, int* out);

// Moves the centre of the built ball in `ball`: toward the centroid of its ball vertices
// first (unless it is in the vertex work set), then toward ball vertices from a random
// start (only work-set ones for a work-set centre), at most maxTries tries (all when
// maxTries < 1). moveBits, w1 and w2 are MoveBall's step count, tMin and tFirst. After each
// failed move the tetrahedra that stopped it are appended to `output` when given. moved = 1
// on the first success. RelocateVertex always records them; the resolution twin only when
// an output list is given.
int RelocateVertex(kernel::Kernel& k, kernel::KernelWorkLists& ball, double w1, double w2, int moveBits,
                   int maxTries, const kernel::BallOperatorCriteria* options, kernel::IntList* output, int* moved);
int RelocateVertexWithResolution(kernel::Kernel& k, kernel::KernelWorkLists& ball, double w1, double w2,
                                 int moveBits, int maxTries, const kernel::BallOperatorCriteria* options,
                                 kernel::IntList* output, int* moved);
}  // namespace Insertion

}  // namespace kyt::surface
