#pragma once
// Connectivity optimisation of the wrap region. Before any mode run the tetrahedra the wrap
// will reshape are improved so that the class boundary can follow the surface: the space
// connected to the kernel box and the inside of the implicit domains. The region is marked
// with a byte stamp, the volume optimizer splits its over-constrained tetrahedra and runs
// its wrap pass schedule on it, and the kernel is then compressed: afterwards every
// vertex, edge, triangle and tetrahedron id may have changed and the byte stamps are gone.
#include "foundation/kernel/kernel_fwd.hpp"
#include "surface/wrapping/model/job_context.hpp"
#include "surface/wrapping/model/vsw_wrap_components.hpp"

namespace kyt::kernel {

namespace NewWrap {
// 0, or the first non-zero kernel code of the byte-stamp request (-5), the region flood,
// the split, the pass schedule or a compression (work done before stays). std::bad_alloc
// when the region list cannot be made or grown.
int OptimizeConnectivity(JobContext& context);
// The region step alone: the byte stamps requested (left in place), the region grown and
// every tetrahedron of it given a fresh byte stamp, written to `stamp`. 0 or the first code.
int MarkConnectivityRegion(JobContext& context, int* stamp);
}  // namespace NewWrap

namespace VSWWrap {
// The same over the older engine's job context, the region grown with the older flood.
int OptimizeConnectivity(VSWWrapComponents& components);
}  // namespace VSWWrap

}  // namespace kyt::kernel
