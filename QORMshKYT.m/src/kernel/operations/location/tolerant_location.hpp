#pragma once
// Location of a point within a tolerance: the walk that also accepts tetrahedra the point
// lies on (or, with backtracking, the least violated tetrahedron), and the collection of
// every tetrahedron within the numerical resolution of a point.
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {

struct IntList;

namespace KernelMesh {
// Locates q starting at `start` (0: the last live tetrahedron). Per tetrahedron the
// tolerance is max(1e-5, 1e-14 L^3), L the largest extent of its bounding box.
// - A tetrahedron holding q with every determinant at least 1e-5 replaces the list.
// - Mode 0 (walk only): where the walk ends, the tetrahedron is appended when q lies in
//   it within the tolerance; otherwise nothing is appended.
// - Mode non-zero (walk with backtracking): the list is emptied on entry and used as the
//   stack of pending tetrahedra; the search restarts from unvisited slots until a
//   tetrahedron holds q (most negative determinant at least -1e-11) or every tetrahedron
//   was visited. The list ends with one tetrahedron: the one holding q, or the one whose
//   most negative determinant is largest. With no tetrahedron at all the error "Input
//   mesh probably contains bogus data" is sent and -1 returned.
// 0; -1 for a null argument, missing marks or neighbours or a dead start; -5 when the
// list cannot grow.
int LocatePointTetras(Kernel& k, const double* q, int start, int mode, IntList* result);

// Replaces the list with every tetrahedron that has a vertex, an edge or a face within
// 1.000001 x the numerical resolution of q, grown breadth-first from where q is
// located (whole edge shells are taken for a near edge, both sides for a near face).
// True when the list is not empty. Throws std::bad_alloc when memory runs out and
// KernelException "A KYT Legacy kernel error occurred" on any other failure (null
// argument, missing marks or neighbours).
bool CollectTetrasNearPoint(Kernel& k, const double* q, int start, IntList* result);
}  // namespace KernelMesh

}  // namespace kyt::kernel
