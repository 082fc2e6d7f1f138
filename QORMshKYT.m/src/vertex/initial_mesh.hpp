#pragma once
// The first tetrahedral mesh of the vertex step: the enlarged cube of the scaling, [0, L]
// on each axis in normalised units, cut into five tetrahedra.
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::vertex::InitialMesh {

// Appends the cube's eight corners (kind 0, in the order (0,0,0), (L,0,0), (L,L,0),
// (0,L,0), then the same at z = L) and five positive tetrahedra with their neighbours:
// four cut off the corners 2, 4, 5 and 7, the fifth is central. Every corner gets the
// local size and the isotropic size 0.707 L (the tensor of that size when anisotropic).
// Installs the alternate quality measures first and requests the metric, neighbour and
// local-size arrays it writes when they are absent. 0, or -5 when storage cannot grow
// (what was appended before stays).
int BuildBoxMesh(kernel::Kernel& k);

// The links the insertion needs on the new mesh: incident counts, vertex -> tetrahedron
// and the circumspheres, each code through CheckLegacyError.
void StopJobTask(kernel::Kernel& k);

}  // namespace kyt::vertex::InitialMesh
