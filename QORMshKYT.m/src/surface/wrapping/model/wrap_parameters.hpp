#pragma once
// The wrap parameters a wrap job copies from the kernel's options when it starts, shared
// by the job contexts of both wrap engines: the later runs of a job read these copies, so
// a job sees one set of values from start to end.
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {

struct WrapParameters {
  explicit WrapParameters(const Kernel& k);

  double voxelSize;
  double holeSize;
  double penetrationDepth;
  double minimumPenetrationDepth;
  double externalGapSize;
  double internalGapSize;
  double gapHitAngleCos;
  double avoidExternalSurfacesEffort;
  double boundaryFaceCostFactor;
  int avoidExternalSurfaces;
  int enforceGapFilling;
  int preserveSurfaceGenus;
  double optimizationEffort;
};

}  // namespace kyt::kernel
