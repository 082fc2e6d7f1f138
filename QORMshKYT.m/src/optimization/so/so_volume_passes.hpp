#pragma once
// The volume passes of the surface-volume optimization, which repair the tetrahedra
// behind the marked surface triangles:
// - so_optimise_volume_armor puts temporary armor points (vertex kind 7) in front of small
//   marked triangles that sit under long tetrahedra;
// - so_optimise_volume_armor_connectivity swaps the edge shells around those points and
//   then tries to remove them;
// - so_optimise_volume_topology swaps edge shells of poor tetrahedra resting on marked
//   triangles.
//
// Each returns a kernel code (0, -1 for a missing argument or work record, -5 when memory
// ran out, or the code of a failing operator, which ends the pass) and writes its count.
//
// Tolerances: the shell and cavity operations of these passes take the geometric
// tolerance 1e-8 as their volume floor; the context's shell tolerance is the local
// remesher's floor (so_reset_operator) and is not read here.
#include "optimization/so/so_context.hpp"

namespace kyt::kernel {

// count: the armor points inserted. -1 without the context's first integer list. A point
// whose insertion failed stays in the vertex array without tetrahedra.
int so_optimise_volume_armor(so_context& context, int* count);

// count: always 0. Every live kind-7 vertex that has tetrahedra, in id order: the shells
// of its edges swapped, then its ball collapsed, which removes it.
int so_optimise_volume_armor_connectivity(so_context& context, int* count);

// count: the shell swaps. For every live tetrahedron of quality at most the second "vol"
// bound that rests on a marked triangle, the first swappable edge from a vertex of the
// triangle to the opposite vertex; an edge between two surface vertices that the kernel
// joins by an edge is never swapped.
int so_optimise_volume_topology(so_context& context, int* count);

}  // namespace kyt::kernel
