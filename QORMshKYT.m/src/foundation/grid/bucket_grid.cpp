// Entry points of the one-int bucket grid: the vertex grid and the three grids of the
// background tessellation. Each insertion and split entry is the shared algorithm with
// the item-box policy of its kind of item.
#include "foundation/errors/result_codes.hpp"
#include "foundation/grid/bucket_grid.hpp"

#include "foundation/grid/bucket_grid_core.hpp"
#include "foundation/grid/grid_item_boxes.hpp"

namespace kyt::kernel {
namespace {

using Core = grid_detail::Core<BucketGrid>;

// Precondition shared by insertion and removal. It does not check that lo is at most hi, nor that
// id names an existing item.
bool InsertArgumentsValid(const BucketGrid* grid, int node, const double* lo, const double* hi) {
  return Core::ValidNode(grid, node) && lo != nullptr && hi != nullptr;
}

// lo and hi describe only the new item. Policy supplies the boxes of items already stored when the
// insertion leads to a split, so one grid must be filled and split with a single policy; mixing
// them would look ids up as the wrong kind of entity.
template <class Policy>
int InsertWith(BucketGrid* grid, int node, int id, const double* lo, const double* hi, int depth) {
  if (!InsertArgumentsValid(grid, node, lo, hi)) return kFailed;
  return Core::Insert<Policy>(*grid, node, id, lo, hi, depth);
}

template <class Policy>
int SplitWith(BucketGrid* grid, int node, const int* cell, int depth) {
  if (!Core::ValidNode(grid, node) || cell == nullptr) return kFailed;
  // The cell is checked against this node's own counts, since a child may be divided differently
  // from its parent. The reference is not used after the split starts, because adding a child may
  // move the node array.
  const BucketGrid::Node& n = grid->nodes[node];
  for (int a = 0; a < 3; ++a) {
    // An index too large on one axis could still give a valid linear index of another cell. With
    // counts 4, 3, 2, cell (0,3,0) would map to (0 x 3 + 3) x 2 + 0 = 6, which is cell (1,0,0).
    if (cell[a] < 0 || cell[a] >= n.counts[a]) return kFailed;
  }
  return Core::Split<Policy>(*grid, node, cell, depth);
}

}  // namespace

BucketGrid* BucketGrid::Create(const double* lo, const double* hi, int rootTarget, int itemCapacity,
                               int childTarget, int splitCount, int maxDepth, Kernel* context) {
  return Core::Create(lo, hi, rootTarget, itemCapacity, childTarget, splitCount, maxDepth, context);
}

// The config replaces the separate tuning numbers, but the item capacity is still passed on its
// own.
BucketGrid* BucketGrid::Create(const double* lo, const double* hi, const BucketGridConfig& config,
                               int itemCapacity, Kernel* context) {
  return Core::Create(lo, hi, config, itemCapacity, context);
}

int BucketGrid::Insert(BucketGrid* grid, int node, int id, const double* lo, const double* hi, int depth) {
  return InsertWith<grid_detail::KernelVertexBox>(grid, node, id, lo, hi, depth);
}

// The id is a tessellation segment here, so cells of this grid are split through
// SplitTessellationItem1.
int BucketGrid::InsertTessellationItem1(BucketGrid* grid, int node, int id, const double* lo, const double* hi,
                                        int depth) {
  return InsertWith<grid_detail::TessellationSegmentBox>(grid, node, id, lo, hi, depth);
}

int BucketGrid::InsertTessellationItem2(BucketGrid* grid, int node, int id, const double* lo, const double* hi,
                                        int depth) {
  return InsertWith<grid_detail::TessellationTriangleBox>(grid, node, id, lo, hi, depth);
}

int BucketGrid::InsertTessellationItem3(BucketGrid* grid, int node, int id, const double* lo, const double* hi,
                                        int depth) {
  return InsertWith<grid_detail::TessellationPointBox>(grid, node, id, lo, hi, depth);
}

// Takes no box policy, as the caller passes the item's own box. The 0 returned says that the
// arguments were valid, not that a slot of id was found.
int BucketGrid::Remove(BucketGrid* grid, int node, int id, const double* lo, const double* hi, int depth) {
  if (!InsertArgumentsValid(grid, node, lo, hi)) return kFailed;
  Core::Remove(*grid, node, id, lo, hi, depth);
  return 0;
}

// Splits a cell of a kernel vertex grid, the counterpart of Insert; the three entries below pair
// in the same way with their insertions.
int BucketGrid::Split(BucketGrid* grid, int node, const int* cell, int depth) {
  return SplitWith<grid_detail::KernelVertexBox>(grid, node, cell, depth);
}

int BucketGrid::SplitTessellationItem1(BucketGrid* grid, int node, const int* cell, int depth) {
  return SplitWith<grid_detail::TessellationSegmentBox>(grid, node, cell, depth);
}

int BucketGrid::SplitTessellationItem2(BucketGrid* grid, int node, const int* cell, int depth) {
  return SplitWith<grid_detail::TessellationTriangleBox>(grid, node, cell, depth);
}

int BucketGrid::SplitTessellationItem3(BucketGrid* grid, int node, const int* cell, int depth) {
  return SplitWith<grid_detail::TessellationPointBox>(grid, node, cell, depth);
}

// The node is dereferenced without a check, so it must not be null.
int BucketGrid::CellIndex(const Node* node, const double* point, int* out) {
  return grid_detail::CellIndex(*node, point, out);
}

// Only the pointers are checked here; the target goes on to the shared routine as given.
int BucketGrid::InitNode(Node* node, const double* lo, const double* hi, int target) {
  if (node == nullptr || lo == nullptr || hi == nullptr) return kFailed;
  return grid_detail::InitNode(*node, lo, hi, target);
}

// 0 can stand for failure because that index belongs to the root and so never names a child.
int BucketGrid::NewNode(BucketGrid* grid) { return Core::NewNode(grid); }

// The array may move when it is resized, so Node references taken earlier must be fetched again by
// index.
int BucketGrid::SetNodeCapacity(BucketGrid* grid, int n) { return Core::SetNodeCapacity(grid, n); }

int BucketGrid::SetItemCapacity(BucketGrid* grid, int n) { return Core::SetItemCapacity(grid, n); }

void BucketGrid::Free(BucketGrid* grid) { Core::Free(grid); }

}  // namespace kyt::kernel
