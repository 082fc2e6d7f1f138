#pragma once
// The kernel's pseudo-random generator. Its state is the last option value of the store;
// it starts at 0 in a new kernel and a fork receives a copy, so each process draws a
// reproducible sequence of its own.
#include <cstdint>

#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {

namespace KernelMesh {
// One draw: next = (12345 - state * 1043968403) mod 2^32 with bit 31 cleared. The state
// becomes next, or 0 when next equals the old state (which would repeat forever).
// Returns next.
std::uint32_t NextRandom(Kernel& k);
// One draw as a fraction: min(1, (next mod 1000000) / 1e6), in [0, 1).
double RandomFraction(Kernel& k);
// 1 with probability p: p <= 0 gives 0 and p >= 1 gives 1, both without drawing;
// otherwise 1 when p >= (next mod 1000000) / 1e6.
int RandomAccept(Kernel& k, double p);
// An index in [0, n): n < 2 gives 0 without drawing, otherwise next mod n.
int RandomIndex(Kernel& k, int n);
}  // namespace KernelMesh

}  // namespace kyt::kernel
