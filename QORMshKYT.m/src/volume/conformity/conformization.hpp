#pragma once
// The conformization step's jobs: the kernel's preparation and the driver of the three
// stages (complexes, surface quads with a last chance after a volume optimisation, the
// purge of empty complexes).
#include "foundation/kernel/kernel_fwd.hpp"
#include "optimization/optimization_jobs.hpp"

namespace kyt::volume {

// The vertex grid freed, the inside stamps cleared, the default measures, then on demand
// the edge and face hashes, the vertex -> edge lists, the complex table, the work sets
// (10, 10, 10), and the key tables emptied. Codes raised as CheckLegacyError does.
void PrepareConformization(kernel::Kernel& k);

// The driver; `optimize` is the last chance's volume optimisation. A mesh that cannot be
// made conformal ends with the warning "Cannot build a conformal mesh" (code 7490).
void ConformizeMesh(kernel::Kernel& k, const OptimizationJobs::OptimizeCall& optimize);

}  // namespace kyt::volume
