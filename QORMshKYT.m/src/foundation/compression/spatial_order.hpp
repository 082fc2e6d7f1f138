#pragma once
// Renumbering of the tetrahedra along the Hilbert curve, so that tetrahedra close in space
// get close ids and a ball, a shell or a walk touches few memory blocks. The mesh stays
// the same set of tetrahedra; only their ids change, in a way that depends on the mesh
// alone (deterministic).
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {

// Live tetrahedra from which a mesh outgrows the processor's caches (some 40 MB of mesh):
// from there the fill takes its front in curve order and the optimiser starts from
// tetrahedra in curve order.
inline constexpr int kCurveOrderTetraFloor = 1 << 18;

// Cells a side of the curve's grid over the kernel box, as bits: 1,024 cells, far finer
// than the spacing of the largest meshes' vertices.
inline constexpr int kCurveOrderBits = 10;

namespace KernelMesh {
// Every live tetrahedron takes the slot of its rank in the curve's order of the least key
// of its vertices (over the kernel box's grid of 2^kCurveOrderBits cells a side): the
// tetrahedra around a vertex come together, ties keep their old order. The deleted slots
// go, as a compression drops them. Every neighbour id, the vertex links and the
// complexes' tetrahedron lists follow; the per-tetrahedron arrays and vectors (the
// caller's tracking handles and element indices too) move with their tetrahedron. 0, or
// -5 (out of memory, before anything moved).
int RenumberTetrahedraAlongCurve(Kernel& k);
}  // namespace KernelMesh

}  // namespace kyt::kernel
