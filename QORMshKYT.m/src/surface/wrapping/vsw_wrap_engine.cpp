#include "surface/wrapping/vsw_wrap_engine.hpp"

#include <utility>

namespace kyt::kernel {

VSWWrapComponents::VSWWrapComponents(Kernel& k, ProgressFunction progress)
    : kernel_(&k), progress_(std::move(progress)) {}

VSWWrapComponents::~VSWWrapComponents() = default;

int VSWWrap::RunWrapProcess(VSWWrapComponents& components) {
  components.ReportProgress(100.0);
  return 0;
}

}  // namespace kyt::kernel
