#pragma once
// Point location with exact orientations: a walk toward the point that crosses only
// faces the point lies strictly beyond, and a scan of every tetrahedron when the walk
// runs out of steps or leaves the mesh, so that a point inside the mesh is always found.
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {

namespace KernelMesh {
// Writes a live tetrahedron that holds q (inside or on its boundary, by exact
// orientations), 0 when no tetrahedron holds q (q outside the mesh, or no tetrahedron
// at all). The walk starts at `start` (0 or a freed slot: the last live tetrahedron),
// never turns straight back, takes its faces in an order that varies from step to step
// (so that it cannot cycle on a mesh that is not Delaunay), and gives way to the scan
// after `maxSteps` steps (a guard; on a Delaunay mesh the walk ends on its own).
// 0, or -1 for a null argument or missing neighbours.
int LocatePointExactly(Kernel& k, const double* q, int start, int maxSteps, int* outTetra);
}  // namespace KernelMesh

}  // namespace kyt::kernel
