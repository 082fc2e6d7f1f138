#pragma once
// The older wrap engine (voxel shrink-wrap by components) as its algorithm drives it: the
// components of one kernel, and the run over them (older/vsw_wrap_driver.cpp).
#include "surface/wrapping/model/vsw_wrap_components.hpp"

namespace kyt::kernel::VSWWrap {

struct WrapModeSeam;

// The whole wrap: the plan from the wrap sizes and the domains (the external wrap when the
// external gap or the hole size is set, the internal wraps of the implicit and to-wrap
// domains), the detachment from infinite domains, the job classes, the connectivity
// optimisation, the partial-gap edge splitting with "PreciseWrapGapRefinement", the
// external runs (the maximum-hole-closure pass first with
// "WrapGuaranteeMaxHoleSizeClosures"), the internal runs seeded from the domains'
// triangles, the lid merge, the debug files and the forced compressions. 0, or the first
// failing step's code (-5 when memory ran out); progress 100 on every path that returns.
// WrapperException "Missing or non suitable input for internal wrap of implicit domain!"
// for an implicit domain without start tetrahedra when "WrapEnforceCavityExtraction" is
// set; std::bad_alloc; KernelException for unset version or debug settings.
int RunWrapProcess(VSWWrapComponents& components);

// The test hook: while set, every RunWrapProcess hands `seam` to its mode runs. Reset with
// nullptr; the seam must outlive the runs that see it.
void SetWrapModeSeamForTesting(const WrapModeSeam* seam);

}  // namespace kyt::kernel::VSWWrap
