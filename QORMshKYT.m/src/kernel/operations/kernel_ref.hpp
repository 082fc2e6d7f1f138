#pragma once
// A handle on one kernel, the form in which the local operators pass their kernel around.
// It converts implicitly to the kernel, so every `KernelMesh::Foo(kernel, ...)` routine
// accepts a handle in place of the kernel itself.
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {

struct KernelRef {
  Kernel* kernel;

  explicit KernelRef(Kernel* k) : kernel(k) {}

  operator Kernel&() const { return *kernel; }
};

}  // namespace kyt::kernel
