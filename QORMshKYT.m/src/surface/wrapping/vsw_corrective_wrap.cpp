#include "surface/wrapping/vsw_corrective_wrap.hpp"

#include "foundation/errors/exceptions.hpp"

namespace kyt::kernel {

VSWWrapContext::VSWWrapContext(Kernel& k, int wrapMode, const IntList* startList, const IntList* outsideList)
    : kernel(&k), mode(wrapMode), start(startList), outside(outsideList) {}

VSWWrapContext::~VSWWrapContext() = default;

bool VSWWrap::IsInteriorMode(const VSWWrapContext&, int cls) { return cls == 2 || cls == 3; }

int VSWWrap::CorrectiveWrapExplicitDomain(VSWWrapContext&) {
  throw KernelException("Surface recovery step not built yet: CorrectiveWrapExplicitDomain");
}

}  // namespace kyt::kernel
