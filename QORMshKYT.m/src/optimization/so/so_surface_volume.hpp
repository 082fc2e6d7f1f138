#pragma once
// The pass sequence of the surface optimization step, by the kernel's
// "SurfaceOptimizationEffort" (0 light, 1 standard, 2 and 3 maximal; 1 when unset):
// slivers and short edges; at standard effort and above the quality pass; at maximal
// effort the first "srf" bound raised towards the second, the cross surface-volume loops
// when "CrossSurfaceVolumeOptimization" is set, the quality, sliver and quality passes
// again and the finalizing; a closing statistics sweep at every effort.
#include "optimization/so/so_context.hpp"

namespace kyt::kernel {

// Every pass code is mapped at once: -5 throws std::bad_alloc, any other failure
// KernelException "A KYT Legacy kernel error occurred" (after the debug export in the
// cross loops).
void so_optimize_surface_volume(Kernel& kernel, so_context& context);

// The raised first bound of maximal effort: 1 / max(2 / b2, (1/b1 + 1/b2) / 2), with 1/b
// taken as 1 for a bound that is not positive, and never above b2.
double so_raised_sliver_bound(double b1, double b2);

}  // namespace kyt::kernel
