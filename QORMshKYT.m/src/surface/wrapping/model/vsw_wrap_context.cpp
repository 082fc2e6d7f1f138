/*
 * Builds the state of one older-engine run and frees its classes at the end. Each public
 * constructor leads to the private one, which copies the parameters and then adjusts the switches
 * to the run's mode. The class array starts absent and comes into being through GrowClasses.
 */
#include "surface/wrapping/model/vsw_wrap_context.hpp"

#include <string>

#include "foundation/containers/allocator.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "surface/wrapping/model/vsw_wrap_components.hpp"
#include "surface/wrapping/model/wrap_parameters.hpp"

namespace kyt::kernel {
namespace {

// External is 1 here but 0 in NewWrapMode, so the test must stay on the enumerators and not on
// numbers shared between the engines.
bool IsExternalRun(OldWrapMode mode) { return mode == OldWrapMode::MaxHoleClosure || mode == OldWrapMode::External; }

}  // namespace

VSWWrapContext::VSWWrapContext(Kernel& k, const WrapParameters& p, OldWrapMode runMode, const IntList* startList,
                               const IntList* outsideList, int runDomain, bool createEntities)
    : WrapParameters(p),
      kernel(&k),
      domain(runDomain),
      mode(runMode),
      start(startList),
      outside(outsideList),
      createSurfaceEntities(createEntities ? 1 : 0),
      kernelRef(&k) {
  const bool external = IsExternalRun(runMode);
  if (!external) avoidExternalSurfacesEffort = 0.0;
  // The switches are reduced to 0 or 1 whatever non-zero value the parameters hold: 2 becomes 1 in
  // an external run and 0 in any other.
  avoidExternalSurfaces = external && p.avoidExternalSurfaces != 0 ? 1 : 0;
  enforceGapFilling = p.enforceGapFilling != 0 ? 1 : 0;
  preserveSurfaceGenus = p.preserveSurfaceGenus != 0 ? 1 : 0;
}

// The components object serves twice, as the source of the kernel and, through its base class, as
// the parameters to copy.
VSWWrapContext::VSWWrapContext(VSWWrapComponents& c, OldWrapMode runMode, const IntList* startList,
                               const IntList* outsideList, int runDomain, bool createEntities)
    : VSWWrapContext(c.GetKernel(), c, runMode, startList, outsideList, runDomain, createEntities) {}

// The corrective mode is no external run: its avoid-external-surfaces switch and effort
// are off whatever the options say.
VSWWrapContext::VSWWrapContext(Kernel& k, const IntList* startList, const IntList* outsideList)
    : VSWWrapContext(k, WrapParameters(k), OldWrapMode::Corrective, startList, outsideList, 0, false) {}

VSWWrapContext::VSWWrapContext(Kernel& k, int runMode, const IntList* startList, const IntList* outsideList)
    : VSWWrapContext(k, startList, outsideList) {
  // The delegated constructor has finished by now, so a throw from here still runs the destructor,
  // with classes null.
  if (runMode != static_cast<int>(OldWrapMode::Corrective)) {
    throw KernelException("The recovery's wrap context takes the corrective mode (3) only, not " +
                          std::to_string(runMode));
  }
}

// The start and outside lists belong to the caller and are left alone.
VSWWrapContext::~VSWWrapContext() { Allocator::Free(classes); }

int VSWWrapContext::GrowClasses() { return GrowTetraClasses(*kernel, classes, classCount); }

}  // namespace kyt::kernel
