#pragma once
// The task of the "Volume-Proximity" step's DoJob, run on the master kernel (its start
// and stop bodies are the box optimization's, optimization/box_optimization_jobs.hpp).
//
// "Updating sizes by proximity": the geometric layer records (versions below 6), then,
// with "VolumeProximityLayers" P > 0, both sides of every triangle; "Updated sizes on N
// triangles for proximity refinement". Then below version 6 the vertex sizes bounded and,
// unless "SurfaceFrozen", the surface repaired by the surface-volume passes; from version
// 6 the user's size constraints and the size clamp applied again. In debug mode the mesh
// and its sizes are written before, between and after ("_before_volume_proximity", ...).
//
// -5 throws std::bad_alloc, any other kernel failure KernelException "A KYT Legacy kernel
// error occurred"; an unset "version" "No default for version", an unset debug prefix in
// debug mode "No default for debug prefix". The walk list is freed on every way out.
#include <functional>

#include "foundation/kernel/kernel_fwd.hpp"
#include "optimization/proximity/proximity_sizes.hpp"

namespace kyt::volume::ProximityJobs {

// How the job reaches the surface repair (Proximity::OptimizeSurface by default); a test
// passes its own to see or plant it.
using RepairCall = std::function<void(Proximity::Context&)>;
void DefaultRepair(Proximity::Context& context);

void DoJobTask(kernel::Kernel& k, const RepairCall& repair = &DefaultRepair);

}  // namespace kyt::volume::ProximityJobs
