#include "surface/wrapping/vsw_wrap_engine.hpp"

namespace kyt::kernel {

int VSWWrap::RunWrapProcess(VSWWrapComponents& components) {
  components.ReportProgress(100.0);
  return 0;
}

}  // namespace kyt::kernel
