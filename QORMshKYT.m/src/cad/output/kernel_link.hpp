#pragma once
// The kernel an output object reads, and whether it still lives. The output meshes, their
// containers and their entities are host objects, which the host may keep and read after
// the mesher that made them (and its master kernel with it) has been destroyed. Each holds
// its kernel through a link, a weak reference to the kernel's lifetime token, and reads
// nothing of a kernel that is gone: an object read then behaves as an empty one (no
// container, no entry, the all-zero record), never as one reading freed memory.
#include <cstdint>
#include <memory>

#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {

// The end index of every container whose kernel is gone: its first entry, so that a walk
// finds nothing.
inline constexpr std::int32_t kGoneEnd = 1;

class KernelLink {
 public:
  explicit KernelLink(Kernel& k);

  // The kernel while it lives, null once it has been destroyed.
  Kernel* Live() const { return alive_.expired() ? nullptr : kernel_; }
  // The kernel; KernelException "The mesher of this mesh has been deleted" once it is gone.
  Kernel& Get() const;

 private:
  Kernel* kernel_;
  std::weak_ptr<const int> alive_;
};

}  // namespace kyt::kernel
