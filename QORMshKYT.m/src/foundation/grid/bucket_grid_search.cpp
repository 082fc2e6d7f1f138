/*
 * Allocates and releases the frame stack for walking a grid, sized from the grid's maxDepth when
 * the stack is created. The stack only points at the grid, and releasing it leaves the grid alone.
 */
#include "foundation/grid/bucket_grid_search.hpp"

#include "foundation/containers/allocator.hpp"

namespace kyt::kernel {
namespace {

BucketGridSearch* NewStack(int maxDepth, bool nearest) {
  const int capacity = (maxDepth < 0 ? 0 : maxDepth) + 1;
  BucketGridSearch* s = Allocator::AllocZeroed<BucketGridSearch>(1);
  if (s == nullptr) return nullptr;
  s->frameCapacity = capacity;
  s->nearest = nearest ? 1 : 0;
  // A maxDepth of 13 needs 14 frames and stays inline; 14 needs 15 and takes a second allocation.
  // Inline frames make the stack point into itself, so a bytewise copy would still refer to the
  // original's frames.
  const bool inlined = capacity <= BucketGridSearch::kInlineFrames;
  if (nearest) {
    s->nearestFrames = inlined ? s->inlineFrames.nearest
                               : Allocator::AllocZeroed<BucketGridNearestFrame>(static_cast<std::size_t>(capacity));
    if (s->nearestFrames == nullptr) {
      Allocator::Free(s);
      return nullptr;
    }
  } else {
    s->frames = inlined ? s->inlineFrames.range
                        : Allocator::AllocZeroed<BucketGridSearchFrame>(static_cast<std::size_t>(capacity));
    if (s->frames == nullptr) {
      Allocator::Free(s);
      return nullptr;
    }
  }
  return s;
}

}  // namespace

BucketGridSearch* BucketGridSearch::Create(const BucketGrid* grid, bool nearest) {
  if (grid == nullptr) return nullptr;
  BucketGridSearch* s = NewStack(grid->maxDepth, nearest);
  if (s != nullptr) s->grid = grid;
  return s;
}

BucketGridSearch* BucketGridSearch::Create(const SurfaceBucketGrid* grid) {
  if (grid == nullptr) return nullptr;
  BucketGridSearch* s = NewStack(grid->maxDepth, false);
  if (s != nullptr) s->surfaceGrid = grid;
  return s;
}

void BucketGridSearch::Free(BucketGridSearch* stack) {
  if (stack == nullptr) return;
  // Inline frames are part of the stack's own block and must not be freed separately. Allocated
  // ones go first, because their pointers are stored in the stack.
  if (stack->FramesAllocated()) {
    Allocator::Free(stack->frames);
    Allocator::Free(stack->nearestFrames);
  }
  Allocator::Free(stack);
}

}  // namespace kyt::kernel
