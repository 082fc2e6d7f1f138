#pragma once
// The tasks of the "Volume-Optimization" step's jobs, each run on the master kernel: the
// preparation of the kernel for the optimizer, the fixed schedule itself and the final
// compression, with the debug files around them.
#include <functional>

#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::volume {

class VolumeOptimizer;

namespace OptimizationJobs {

// How the job reaches the schedule (`VolumeOptimizer::Optimize` by default); a test
// passes its own to plant a code.
using OptimizeCall = std::function<int(VolumeOptimizer&)>;
int DefaultOptimize(VolumeOptimizer& optimizer);

// Frees the triangle and edge marks, the vertex grid and the owner lists, resets the byte
// stamps, puts the tetrahedra in curve order once the live ones reach `curveOrderFloor`
// (`kernel::kCurveOrderTetraFloor` for the step) and installs the metric measures; in
// debug mode writes "_before_volume_optimization.meshb" and ".sol" (and dumps the domains
// in deep debug).
void StartJobTask(kernel::Kernel& k);
void StartJobTaskWithCurveFloor(kernel::Kernel& k, int curveOrderFloor);
// The schedule on a VolumeOptimizer of the kernel. Out of memory (-5) throws
// std::bad_alloc; any other failure sends one warning "Volume optimization ended early
// (code N)" and the step goes on: every operator leaves a valid mesh.
void DoJobTask(kernel::Kernel& k, const OptimizeCall& optimize = &DefaultOptimize);
// In debug mode the "_after_volume_optimization" files; then the forced compressions of
// the tetrahedra and of the vertices (-5: std::bad_alloc, other failures: KernelException
// "A KYT Legacy kernel error occurred").
void StopJobTask(kernel::Kernel& k);

}  // namespace OptimizationJobs
}  // namespace kyt::volume
