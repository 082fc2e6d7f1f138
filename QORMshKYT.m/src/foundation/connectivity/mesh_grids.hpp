#pragma once
// Creation and release of the kernel's vertex grid (points, with a range and a
// nearest-point search stack) and surface grid (edges kind 2, triangles kind 3).
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {

namespace KernelMesh {
// Every vertex with a vertex tetra and a kind other than 2, over the kernel box. Needs
// the vertex -> tetra links (-1 without); a no-op when the grid exists; -5 on failure,
// leaving no grid; 0.
int CreateVertexGrid(Kernel& k);
void FreeVertexGrid(Kernel& k);
// Enters into the vertex grid the auxiliary vertices (kind 2: armor and gravity-centre
// points) whose linked tetrahedron carries the byte stamp `stamp`, once each (a vertex
// already there is not entered twice). The vertex step keeps them out of the grid so
// that they never block a surface vertex; once the surface is in, those left inside a
// domain to fill are vertices like any other, and a fill that does not see them puts
// its points next to them. 0; -1 without a grid, the links or the byte stamps; -5.
int EnterAuxiliaryVerticesInGrid(Kernel& k, int stamp);
// Free explicit edges and every live triangle over the kernel box widened by 0.001 of
// each extent. A no-op when the grid exists; -5 on failure, leaving no grid; 0.
int CreateSurfaceGrid(Kernel& k);
void FreeSurfaceGrid(Kernel& k);
}  // namespace KernelMesh

}  // namespace kyt::kernel
