#pragma once
// Adaptive bucket grids: a uniform grid of cells over a box, in which a cell that collects
// too many items is replaced by a finer uniform grid of its own (a child node), down to a
// maximum depth. Items are entity ids; an item with a box (segment, triangle) has one
// item slot in every cell its box touches.
//
// Layout (all arrays from the kernel allocator, index 0 reserved in buckets and items):
// - nodes: node 0 is the root; a node's cells are ints, 0 empty, 1..childMark a bucket,
//   above childMark a child node numbered kGridChildBase - value.
//   Cell (i, j, k) (0-based per axis) is at (i x ny + j) x nz + k.
// - buckets: {count of items ever added (removal does not decrease it), chain head}.
// - items: {value(s), next in the same bucket}.
//
// BucketGrid holds one int per item and counts with ints; SurfaceBucketGrid holds
// {id, kind} (kind 2 edge, otherwise triangle) and counts with unsigned ints. A split
// reads item boxes from the kernel held in `context`; the BucketGrid family has one
// insertion and split entry per kind of item (kernel vertices, tessellation segments,
// triangles and points).
//
// Return codes inside the grid: 0, or -1 when memory ran out or an argument is bad.
// Kernel-level callers turn -1 into -5.
#include "foundation/grid/bucket_grid_config.hpp"
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {

inline constexpr int kGridChildMark = 0x3fffffff;
inline constexpr int kGridChildBase = 0x7fffffff;

template <class Count>
struct BucketGridNode {
  double origin[3];   // lower corner of the node's box
  double scale[3];    // cells per unit length (cells / extent; 1.0 on an axis of zero extent)
  Count counts[3];    // nx, ny, nz
  int cooldown;       // further split attempts on this node that are refused
  Count cellCount;    // nx x ny x nz
  int* cells;
};

template <class Count>
struct BucketGridBucket {
  Count count;  // items ever added
  int head;     // first item of the chain, 0 = none
};

struct BucketGridItem {
  int value;
  int next;
};

struct SurfaceGridKey {
  int id;
  int kind;  // 2 edge, otherwise triangle
};

struct SurfaceBucketGridItem {
  int id;
  int kind;
  int next;
};

template <class Count, class Item>
struct BucketGridHeader {
  using CountType = Count;
  using ItemType = Item;
  using Node = BucketGridNode<Count>;
  using Bucket = BucketGridBucket<Count>;

  Node* nodes;
  Bucket* buckets;
  Item* items;
  Kernel* context;  // the kernel the splitting step reads item boxes from
  Count bucketCount, bucketCapacity;  // in use (from 1), allocated
  Count itemCount, itemCapacity;
  Count nodeCount, nodeCapacity;
  int childMark;          // kGridChildMark
  int rootTarget;
  int initialItemCapacity;
  int childTarget;
  int splitCount;
  int maxDepth;
  int itemKind;           // kGridItem*: 0 points (no spread test)
  int cubeMeasure;

  // The one test for a cell that refers to a child node, and the child it names.
  bool IsChildCell(int value) const { return value > childMark; }
  static int ChildOfCell(int value) { return kGridChildBase - value; }
  static int CellOfChild(int node) { return kGridChildBase - node; }
};

struct BucketGrid : BucketGridHeader<int, BucketGridItem> {
  // A new grid over [lo, hi] whose root aims at rootTarget cells, or null (nothing left
  // allocated). itemKind starts as kGridItemUnset; the configured form also applies the
  // config's item kind and cube measure.
  static BucketGrid* Create(const double* lo, const double* hi, int rootTarget, int itemCapacity,
                            int childTarget, int splitCount, int maxDepth, Kernel* context);
  static BucketGrid* Create(const double* lo, const double* hi, const BucketGridConfig& config,
                            int itemCapacity, Kernel* context);

  // Enters id in every cell of `node` that [lo, hi] touches, descending into children;
  // callers pass node 0 and depth 0 (lo = hi for a point). The split this may trigger
  // reads boxes of: kernel vertices (Insert), tessellation segments (Item1), tessellation
  // triangles (Item2), tessellation points (Item3).
  static int Insert(BucketGrid* grid, int node, int id, const double* lo, const double* hi, int depth);
  static int InsertTessellationItem1(BucketGrid* grid, int node, int id, const double* lo, const double* hi, int depth);
  static int InsertTessellationItem2(BucketGrid* grid, int node, int id, const double* lo, const double* hi, int depth);
  static int InsertTessellationItem3(BucketGrid* grid, int node, int id, const double* lo, const double* hi, int depth);

  // Unlinks the first slot of id from each cell [lo, hi] touches (pass the box used at
  // insertion). An empty cell ends the whole removal. 0, or -1 for a bad argument.
  static int Remove(BucketGrid* grid, int node, int id, const double* lo, const double* hi, int depth);

  // Splits the crowded cell (i, j, k) of `node` into a child node; 0 also when the split
  // is refused (cooldown, spread test), -1 when memory ran out (the cell is untouched).
  static int Split(BucketGrid* grid, int node, const int* cell, int depth);
  static int SplitTessellationItem1(BucketGrid* grid, int node, const int* cell, int depth);
  static int SplitTessellationItem2(BucketGrid* grid, int node, const int* cell, int depth);
  static int SplitTessellationItem3(BucketGrid* grid, int node, const int* cell, int depth);

  // Linear index of the cell holding the point, its coordinates in out; points outside
  // the node's box land in its border cells.
  static int CellIndex(const Node* node, const double* point, int* out);
  // Sizes `node` over [lo, hi] for about `target` cells and gives it fresh empty cells.
  static int InitNode(Node* node, const double* lo, const double* hi, int target);
  // Index of a new empty node, 0 when the node array cannot grow.
  static int NewNode(BucketGrid* grid);
  // n < 1 releases the array.
  static int SetNodeCapacity(BucketGrid* grid, int n);
  static int SetItemCapacity(BucketGrid* grid, int n);

  static void Free(BucketGrid* grid);

  // The item of a point grid nearest to p among those strictly closer than the squared
  // bound `bound`, by the current coordinates of the kernel vertices the items name
  // (`context`): shells of cells around p's cell, outward, a cell skipped when its box
  // cannot hold anything closer, until a shell reaches no cell. `item` receives 0 and
  // `distance2` the bound when nothing is closer. 0, or -1 for a null argument.
  static int FindNearest(const Kernel* context, const BucketGrid* grid, const double* p, double bound, int* item,
                         double* distance2);
};

struct SurfaceBucketGrid : BucketGridHeader<unsigned, SurfaceBucketGridItem> {
  static SurfaceBucketGrid* Create(const double* lo, const double* hi, int rootTarget, int itemCapacity,
                                   int childTarget, int splitCount, int maxDepth, Kernel* context);
  static SurfaceBucketGrid* Create(const double* lo, const double* hi, const BucketGridConfig& config,
                                   int itemCapacity, Kernel* context);

  // item points to {id, kind}; boxes come from KernelMesh::SurfaceGridItemBox.
  static int Insert(SurfaceBucketGrid* grid, int node, const int* item, const double* lo, const double* hi, int depth);
  static int Remove(SurfaceBucketGrid* grid, int node, const int* item, const double* lo, const double* hi, int depth);
  static int Split(SurfaceBucketGrid* grid, int node, const int* cell, int depth);

  static int CellIndex(const Node* node, const double* point, int* out);
  static int InitNode(Node* node, const double* lo, const double* hi, int target);
  static int NewNode(SurfaceBucketGrid* grid);
  static int SetNodeCapacity(SurfaceBucketGrid* grid, int n);
  static int SetItemCapacity(SurfaceBucketGrid* grid, int n);

  static void Free(SurfaceBucketGrid* grid);
};

}  // namespace kyt::kernel
