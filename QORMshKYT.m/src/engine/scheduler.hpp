#pragma once
// The scheduler: posts tasks to the main kernel or to every process of its driver.
#include <utility>

#include "engine/driver.hpp"
#include "foundation/kernel/single_kernel.hpp"

namespace kyt::kernel {

template <class DriverT>
class Scheduler {
 public:
  Scheduler() = default;
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  DriverT& GetDriver() { return driver_; }
  Bridge& MainKernel() { return driver_.Master(); }

  // Mode 0: on process 1, runs the task at once on the calling thread with the main
  // kernel, then destroys it; on any other process does nothing. The task's exceptions
  // reach the caller.
  template <int Mode, class Task>
  void NewTask(Task task) {
    static_assert(Mode == 0, "only main-kernel tasks are available");
    if (DriverT::ThisProcess() != 1) return;
    Task local = std::move(task);
    local(static_cast<Kernel&>(MainKernel()));
  }

 private:
  DriverT driver_;
};

}  // namespace kyt::kernel

namespace kyt::kernel {
// The scheduler type every algorithm is instantiated on.
using MainScheduler = Scheduler<threads::Driver<DefaultKernelTraits>>;
}  // namespace kyt::kernel
