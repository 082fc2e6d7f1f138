#pragma once
// The option values at the head of the kernel mesh. The versioned-kernel initialisation
// copies them from the public parameters (lengths times the first normalisation factor);
// the kernel routines read them. The pseudo-random state closes the block.
#include <cstdint>

namespace kyt::kernel {

struct KernelOptions {
  // Doubles per vertex metric: 1 isotropic, 6 anisotropic, 0 before initialisation.
  int metricSize;
  // Edge-length bounds in normalised units, each with its square:
  // VolumeMaxEdgeLength, VolumeMinEdgeLength, SurfaceMaxEdgeLength, SurfaceMinEdgeLength.
  double volumeMaxEdgeLength, volumeMaxEdgeLength2;
  double volumeMinEdgeLength, volumeMinEdgeLength2;
  double surfaceMaxEdgeLength, surfaceMaxEdgeLength2;
  double surfaceMinEdgeLength, surfaceMinEdgeLength2;
  // Numerical resolution (scaled) and the flag that selects the checked volume measure.
  double numericalResolution;
  int enforceNumericalResolution;

  // Kernel pseudo-random state (see the random-number routines).
  std::uint32_t rngState;
};

}  // namespace kyt::kernel
