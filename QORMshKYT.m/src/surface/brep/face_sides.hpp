#pragma once
// The side rule: which surface triangle lies on a face of a tetrahedron, and on which of
// its sides the tetrahedron lies. With d the tetrahedron's vertex off the triangle
// (a, b, c), the side is +1 when (a, b, c, d) is an even permutation of the tetrahedron's
// vertex order and -1 when it is odd.
#include "foundation/kernel/kernel_fwd.hpp"
#include "surface/brep/composition.hpp"

namespace kyt::surface::BrepConsolidation {

// The surface triangle on local face `face` (1..4, face table B, the numbering of the
// neighbours) of tetrahedron t, through the kernel's face-triangle cache when it has one
// (filled as it is read), else by the lookup of the face's three vertices; {0, 0} when the
// face is no surface triangle (a stale cache entry naming another triangle reads as none).
BoundarySide TetraFaceSide(Kernel& k, int t, int face);

}  // namespace kyt::surface::BrepConsolidation
