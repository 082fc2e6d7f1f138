#include "surface/wrapping/new_wrap_engine.hpp"

#include <utility>

namespace kyt::kernel::NewWrap {

JobContext::JobContext(Kernel& k, ProgressFunction progress) : kernel_(&k), progress_(std::move(progress)) {}

JobContext::~JobContext() = default;

int RunWrapProcess(JobContext& context) {
  context.ReportProgress(100.0);
  return 0;
}

}  // namespace kyt::kernel::NewWrap
