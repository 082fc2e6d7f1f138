#pragma once
// Release of every array and container the kernel mesh store may hold.
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {

namespace KernelMesh {
// Frees every non-null array of the store (core, optional, caches, marks, hashes, owner
// lists, complex tables, key tables, work sets, scratch list, grids and multimaps) and
// nulls its pointer. Counts, capacities, stamps and options stay as they are, so the
// caller decides whether the store is reused. Never fails.
void FreeAll(Kernel& k);
// Releases the two multimaps of the background tessellation and clears both pointers.
void FreeMultiMaps(Kernel& k);
}  // namespace KernelMesh

}  // namespace kyt::kernel
