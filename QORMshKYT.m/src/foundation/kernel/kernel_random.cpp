#include "foundation/kernel/kernel_random.hpp"

#include <algorithm>

#include "foundation/kernel/single_kernel.hpp"

namespace kyt::kernel {

std::uint32_t KernelMesh::NextRandom(Kernel& k) {
  std::uint32_t& state = k.mesh.options.rngState;
  const std::uint32_t next = (12345u - state * 1043968403u) & 0x7fffffffu;
  state = next == state ? 0u : next;
  return next;
}

double KernelMesh::RandomFraction(Kernel& k) {
  return std::min(1.0, static_cast<double>(NextRandom(k) % 1000000u) / 1e6);
}

int KernelMesh::RandomAccept(Kernel& k, double p) {
  if (p <= 0.0) return 0;
  if (p >= 1.0) return 1;
  return p >= RandomFraction(k) ? 1 : 0;
}

int KernelMesh::RandomIndex(Kernel& k, int n) {
  if (n < 2) return 0;
  return static_cast<int>(NextRandom(k) % static_cast<std::uint32_t>(n));
}

}  // namespace kyt::kernel
