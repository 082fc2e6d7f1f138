#pragma once
// What both wrap engines are driven with: the kernel they work on and a progress function
// (percentages of the engine's own work).
#include <functional>
#include <utility>

#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {

class WrapEngineContext {
 public:
  using ProgressFunction = std::function<void(double)>;

  WrapEngineContext(Kernel& k, ProgressFunction progress) : kernel_(&k), progress_(std::move(progress)) {}
  WrapEngineContext(const WrapEngineContext&) = delete;
  WrapEngineContext& operator=(const WrapEngineContext&) = delete;

  Kernel& GetKernel() const { return *kernel_; }
  void ReportProgress(double percent) const {
    if (progress_) progress_(percent);
  }
  // The same for the steps that must have a progress function: std::bad_function_call
  // without one.
  void RequireProgress(double percent) const { progress_(percent); }

 private:
  Kernel* kernel_;
  ProgressFunction progress_;
};

}  // namespace kyt::kernel
