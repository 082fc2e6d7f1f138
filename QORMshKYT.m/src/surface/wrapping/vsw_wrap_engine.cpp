/*
 * Answers a request for the whole wrap by throwing a KernelException.
 */
#include "surface/wrapping/vsw_wrap_engine.hpp"

#include "foundation/errors/exceptions.hpp"

namespace kyt::kernel {

int VSWWrap::RunWrapProcess(VSWWrapComponents& components) {
  (void)components;
  throw KernelException("Surface-Wrapping is not built yet");
}

}  // namespace kyt::kernel
