#pragma once
// Tetra neighbours: entry 4 (t - 1) + (k - 1) is the tetra across local face k of face
// table B, 0 on the hull. Allocated with capacity + 1 rows.
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {

namespace KernelMesh {
// Allocates and fills; a no-op when present. 0 or -5 (then the array is not kept).
int BuildTetraNeighbours(Kernel& k);
// Refills an existing array from every live tetra (a face carried by more than two
// tetrahedra links only its first two). 0 or -5.
int FillTetraNeighbours(Kernel& k);
void FreeTetraNeighbours(Kernel& k);
}  // namespace KernelMesh

}  // namespace kyt::kernel
