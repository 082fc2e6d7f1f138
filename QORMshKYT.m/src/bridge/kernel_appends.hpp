#pragma once
// The entities that the polyhedral and mesh imports write straight into the kernel mesh,
// without the hashes or lists of the surface operators (none is built while importing).
// Each appends one slot and throws std::bad_alloc when the storage cannot grow.
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {

// A vertex of `kind` at `xyz` (model coordinates), with the untouched mark 0x08 set.
int AppendKernelVertex(Kernel& k, int kind, const double xyz[3]);
// The edge (a, b), flags clear.
int AppendKernelEdge(Kernel& k, int a, int b);
// The triangle (a, b, c) in that order, flags clear.
int AppendKernelTriangle(Kernel& k, int a, int b, int c);

}  // namespace kyt::kernel
