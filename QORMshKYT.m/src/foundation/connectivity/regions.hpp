#pragma once
// Region growth over tetra neighbours and inside/outside byte stamping.
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {

struct IntList;

namespace KernelMesh {
// Grows the seed list in place across faces that carry no stored triangle, staying in
// the first seed's domain label. Needs the neighbours. 0, -1 (null list, seed out of
// range, no neighbours), -5.
int GrowTetraRegion(Kernel& k, IntList* seeds);
// Stamps every live tetra with the outside byte stamp when its domain is infinite,
// else the inside one; done once until ResetByteStamps. Needs the byte stamps and the
// domain labels: -1 without them, else 0.
int MarkInsideTetras(Kernel& k);
}  // namespace KernelMesh

}  // namespace kyt::kernel
