#pragma once
// The newer wrap engine as its algorithm drives it: a job context on one kernel with a
// progress function (percentages of the engine's own work), and the run over it. The
// engine's work proper is not written yet: a run only reports its end.
#include <functional>

#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel::NewWrap {

class JobContext {
 public:
  using ProgressFunction = std::function<void(double)>;

  JobContext(Kernel& k, ProgressFunction progress);
  ~JobContext();
  JobContext(const JobContext&) = delete;
  JobContext& operator=(const JobContext&) = delete;

  Kernel& GetKernel() const { return *kernel_; }
  void ReportProgress(double percent) const {
    if (progress_) progress_(percent);
  }

 private:
  Kernel* kernel_;
  ProgressFunction progress_;
};

// 0 on success, -5 when memory ran out, another value on failure.
int RunWrapProcess(JobContext& context);

}  // namespace kyt::kernel::NewWrap
