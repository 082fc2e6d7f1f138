#pragma once
// The initial size field of the vertex step: every vertex of the input gets a local
// length (the mean of its incident triangle sides, and isotropic of its edges) and a
// metric derived from it, bounded by the kernel's size range.
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::vertex::InitializeSizes {

// For every live vertex other than a cube corner with incident live triangle sides (and
// isotropic live edges): `vertexSizes` becomes (the stored value + the lengths) / their
// number; the isotropic metric is that mean clamped to [min, max]; the anisotropic one
// is built from the covariance of the neighbours around their mean, its squared sizes
// 2.01 times the eigenvalues clamped to [min^2, max^2] and the third 1.01 times the
// first. The bounds are VolumeMinSize / VolumeMaxSize below internal version 6 and the
// global sizes from 6 ("No default for version" when unset); both are logged. A vertex
// without sides keeps its size and metric. 0, or -5 when a work array cannot be had.
int ComputeInitialSizes(kernel::Kernel& k);

}  // namespace kyt::vertex::InitializeSizes
