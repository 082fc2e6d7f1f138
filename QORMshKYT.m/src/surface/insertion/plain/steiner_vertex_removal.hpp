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
#include "kernel/operations/ball_operator_criteria.hpp"
#include "kernel/operations/shell_swap_options.hpp"

namespace kyt::kernel {
struct BallOperatorCriteria;
struct IntList;
struct KernelWorkLists;
struct KeyTable1;
struct ShellSwapper;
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

// The steps both recoveries' removals share (the resilient one throws their codes).
//
// The strict operator records of the resolution twin and of the resilient removal, each
// with the volume floor 1e-8: the ball of the removed vertex, its collapses and moves
// (options 0xc07); the neighbours' balls and relocations (the same, quality factor
// 1.000001); the shells of the edge splits (rings 3 to INT_MAX, flags 0x301e); the shell
// swaps of ball and link edges and the face swaps (quality factor 1.000001, rings 3 to 8,
// flags 0x301e).
struct RemovalRecords {
  kernel::BallOperatorCriteria ball;
  kernel::BallOperatorCriteria neighbourBall;
  kernel::ShellSwapOptions shell;
  kernel::ShellSwapOptions swap;
};
const RemovalRecords& ResolutionRemovalRecords();
//
// Appends the removal candidates of the centre of the built ball to `list`: the caller's
// array from the last to the first, then the ball vertices (last first) that `allowed`
// holds; then, when asked, shuffles them (for position i = 1..n a draw j in 0..n-1 and
// positions i and j + 1 swapped, no draw below two entries) and brings the one nearest to
// the centre (the first on ties) to the front. 0 or -5.
int BuildRemovalCandidates(kernel::Kernel& k, const kernel::KernelWorkLists& ball, const int* candidates, int count,
                           const kernel::KeyTable1* allowed, bool nearestFirst, bool shuffle, kernel::IntList* list);
// Swaps of the link of the centre v of the built ball: each ball tetrahedron (last first)
// taken with `probability`, the three edges of its face opposite v, then, in a second
// sweep, that face. An input edge (two surface vertices and a stored edge), an edge of
// the edge work set and an edge or face wholly in the vertex work set are left alone.
// Shell swaps run with force 1 and `budget`. progress = true after the first change.
int SwapLinkOf(kernel::Kernel& k, kernel::ShellSwapper& shell, const kernel::KernelWorkLists& ball,
               const kernel::ShellSwapOptions* swap, double probability, int budget, bool* progress);
// Shell swaps of the ball edges (v, w) of the centre v of the built ball, w from the last
// ball vertex to the first, each taken with probability scale / (ball vertices + 0.001),
// never `excluded` (0: none) nor a vertex of the vertex work set; the shell is built from
// the tetrahedron that first showed w when it holds the edge. Shell swaps run with force 1
// and `budget`. swapped = true after the first shell swapped away (anyProgress: or any
// preparatory swap). 0 or the first kernel code.
int SwapBallEdgesOf(kernel::Kernel& k, kernel::ShellSwapper& shell, const kernel::KernelWorkLists& ball,
                    const kernel::ShellSwapOptions* swap, double scale, int budget, int excluded, bool anyProgress,
                    bool* swapped);
// Splits the edge (v, u), its shell built from tetrahedron `seed` (0: any), at a new
// kind-5 vertex at 0.01 v + 0.99 u by `split`; a vertex that does not go in is retired at
// once. done = 1 when it went in (0 too when the edge has no shell). 0, -5 when no vertex
// can be added, or the first kernel code.
int SplitEdgeNextTo(kernel::Kernel& k, kernel::ShellSwapper& shell, int v, int u, int seed,
                    const kernel::ShellSwapOptions* split, int* done);

// How a relocation records and budgets: `record` sets the bundle's failure recording
// (`clearUnrecorded`: clears it otherwise); `wholeBallInWorkSet` gives a centre in the
// vertex work set a budget of every ball vertex.
struct RelocationRule {
  bool record = false;
  bool clearUnrecorded = false;
  bool wholeBallInWorkSet = false;
};
// The relocation frame of the twins above (moved = 1 on the first successful move).
int RelocateBallCentre(kernel::Kernel& k, kernel::KernelWorkLists& ball, double w1, double w2, int moveBits,
                       int maxTries, const kernel::BallOperatorCriteria* options, kernel::IntList* output,
                       RelocationRule rule, int* moved);
}  // namespace Insertion

}  // namespace kyt::surface
