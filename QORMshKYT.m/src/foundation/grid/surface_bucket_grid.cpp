// Entry points of the surface grid: items {id, kind} whose boxes come from the kernel's
// edges (kind 2) and triangles.
#include "foundation/errors/result_codes.hpp"
#include "foundation/grid/bucket_grid.hpp"

#include "foundation/grid/bucket_grid_core.hpp"
#include "foundation/grid/grid_item_boxes.hpp"

namespace kyt::kernel {
namespace {

using Core = grid_detail::Core<SurfaceBucketGrid>;

// Guards Insert and Remove before they read item[0] and item[1]. The depth is not tested, so the
// caller must pass one that belongs to the node.
bool ArgumentsValid(const SurfaceBucketGrid* grid, int node, const int* item, const double* lo, const double* hi) {
  return Core::ValidNode(grid, node) && item != nullptr && lo != nullptr && hi != nullptr;
}

}  // namespace

SurfaceBucketGrid* SurfaceBucketGrid::Create(const double* lo, const double* hi, int rootTarget, int itemCapacity,
                                             int childTarget, int splitCount, int maxDepth, Kernel* context) {
  return Core::Create(lo, hi, rootTarget, itemCapacity, childTarget, splitCount, maxDepth, context);
}

SurfaceBucketGrid* SurfaceBucketGrid::Create(const double* lo, const double* hi, const BucketGridConfig& config,
                                             int itemCapacity, Kernel* context) {
  return Core::Create(lo, hi, config, itemCapacity, context);
}

int SurfaceBucketGrid::Insert(SurfaceBucketGrid* grid, int node, const int* item, const double* lo,
                              const double* hi, int depth) {
  if (!ArgumentsValid(grid, node, item, lo, hi)) return kFailed;
  // The two ints are copied into a key, so the caller's array is not kept. SurfaceItemBox goes
  // along as the policy that finds the boxes of stored items again when a cell is split.
  return Core::Insert<grid_detail::SurfaceItemBox>(*grid, node, SurfaceGridKey{item[0], item[1]}, lo, hi, depth);
}

int SurfaceBucketGrid::Remove(SurfaceBucketGrid* grid, int node, const int* item, const double* lo,
                              const double* hi, int depth) {
  if (!ArgumentsValid(grid, node, item, lo, hi)) return kFailed;
  // No box policy is needed here. The 0 returned afterwards means that the arguments were
  // accepted; it does not tell whether the item was found.
  Core::Remove(*grid, node, SurfaceGridKey{item[0], item[1]}, lo, hi, depth);
  return 0;
}

int SurfaceBucketGrid::Split(SurfaceBucketGrid* grid, int node, const int* cell, int depth) {
  if (!Core::ValidNode(grid, node) || cell == nullptr) return kFailed;
  for (int a = 0; a < 3; ++a) {
    // Each index must lie in [0, count): with 4 cells on an axis, 3 passes and 4 fails. The sign
    // is tested first because the cast would turn -1 into a huge unsigned value.
    if (cell[a] < 0 || static_cast<unsigned>(cell[a]) >= grid->nodes[node].counts[a]) return kFailed;
  }
  return Core::Split<grid_detail::SurfaceItemBox>(*grid, node, cell, depth);
}

int SurfaceBucketGrid::CellIndex(const Node* node, const double* point, int* out) {
  // node must not be null, since it is dereferenced here without a test.
  return grid_detail::CellIndex(*node, point, out);
}

int SurfaceBucketGrid::InitNode(Node* node, const double* lo, const double* hi, int target) {
  // Null arguments stop here because the shared routine takes the node by reference.
  if (node == nullptr || lo == nullptr || hi == nullptr) return kFailed;
  return grid_detail::InitNode(*node, lo, hi, target);
}

int SurfaceBucketGrid::NewNode(SurfaceBucketGrid* grid) { return Core::NewNode(grid); }

int SurfaceBucketGrid::SetNodeCapacity(SurfaceBucketGrid* grid, int n) { return Core::SetNodeCapacity(grid, n); }

int SurfaceBucketGrid::SetItemCapacity(SurfaceBucketGrid* grid, int n) { return Core::SetItemCapacity(grid, n); }

void SurfaceBucketGrid::Free(SurfaceBucketGrid* grid) { Core::Free(grid); }

}  // namespace kyt::kernel
