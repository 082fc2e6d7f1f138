#pragma once
// The kernel's pseudo-random generator. Its state is the last option value of the store;
// it starts at 0 in a new kernel and a fork receives a copy, so each process draws a
// reproducible sequence of its own.
#include <algorithm>
#include <cstdint>

#include "foundation/kernel/single_kernel.hpp"

namespace kyt::kernel {

namespace KernelMesh {
// One draw: next = (12345 - state * 1043968403) mod 2^32 with bit 31 cleared. The state
// becomes next, or 0 when next equals the old state (which would repeat forever).
// Returns next. In line with the two below: the recovery and the optimiser draw some
// hundred thousand times per job, and a call costs as much as the draw.
inline std::uint32_t NextRandom(Kernel& k) {
  std::uint32_t& state = k.mesh.options.rngState;
  const std::uint32_t next = (12345u - state * 1043968403u) & 0x7fffffffu;
  state = next == state ? 0u : next;
  return next;
}
// One draw as a fraction: min(1, (next mod 1000000) / 1e6), in [0, 1).
inline double RandomFraction(Kernel& k) {
  return std::min(1.0, static_cast<double>(NextRandom(k) % 1000000u) / 1e6);
}
// 1 with probability p: p <= 0 gives 0 and p >= 1 gives 1, both without drawing;
// otherwise 1 when p >= (next mod 1000000) / 1e6.
inline int RandomAccept(Kernel& k, double p) {
  if (p <= 0.0) return 0;
  if (p >= 1.0) return 1;
  return p >= RandomFraction(k) ? 1 : 0;
}
// An index in [0, n): n < 2 gives 0 without drawing, otherwise next mod n.
int RandomIndex(Kernel& k, int n);
}  // namespace KernelMesh

}  // namespace kyt::kernel
