/*
 * Copies the wrap options out of the kernel's mesh options, value by value, with no range check or
 * conversion on the way.
 */
#include "surface/wrapping/model/wrap_parameters.hpp"

#include "foundation/kernel/single_kernel.hpp"

namespace kyt::kernel {

// C++ runs these initializers in the order the fields are declared. A new option needs both a
// field and an initializer, since a number without one holds an indeterminate value.
WrapParameters::WrapParameters(const Kernel& k)
    : voxelSize(k.mesh.options.wrapVoxelSize),
      holeSize(k.mesh.options.holeSize),
      penetrationDepth(k.mesh.options.wrapPenetrationDepth),
      minimumPenetrationDepth(k.mesh.options.wrapMinimumPenetrationDepth),
      externalGapSize(k.mesh.options.externalGapSize),
      internalGapSize(k.mesh.options.internalGapSize),
      gapHitAngleCos(k.mesh.options.wrapGapHitAngleCos),
      avoidExternalSurfacesEffort(k.mesh.options.wrapAvoidExternalSurfacesEffort),
      boundaryFaceCostFactor(k.mesh.options.wrapCostFactorForBoundarySurfaceFace),
      avoidExternalSurfaces(k.mesh.options.wrapAvoidExternalSurfaces),
      enforceGapFilling(k.mesh.options.wrapEnforceGapFilling),
      preserveSurfaceGenus(k.mesh.options.wrapPreserveSurfaceGenus),
      optimizationEffort(k.mesh.options.wrapOptimizationEffort) {}

}  // namespace kyt::kernel
