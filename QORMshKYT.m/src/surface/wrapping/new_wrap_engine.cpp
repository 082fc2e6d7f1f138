#include "surface/wrapping/new_wrap_engine.hpp"

namespace kyt::kernel::NewWrap {

int RunWrapProcess(JobContext& context) {
  context.ReportProgress(100.0);
  return 0;
}

}  // namespace kyt::kernel::NewWrap
