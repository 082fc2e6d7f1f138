#pragma once
// Release of every array and container the kernel mesh store may hold.
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {

struct MeshReleaseOps {
  // Frees every non-null array of the store (core, optional, caches, marks, hashes, owner
  // lists, complex tables, key tables, work sets, scratch list, grids and multimaps) and
  // nulls its pointer. Counts, capacities, stamps and options stay as they are, so the
  // caller decides whether the store is reused. Never fails.
  static void FreeAll(Kernel& k);
  // The vertex -> edge and edge -> triangle list storage of the store (heads, values,
  // links), with their bookkeeping reset.
  static void FreeOwnerListArrays(Kernel& k);
};

}  // namespace kyt::kernel
