#pragma once
// The scheduler: the thread driver plus the task templates through which an algorithm
// says where each piece of its work runs. Every process executes the same job code (the
// master its own instance, each worker an instance rebuilt by name), so each call below
// chooses which processes act:
//   - NewTask<2>: every process, on its own kernel;
//   - NewTask<0>: the master only, on the master kernel;
//   - ExecuteSafe: every process, one at a time (short updates of shared results);
//   - NewSafePublicTask, GatherDataOnMainPublicKernel: the master only, serialised;
//   - Upload / Download: one process reads another's kernel in place.
// The end of a job is the synchronisation point: NewAlgo returns on the master only once
// every worker has finished the same job.
//
// Each template takes its function by value and destroys it after the call, also when it
// throws; the function's exceptions pass unchanged.
#include <functional>
#include <utility>

#include "engine/driver.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/kernel/single_kernel.hpp"

namespace kyt::kernel {

template <class DriverT>
class Scheduler : public DriverT {
 public:
  using KernelType = typename DriverT::KernelType;

  Scheduler() = default;
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  DriverT& GetDriver() { return *this; }
  Bridge& MainKernel() { return this->Master(); }

  // Mode 0: on the master, runs the task at once with the master kernel; on any other
  // process does nothing. Mode 2: runs the task with the calling process's own kernel.
  template <int Mode, class Task>
  void NewTask(Task task) {
    static_assert(Mode == 0 || Mode == 2, "a task runs on the master kernel (0) or on the caller's kernel (2)");
    if constexpr (Mode == 0) {
      Task local = std::move(task);
      if (this->IsMaster()) local(static_cast<KernelType&>(MainKernel()));
    } else {
      this->CallOnCurrentKernel(std::function<void(KernelType&)>(std::move(task)));
    }
  }

  // The master's part of a job: installs `progress` on `algorithm`, executes it, then
  // waits until every worker has finished the posted job (or rethrows the first failure
  // of any process).
  template <class Algo, class Callback>
  void NewAlgo(Algo& algorithm, Callback progress) {
    this->RunAndSynchronise([this, &algorithm, &progress] {
      algorithm.SetProgressCallback(std::move(progress));
      algorithm.Execute();
      LogLine(MainKernel(), 1, "Waiting for synchronisation");
    });
  }

  // Runs `f` on the calling thread under the serialising mutex.
  template <class F>
  void ExecuteSafe(F f) {
    this->CallSerialised(std::function<void()>(std::move(f)));
  }

  // On the master: runs `f` with the master kernel under the serialising mutex; on any
  // other process does nothing.
  template <class F>
  void NewSafePublicTask(F f) {
    if (!this->IsMaster()) return;
    this->CallSerialisedOnMaster(std::function<void(KernelType&)>(std::move(f)));
  }

  // On the master, under the serialising mutex: `f(masterKernel, element)` for each
  // element of `items`, in order.
  template <class Collection, class F>
  void GatherDataOnMainPublicKernel(const Collection& items, F f) {
    NewSafePublicTask([&items, &f](KernelType& k) {
      for (const auto& item : items) f(k, item);
    });
  }
};

}  // namespace kyt::kernel

namespace kyt::kernel {
// The scheduler type every algorithm is instantiated on.
using MainScheduler = Scheduler<threads::Driver<DefaultKernelTraits>>;
}  // namespace kyt::kernel
