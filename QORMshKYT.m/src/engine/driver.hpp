#pragma once
// The thread driver: owns the master kernel (the bridge, process 1) and, later, the worker
// processes with their forked kernels.
#include "bridge/bridge.hpp"
#include "foundation/kernel/process_ids.hpp"

namespace kyt::threads {

template <class Traits>
class Driver {
 public:
  Driver() { kernel::KernelMesh::PushProcessId(master_, 1); }
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;

  kernel::Bridge& Master() { return master_; }

  // The process number of the calling thread: 1 on every thread the driver did not start;
  // a worker thread sets its own number before its first job.
  static int& ThisProcess() {
    thread_local int process = 1;
    return process;
  }

 private:
  kernel::Bridge master_;
};

}  // namespace kyt::threads
