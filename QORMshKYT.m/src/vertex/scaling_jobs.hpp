#pragma once
// The tasks of the scaling algorithm's jobs, each run on the master kernel.
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::vertex::Scaling {

// Throws VertexException "Kernel is empty" when the kernel holds no live vertex.
void StartJobTask(kernel::Kernel& k);

// In debug mode, the two meshes before scaling (the whole mesh, then the surface with its
// topological tags), in input units; then the normalisation with "NumericalResolution".
void DoJobTask(kernel::Kernel& k);

// The versioned kernel initialisation (every parameter copied into the kernel, lengths in
// normalised units), unless the kernel already had it.
void StopJobTask(kernel::Kernel& k);

}  // namespace kyt::vertex::Scaling
