#pragma once
// Entering and removing one edge (kind 2) or triangle (kind 3) in the kernel's surface
// grid, with the item's current box. Both do nothing when the grid does not exist.
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {

inline constexpr int kSurfaceItemEdge = 2;
inline constexpr int kSurfaceItemTriangle = 3;

// 0, -1 when the item has no box (an id or a vertex outside the mesh), or -5 when the
// grid cannot grow. Removal of an item without a box does nothing.
int InsertSurfaceGridItem(Kernel& k, int id, int kind);
void RemoveSurfaceGridItem(Kernel& k, int id, int kind);

}  // namespace kyt::kernel
