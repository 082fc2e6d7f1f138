/*
 * Builds nested kernel exceptions and turns legacy integer codes into throws.
 */
#include "foundation/errors/exceptions.hpp"

namespace kyt::kernel {

KernelException KernelException::FromNested(const std::exception& caught, const char* context) {
  KernelException e;
  e.message_ = caught.what();
  e.message_ += "\n";
  // BuildWhat appends, so the caught text must already be in place.
  e.BuildWhat(context);
  return e;
}

void CheckLegacyError(int code) {
  if (code == 0) return;
  if (code == kNoMemory) throw std::bad_alloc();
  throw KernelException(kLegacyKernelErrorText);
}

}  // namespace kyt::kernel
