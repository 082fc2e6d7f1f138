#pragma once
// The corners of the bounding box the initial mesh was built in.
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {

struct IntList;

namespace KernelMesh {
// Appends to `out` the live box-corner vertices (kind 0) in id order: after a vertex step
// the eight corners stand after the surface vertices, and the first of them lies in the
// exterior region. 0, -1 for a null list, -5 when the list cannot grow.
int CollectCubeCorners(const Kernel& k, IntList* out);
}  // namespace KernelMesh

}  // namespace kyt::kernel
