#pragma once
// The resilient recovery's removal of a Steiner (or other free) vertex V: its ball is
// collapsed onto a candidate neighbour; when every collapse is refused the collapse is
// prepared, within fixed budgets, and tried again:
//   phase A  passes of collapses onto every candidate, separated by random swaps of V's
//            ball edges (at most A passes);
//   phase B  per candidate, with one budget of A collapse attempts in all: a move of V
//            toward the candidate, relocations of its free neighbours, ball-edge swaps,
//            auxiliary Steiner points next to a neighbour (at most H per call), and
//            random swaps of the edges and faces of V's link.
// The candidates are the targets (last to first), then the ball vertices of V that the
// table T holds (last first), shuffled from the kernel's random state with the nearest
// brought first. Entities of the kernel's vertex and edge work sets are never swapped or
// used as a swap partner. There is no final collapse onto an arbitrary ball vertex.
//
// Result: the candidate V collapsed onto (V is retired then), -1 when V had no
// tetrahedron on entry (V is retired then too, without any random draw), 0 when V stays.
// Kernel failures throw: std::bad_alloc for -5 (and for lists or vertex storage that
// cannot grow), KernelException "A KYT Legacy kernel error occurred" for any other code.
// The mesh keeps what the completed operations did.
//
// Work structures from the context: shell context 3, work lists 3 (V's ball) and 4 (a
// neighbour's ball), the three removal lists (the candidates, the free neighbours, the
// tetrahedra a relocation touched). The operator records are the strict removal records
// (Insertion::ResolutionRemovalRecords).
namespace kyt::kernel {
struct BallOperatorCriteria;
struct IntList;
struct KernelWorkLists;
struct KeyTable1;
}  // namespace kyt::kernel

namespace kyt::surface::InsertionENR {

struct Context;

int RemoveSteinerVertex(Context& context, int v, const int* targets, int n, const kernel::KeyTable1* table,
                        int maxAuxiliaryPoints, int attempts);

// Moves the centre s of the built ball in `ball`: toward the centroid of its ball
// vertices unless s is in the vertex work set, then toward the ball vertices from a
// random start (only work-set ones for a work-set centre), at most `budget` of them
// (every ball vertex when the budget is below 1 or s is in the work set). lower, upper
// and steps are MoveBall's tMin, tFirst and step count. The failure recording of the
// bundle is on exactly when `touched` is given; the tetrahedra that stopped each failed
// move are appended to it. 1 when s moved, else 0 (also without a record).
int RelocateVertex(Context& context, kernel::KernelWorkLists& ball, double lower, double upper, int steps,
                   int budget, const kernel::BallOperatorCriteria* record, kernel::IntList* touched);

}  // namespace kyt::surface::InsertionENR
