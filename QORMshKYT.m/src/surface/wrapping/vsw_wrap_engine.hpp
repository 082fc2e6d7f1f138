#pragma once
// The older wrap engine (voxel shrink-wrap by components) as its algorithm drives it: the
// component table of one kernel with a progress function (percentages of the engine's
// own work), and the run over it. The engine's work proper is not written yet: a run
// only reports its end.
#include <functional>

#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {

class VSWWrapComponents {
 public:
  using ProgressFunction = std::function<void(double)>;

  VSWWrapComponents(Kernel& k, ProgressFunction progress);
  ~VSWWrapComponents();
  VSWWrapComponents(const VSWWrapComponents&) = delete;
  VSWWrapComponents& operator=(const VSWWrapComponents&) = delete;

  Kernel& GetKernel() const { return *kernel_; }
  void ReportProgress(double percent) const {
    if (progress_) progress_(percent);
  }

 private:
  Kernel* kernel_;
  ProgressFunction progress_;
};

namespace VSWWrap {
// 0 on success, -5 when memory ran out, another value on failure.
int RunWrapProcess(VSWWrapComponents& components);
}  // namespace VSWWrap

}  // namespace kyt::kernel
