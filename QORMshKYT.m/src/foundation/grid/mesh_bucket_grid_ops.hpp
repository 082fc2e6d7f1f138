#pragma once
// The kernel's use of its bucket grids: inserting a vertex into the vertex grid,
// releasing the background tessellation's grids, the kernel-box test and the box of a
// surface-grid item.
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {

namespace KernelMesh {
// Inserts vertex v into the vertex grid as a point (root node, depth 0).
// 0; -1 without a grid or for an id out of range; -5 when memory ran out.
int InsertVertexInGrid(Kernel& k, int v);

// Releases the three background-tessellation grids and their search stacks and clears
// the pointers (and the geometry view they read).
void FreeTessellationGrids(Kernel& k);

// True when, on some axis, vertex v lies below the kernel box's lower corner minus t or
// above its upper corner plus t. False for an id out of range.
bool IsVertexOutsideBox(const Kernel& k, int v, double t);

// The box (lo, hi: three doubles each) of a surface-grid item {id, kind}: the two
// vertices of edge id for kind 2, the three vertices of triangle id otherwise. Writes
// nothing and returns false when an argument is null or the id is out of range.
bool SurfaceGridItemBox(const Kernel& k, const int* item, double* lo, double* hi);
}  // namespace KernelMesh

}  // namespace kyt::kernel
