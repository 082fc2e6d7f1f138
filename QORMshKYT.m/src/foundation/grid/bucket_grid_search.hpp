#pragma once
// The search stack that a grid's owner allocates beside it: one frame per depth level
// (maxDepth + 1), the frame of level d walking a node of depth d. The range and
// nearest-point walks that use it belong to their callers; this fixes the layout.
#include "foundation/grid/bucket_grid.hpp"

namespace kyt::kernel {

struct BucketGridSearchFrame {
  int node;       // node being walked
  int first[3];   // cell range of the node that the query covers
  int last[3];
  int cell[3];    // current cell
  int item;       // current item of the cell's chain, 0 before the first
};

// Frame of the nearest-point queries: also the node's cell size per axis (1 / scale).
struct BucketGridNearestFrame : BucketGridSearchFrame {
  double cellSize[3];
};

struct BucketGridSearch {
  static constexpr int kInlineFrames = 14;  // enough for maxDepth <= 13 without allocation

  const BucketGrid* grid;                // the grid walked: one of these two is set
  const SurfaceBucketGrid* surfaceGrid;
  int depth;                             // frames in use
  int frameCapacity;                     // maxDepth + 1
  int nearest;                           // 1: nearest-point frames
  BucketGridSearchFrame* frames;         // range frames (inline or allocated), else null
  BucketGridNearestFrame* nearestFrames; // nearest-point frames (inline or allocated), else null
  union {
    BucketGridSearchFrame range[kInlineFrames];
    BucketGridNearestFrame nearest[kInlineFrames];
  } inlineFrames;

  // A stack for the grid (nearest-point frames when `nearest`), null when memory ran out.
  static BucketGridSearch* Create(const BucketGrid* grid, bool nearest);
  static BucketGridSearch* Create(const SurfaceBucketGrid* grid);
  // Separately allocated frames first, then the stack; null is ignored.
  static void Free(BucketGridSearch* stack);

  bool FramesAllocated() const {
    return frames != nullptr ? frames != inlineFrames.range : nearestFrames != inlineFrames.nearest;
  }
};

}  // namespace kyt::kernel
