/*
 * Reduces one raw draw to an index; for n below 2 the random state stays untouched.
 */
#include "foundation/kernel/kernel_random.hpp"

#include "foundation/kernel/single_kernel.hpp"

namespace kyt::kernel {

int KernelMesh::RandomIndex(Kernel& k, int n) {
  if (n < 2) return 0;
  return static_cast<int>(NextRandom(k) % static_cast<std::uint32_t>(n));
}

}  // namespace kyt::kernel
