#pragma once
// What is left of a subdomain after its thin parts were handed over, split into its
// connected pieces (tetrahedra joined through faces without stored triangle): the first
// piece keeps the label, every further one becomes a new subdomain whose only part is the
// split one, so that every flag test on it follows the split subdomain.
//
// The label map holds, per label, one seed tetrahedron of the label (0: nothing left).
// Both splits return 0, -1 without map or count out (or without tetrahedron neighbours
// and labels), -5 when their lists cannot grow; the size hint only sizes the work list.
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {

struct LegacyIntMap;

namespace KernelMesh {
// Splits label L (not the exterior). The piece holding L's lowest tetrahedron keeps L and
// L's map value becomes one of its tetrahedra; each further piece gets a new inserted
// record and its first tetrahedron as map value; with no tetrahedron of L left L's map
// value is 0. The count out is the number of pieces plus the hint.
int SplitRemainingSubdomain(Kernel& k, int label, int sizeHint, int* outCount, LegacyIntMap* labelMap);

// Splits the exterior label: the pieces holding a box corner (CollectCubeCorners) keep
// it, every other exterior piece becomes a new subdomain as above; the exterior's map
// value is a tetrahedron around the last corner. Without corners nothing changes. The
// count out is the hint. The corners are located by a walk from tetrahedron 1, or from
// the first live tetrahedron when 1 is free; a failed walk is returned.
int SplitRemainingExteriorDomain(Kernel& k, int exteriorLabel, int sizeHint, int* outCount,
                                 LegacyIntMap* labelMap);
}  // namespace KernelMesh

}  // namespace kyt::kernel
