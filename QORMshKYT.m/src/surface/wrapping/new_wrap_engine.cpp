#include "surface/wrapping/new_wrap_engine.hpp"

#include "foundation/errors/exceptions.hpp"

namespace kyt::kernel::NewWrap {

int RunWrapProcess(JobContext& context) {
  (void)context;
  throw KernelException("Surface-NewWrapping is not built yet");
}

}  // namespace kyt::kernel::NewWrap
