#include "surface/wrapping/model/vsw_wrap_context.hpp"

#include <string>

#include "foundation/containers/allocator.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "surface/wrapping/model/vsw_wrap_components.hpp"

namespace kyt::kernel {
namespace {

bool IsExternalRun(OldWrapMode mode) { return mode == OldWrapMode::MaxHoleClosure || mode == OldWrapMode::External; }

}  // namespace

VSWWrapContext::VSWWrapContext(VSWWrapComponents& c, OldWrapMode runMode, const IntList* startList,
                               const IntList* outsideList, int runDomain, bool createEntities)
    : kernel(&c.GetKernel()),
      domain(runDomain),
      mode(runMode),
      voxelSize(c.voxelSize),
      holeSize(c.holeSize),
      penetrationDepth(c.penetrationDepth),
      minimumPenetrationDepth(c.minimumPenetrationDepth),
      externalGapSize(c.externalGapSize),
      internalGapSize(c.internalGapSize),
      gapHitAngleCos(c.gapHitAngleCos),
      avoidExternalSurfacesEffort(IsExternalRun(runMode) ? c.avoidExternalSurfacesEffort : 0.0),
      boundaryFaceCostFactor(c.boundaryFaceCostFactor),
      avoidExternalSurfaces(IsExternalRun(runMode) && c.avoidExternalSurfaces != 0),
      enforceGapFilling(c.enforceGapFilling != 0),
      preserveSurfaceGenus(c.preserveSurfaceGenus != 0),
      optimizationEffort(c.optimizationEffort),
      start(startList),
      outside(outsideList),
      createSurfaceEntities(createEntities ? 1 : 0),
      kernelRef(&c.GetKernel()) {}

VSWWrapContext::VSWWrapContext(Kernel& k, const IntList* startList, const IntList* outsideList)
    : kernel(&k),
      domain(0),
      mode(OldWrapMode::Corrective),
      voxelSize(k.mesh.options.wrapVoxelSize),
      holeSize(k.mesh.options.holeSize),
      penetrationDepth(k.mesh.options.wrapPenetrationDepth),
      minimumPenetrationDepth(k.mesh.options.wrapMinimumPenetrationDepth),
      externalGapSize(k.mesh.options.externalGapSize),
      internalGapSize(k.mesh.options.internalGapSize),
      gapHitAngleCos(k.mesh.options.wrapGapHitAngleCos),
      avoidExternalSurfacesEffort(0.0),
      boundaryFaceCostFactor(k.mesh.options.wrapCostFactorForBoundarySurfaceFace),
      avoidExternalSurfaces(false),
      enforceGapFilling(k.mesh.options.wrapEnforceGapFilling != 0),
      preserveSurfaceGenus(k.mesh.options.wrapPreserveSurfaceGenus != 0),
      optimizationEffort(k.mesh.options.wrapOptimizationEffort),
      start(startList),
      outside(outsideList),
      createSurfaceEntities(0),
      kernelRef(&k) {}

VSWWrapContext::VSWWrapContext(Kernel& k, int runMode, const IntList* startList, const IntList* outsideList)
    : VSWWrapContext(k, startList, outsideList) {
  if (runMode != static_cast<int>(OldWrapMode::Corrective)) {
    throw KernelException("The recovery's wrap context takes the corrective mode (3) only, not " +
                          std::to_string(runMode));
  }
}

VSWWrapContext::~VSWWrapContext() { Allocator::Free(classes); }

int VSWWrapContext::GrowClasses() { return GrowTetraClasses(*kernel, classes, classCount); }

}  // namespace kyt::kernel
