#pragma once
// The workflow of named algorithms. The per-kernel tasks of sleep and reset live here.
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {

// The kernel side of the two tasks, shared by every scheduler type.
struct WorkflowKernelTasks {
  // Frees the rebuildable arrays (caches, links, marks, byte marks and stamps, owner
  // lists, work sets, face triangles, incident counts) and the mapping tables. Counts,
  // capacities and stamps stay.
  static void Sleep(Kernel& k);
  // Releases the mapping tables, clears the item vector and marks every vertex
  // size-locked.
  static void Reset(Kernel& k);
};

template <class Sched>
class Workflow {
 public:
  static void SleepTask(Kernel& k) { WorkflowKernelTasks::Sleep(k); }
  static void ResetTask(Kernel& k) { WorkflowKernelTasks::Reset(k); }
};

}  // namespace kyt::kernel
