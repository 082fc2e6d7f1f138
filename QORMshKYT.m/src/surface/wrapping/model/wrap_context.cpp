/*
 * Holds the class arrays of one newer-engine run from construction to release. The constructor
 * fixes the parameters by mode and leaves the arrays absent; the two Init functions create them,
 * and GrowClasses extends them after the kernel has gained entities. The three triangle arrays
 * share one count, so they are always resized together.
 */
#include "surface/wrapping/model/wrap_context.hpp"

#include "foundation/containers/allocator.hpp"
#include "foundation/kernel/single_kernel.hpp"

namespace kyt::kernel::NewWrap {

// The mode decides more than the stored mode itself: InternalImplicit with domain 7 keeps 7 and
// takes internalGapSize, while External with the same argument stores domain 0 and takes
// externalGapSize.
WrapContext::WrapContext(Kernel& k, NewWrapMode runMode, int runDomain, bool createEntities,
                         ProgressFunction progress)
    : WrapEngineContext(k, std::move(progress)),
      domain(IsExternalMode(runMode) ? 0 : runDomain),
      mode(runMode),
      voxelSize(k.mesh.options.wrapVoxelSize),
      holeSize(k.mesh.options.holeSize),
      penetrationDepth(k.mesh.options.wrapPenetrationDepth),
      minimumPenetrationDepth(k.mesh.options.wrapMinimumPenetrationDepth),
      gapSize(IsExternalMode(runMode) ? k.mesh.options.externalGapSize : k.mesh.options.internalGapSize),
      gapHitAngleCos(k.mesh.options.wrapGapHitAngleCos),
      avoidExternalSurfacesEffort(IsExternalMode(runMode) ? k.mesh.options.wrapAvoidExternalSurfacesEffort : 0.0),
      boundaryFaceCostFactor(k.mesh.options.wrapCostFactorForBoundarySurfaceFace),
      avoidExternalSurfaces(IsExternalMode(runMode) && k.mesh.options.wrapAvoidExternalSurfaces != 0),
      enforceGapFilling(k.mesh.options.wrapEnforceGapFilling != 0),
      preserveSurfaceGenus(k.mesh.options.wrapPreserveSurfaceGenus != 0),
      optimizationEffort(k.mesh.options.wrapOptimizationEffort),
      createSurfaceEntities(createEntities ? 1 : 0),
      enforceCavityExtraction(k.mesh.options.wrapEnforceCavityExtraction != 0 ? 1 : 0),
      kernelRef(&k),
      operators(k) {}

WrapContext::~WrapContext() {
  Allocator::Free(tetraClasses);
  Allocator::Free(triangleClasses);
  Allocator::Free(firstSideClasses);
  Allocator::Free(secondSideClasses);
}

int WrapContext::GrowClasses() {
  // The tetrahedron array and its count are finished before the triangles start, so a
  // std::bad_alloc from a triangle array leaves this growth in place.
  GrowTetraClasses(GetKernel(), tetraClasses, tetraClassCount);
  const int triangles = GetKernel().mesh.triangleCount;
  if (triangles > triangleClassCount) {
    // A failure part-way leaves the earlier arrays longer than the count, which no
    // reader looks past.
    for (int** array : {&triangleClasses, &firstSideClasses, &secondSideClasses}) {
      // Each call gets the old shared count, so growing from 10 to 15 labels entries 11 to 15 and
      // keeps 0 to 10. A repeat after a failure fills the same range again.
      ExtendClassArray(*array, triangleClassCount, triangles);
    }
    triangleClassCount = triangles;
  }
  return kOk;
}

int InitTetraClasses(WrapContext& context) {
  // With the count at 0 during the renewal, a throw leaves an absent array with a matching count
  // instead of the old one.
  context.tetraClassCount = 0;
  RenewClassArray(context.tetraClasses, context.GetKernel().mesh.tetraCount);
  context.tetraClassCount = context.GetKernel().mesh.tetraCount;
  return kOk;
}

int InitTriangleClasses(WrapContext& context) {
  const int triangles = context.GetKernel().mesh.triangleCount;
  // Cleared before the first array is freed: if a later allocation throws, the three arrays may
  // differ in length, and ids above 0 then read as Unclassified in all of them.
  context.triangleClassCount = 0;
  for (int** array : {&context.triangleClasses, &context.firstSideClasses, &context.secondSideClasses}) {
    RenewClassArray(*array, triangles);
  }
  context.triangleClassCount = triangles;
  return kOk;
}

}  // namespace kyt::kernel::NewWrap
