#pragma once
// The one implementation of node sizing, cell lookup, insertion, splitting, removal,
// growth and release, shared by BucketGrid and SurfaceBucketGrid. A split reads item
// boxes through a policy: `static bool Box(const Grid&, const Item&, double* lo,
// double* hi)`, false when the item has no box (its id is not a live entity any more).
// Only the grid sources include this header.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "foundation/containers/allocator.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/grid/bucket_grid.hpp"

namespace kyt::kernel::grid_detail {

// Array limits that keep every index encodable: a bucket index must stay at or below the
// child mark, and a node index must encode above it.
inline constexpr long long kMaxBuckets = static_cast<long long>(kGridChildMark) + 1;
inline constexpr long long kMaxNodes = static_cast<long long>(kGridChildBase) - kGridChildMark;
inline constexpr long long kMaxItems = INT_MAX;
// Refused splits that follow an abandoned one, at least.
inline constexpr int kSplitCooldown = 71;
// An axis is flat when its extent is at most this fraction of the largest extent.
inline constexpr double kFlatAxisRatio = 0.001;
// Average share of the child's cells an item may cover before a split is pointless.
inline constexpr double kSpreadLimit = 0.5;

// What an item stores and how removal recognises it.
template <class Item>
struct ItemKey;

template <>
struct ItemKey<BucketGridItem> {
  using Key = int;
  static void Store(BucketGridItem& item, int key) { item.value = key; }
  static bool Matches(const BucketGridItem& item, int key) { return item.value == key; }
};

template <>
struct ItemKey<SurfaceBucketGridItem> {
  using Key = SurfaceGridKey;
  static void Store(SurfaceBucketGridItem& item, const SurfaceGridKey& key) {
    item.id = key.id;
    item.kind = key.kind;
  }
  static bool Matches(const SurfaceBucketGridItem& item, const SurfaceGridKey& key) {
    return item.id == key.id && item.kind == key.kind;
  }
};

// Every grid array grows to 1.2 x capacity + 11, rounded down.
inline long long GrownCapacity(long long capacity) {
  return static_cast<long long>(1.2 * static_cast<double>(capacity)) + 11;
}

// Grows `array` (by the growth rule, repeatedly) until it holds `needed` entries.
// False, with the array and capacity unchanged, when that would pass `limit` or the
// reallocation fails.
template <class T, class Count>
bool EnsureCapacity(T*& array, Count& capacity, long long needed, long long limit) {
  const long long current = static_cast<long long>(capacity);
  if (needed <= current) return true;
  if (needed > limit) return false;
  long long n = current;
  while (n < needed) n = GrownCapacity(n);
  n = std::min(n, limit);
  T* grown = Allocator::Resize(array, static_cast<std::size_t>(n));
  if (grown == nullptr) return false;
  array = grown;
  capacity = static_cast<Count>(n);
  return true;
}

template <class Node>
int CellIndex(const Node& node, const double* p, int* out) {
  for (int a = 0; a < 3; ++a) {
    const long long n = static_cast<long long>(node.counts[a]);
    const double d = p[a] - node.origin[a];
    long long c = 0;
    if (d > 0) {  // false for NaN too: such a point lands in the first cell
      double x = d * node.scale[a];
      if (!(x < static_cast<double>(n))) x = static_cast<double>(n - 1);
      c = static_cast<long long>(std::floor(std::max(x, 0.0)));
      c = std::clamp(c, 0LL, n - 1);
    }
    out[a] = static_cast<int>(c);
  }
  return static_cast<int>((static_cast<long long>(out[0]) * static_cast<long long>(node.counts[1]) + out[1]) *
                              static_cast<long long>(node.counts[2]) +
                          out[2]);
}

// The cell range (first and last cell per axis) that the box [lo, hi] covers in a node.
template <class Node>
void CellRange(const Node& node, const double* lo, const double* hi, int* first, int* last) {
  int a[3];
  int b[3];
  CellIndex(node, lo, a);
  CellIndex(node, hi, b);
  for (int i = 0; i < 3; ++i) {
    first[i] = std::min(a[i], b[i]);
    last[i] = std::max(a[i], b[i]);
  }
}

template <class Node>
int LinearCell(const Node& node, int i, int j, int k) {
  return static_cast<int>((static_cast<long long>(i) * static_cast<long long>(node.counts[1]) + j) *
                              static_cast<long long>(node.counts[2]) +
                          k);
}

// Sizes a node so that about `target` cells cover [lo, hi]: cells of equal volume over
// the non-flat axes, then one cell less on every axis per round until the count fits.
template <class Node>
int InitNode(Node& node, const double* lo, const double* hi, int target) {
  using Count = decltype(node.cellCount);
  double extent[3];
  double largest = 0.0;
  for (int a = 0; a < 3; ++a) {
    extent[a] = hi[a] - lo[a];
    largest = std::max(largest, extent[a]);
    node.origin[a] = lo[a];
  }
  const double tolerance = kFlatAxisRatio * largest;
  int active = 0;
  double volume = 1.0;
  for (int a = 0; a < 3; ++a) {
    if (extent[a] > tolerance) {
      ++active;
      volume *= extent[a];
    }
  }
  const long long limit = std::max(target, 1);
  double f = 1.0;
  if (active > 0) {
    const double base = (volume < 0 ? 1.0 : volume) / static_cast<double>(limit);
    const double s = std::pow(base, 1.0 / active);
    f = s > 0 ? 1.0 / s : 1.0;
  }
  // Cells per axis before any round; NaN and non-positive products give one cell.
  long long full[3];
  long long widest = 0;
  for (int a = 0; a < 3; ++a) {
    const double c = std::ceil(f * extent[a]);
    full[a] = c > 0 ? (c < 1e15 ? static_cast<long long>(c) : 1000000000000000LL) : 0;
    widest = std::max(widest, full[a]);
  }
  // A round in which some axis still has more than `limit` cells cannot fit, so the
  // rounds start after them; the first fitting round is the same as counting from 0.
  long long n[3];
  for (long long k = std::max(0LL, widest - limit);; ++k) {
    for (int a = 0; a < 3; ++a) n[a] = full[a] > k ? full[a] - k : 1;
    if (static_cast<double>(n[0]) * static_cast<double>(n[1]) * static_cast<double>(n[2]) <=
        static_cast<double>(limit))
      break;
  }
  for (int a = 0; a < 3; ++a) {
    node.counts[a] = static_cast<Count>(n[a]);
    node.scale[a] = extent[a] > 0 ? static_cast<double>(n[a]) / extent[a] : 1.0;
  }
  Allocator::Free(node.cells);
  node.cooldown = 0;
  const long long cells = n[0] * n[1] * n[2];
  node.cells = Allocator::AllocZeroed<int>(static_cast<std::size_t>(cells));
  if (node.cells == nullptr) {
    node.cellCount = 0;
    return kFailed;
  }
  node.cellCount = static_cast<Count>(cells);
  return 0;
}

template <class Grid>
struct Core {
  using Node = typename Grid::Node;
  using Bucket = typename Grid::Bucket;
  using Item = typename Grid::ItemType;
  using Count = typename Grid::CountType;
  using Key = typename ItemKey<Item>::Key;

  static void Free(Grid* g) {
    if (g == nullptr) return;
    Allocator::Free(g->buckets);
    Allocator::Free(g->items);
    if (g->nodes != nullptr) {
      for (long long n = 0; n < static_cast<long long>(g->nodeCount); ++n) Allocator::Free(g->nodes[n].cells);
    }
    Allocator::Free(g->nodes);
    Allocator::Free(g);
  }

  static Grid* Create(const double* lo, const double* hi, int rootTarget, int itemCapacity, int childTarget,
                      int splitCount, int maxDepth, Kernel* context) {
    if (lo == nullptr || hi == nullptr) return nullptr;
    Grid* g = Allocator::AllocZeroed<Grid>(1);
    if (g == nullptr) return nullptr;
    g->context = context;
    g->childMark = kGridChildMark;
    g->rootTarget = rootTarget;
    g->initialItemCapacity = itemCapacity;
    g->childTarget = childTarget;
    g->splitCount = splitCount;
    g->maxDepth = maxDepth;
    g->itemKind = kGridItemUnset;
    const long long buckets =
        std::clamp((splitCount > 0 ? itemCapacity / splitCount : rootTarget / 10) + 1LL, 1LL, kMaxBuckets);
    const long long items = std::clamp(static_cast<long long>(itemCapacity), 1LL, kMaxItems);  // slot 0 reserved
    constexpr int kFirstNodeCapacity = 11;
    g->buckets = Allocator::AllocZeroed<Bucket>(static_cast<std::size_t>(buckets));
    g->items = Allocator::AllocZeroed<Item>(static_cast<std::size_t>(items));
    g->nodes = Allocator::AllocZeroed<Node>(kFirstNodeCapacity);
    if (g->buckets == nullptr || g->items == nullptr || g->nodes == nullptr) {
      Free(g);
      return nullptr;
    }
    g->bucketCapacity = static_cast<Count>(buckets);
    g->itemCapacity = static_cast<Count>(items);
    g->nodeCapacity = kFirstNodeCapacity;
    g->bucketCount = 1;
    g->itemCount = 1;
    g->nodeCount = 1;
    if (InitNode(g->nodes[0], lo, hi, rootTarget) != 0) {
      Free(g);
      return nullptr;
    }
    return g;
  }

  static Grid* Create(const double* lo, const double* hi, const BucketGridConfig& c, int itemCapacity,
                      Kernel* context) {
    Grid* g = Create(lo, hi, c.rootTarget, itemCapacity, c.childTarget, c.splitCount, c.maxDepth, context);
    if (g != nullptr) {
      g->itemKind = c.itemKind;
      g->cubeMeasure = c.cubeMeasure;
    }
    return g;
  }

  static bool ValidNode(const Grid* g, int node) {
    return g != nullptr && node >= 0 && node < static_cast<long long>(g->nodeCount) &&
           g->nodes[node].cells != nullptr;
  }

  // A new bucket {0, 0}, 0 when the array cannot grow.
  static int TakeBucket(Grid& g) {
    if (!EnsureCapacity(g.buckets, g.bucketCapacity, static_cast<long long>(g.bucketCount) + 1, kMaxBuckets))
      return 0;
    const int b = static_cast<int>(g.bucketCount);
    g.bucketCount = static_cast<Count>(b + 1);
    g.buckets[b] = Bucket{0, 0};
    return b;
  }

  // A new item slot (unlinked), 0 when the array cannot grow.
  static int TakeItem(Grid& g) {
    if (!EnsureCapacity(g.items, g.itemCapacity, static_cast<long long>(g.itemCount) + 1, kMaxItems)) return 0;
    const int slot = static_cast<int>(g.itemCount);
    g.itemCount = static_cast<Count>(slot + 1);
    return slot;
  }

  static void PushItem(Grid& g, int bucket, int slot) {
    g.items[slot].next = g.buckets[bucket].head;
    g.buckets[bucket].head = slot;
    ++g.buckets[bucket].count;
  }

  static int NewNode(Grid* g) {
    if (g == nullptr) return 0;
    if (!EnsureCapacity(g->nodes, g->nodeCapacity, static_cast<long long>(g->nodeCount) + 1, kMaxNodes)) return 0;
    const int n = static_cast<int>(g->nodeCount);
    g->nodeCount = static_cast<Count>(n + 1);
    std::memset(static_cast<void*>(&g->nodes[n]), 0, sizeof(Node));
    return n;
  }

  // Releases a child that a split will not use; its index is freed when it is the last.
  static void DropNode(Grid& g, int node) {
    Allocator::Free(g.nodes[node].cells);
    std::memset(static_cast<void*>(&g.nodes[node]), 0, sizeof(Node));
    if (node == static_cast<long long>(g.nodeCount) - 1) g.nodeCount = static_cast<Count>(node);
  }

  static int SetNodeCapacity(Grid* g, int n) {
    if (g == nullptr) return kFailed;
    if (n < 1) {
      if (g->nodes != nullptr) {
        for (long long i = 0; i < static_cast<long long>(g->nodeCount); ++i) Allocator::Free(g->nodes[i].cells);
      }
      Allocator::Free(g->nodes);
      g->nodes = nullptr;
      g->nodeCount = 0;
      g->nodeCapacity = 0;
      return 0;
    }
    if (n < static_cast<long long>(g->nodeCount) || n > kMaxNodes) return kFailed;
    Node* nodes = Allocator::Resize(g->nodes, static_cast<std::size_t>(n));
    if (nodes == nullptr) return kFailed;
    g->nodes = nodes;
    g->nodeCapacity = static_cast<Count>(n);
    return 0;
  }

  static int SetItemCapacity(Grid* g, int n) {
    if (g == nullptr) return kFailed;
    if (n < 1) {
      Allocator::Free(g->items);
      g->items = nullptr;
      g->itemCount = 0;
      g->itemCapacity = 0;
      return 0;
    }
    if (n < static_cast<long long>(g->itemCount)) return kFailed;
    Item* items = Allocator::Resize(g->items, static_cast<std::size_t>(n));
    if (items == nullptr) return kFailed;
    g->items = items;
    g->itemCapacity = static_cast<Count>(n);
    return 0;
  }

  // The cell range of one item's box in a child node; an item without a box is spread
  // over the whole child so that it stays findable.
  template <class Policy>
  static void ItemRange(const Grid& g, const Node& child, const Item& item, int* first, int* last) {
    double lo[3];
    double hi[3];
    if (!Policy::Box(g, item, lo, hi)) {
      for (int a = 0; a < 3; ++a) {
        first[a] = 0;
        last[a] = static_cast<int>(child.counts[a]) - 1;
      }
      return;
    }
    CellRange(child, lo, hi, first, last);
  }

  template <class Policy>
  static int Split(Grid& g, int node, const int* cell, int depth) {
    (void)depth;
    double cellLo[3];
    double cellHi[3];
    int index;
    {
      Node& parent = g.nodes[node];
      if (parent.cooldown > 0) {
        --parent.cooldown;
        return 0;
      }
      for (int a = 0; a < 3; ++a) {
        cellLo[a] = parent.origin[a] + cell[a] / parent.scale[a];
        cellHi[a] = parent.origin[a] + (cell[a] + 1) / parent.scale[a];
      }
      index = LinearCell(parent, cell[0], cell[1], cell[2]);
    }
    const int b = g.nodes[node].cells[index];
    if (b == 0 || g.IsChildCell(b)) return 0;

    const int child = NewNode(&g);
    if (child == 0) return kFailed;
    if (InitNode(g.nodes[child], cellLo, cellHi, g.childTarget) != 0) {
      DropNode(g, child);
      return kFailed;
    }
    // No node is added from here on, so references into the node array stay valid.
    Node& target = g.nodes[child];
    const double childCells = static_cast<double>(target.cellCount);

    // One pass over b's chain: how widely the items spread over the child's cells, and
    // how many placements moving them needs.
    double spread = 0.0;
    long long placements = 0;
    long long chained = 0;
    for (int it = g.buckets[b].head; it != 0; it = g.items[it].next) {
      int first[3];
      int last[3];
      ItemRange<Policy>(g, target, g.items[it], first, last);
      const long long di = last[0] - first[0] + 1;
      const long long dj = last[1] - first[1] + 1;
      const long long dk = last[2] - first[2] + 1;
      placements += di * dj * dk;
      ++chained;
      if (g.itemKind > 0) {
        const long long widest = std::max({di, dj, dk});
        const double covered = g.cubeMeasure ? static_cast<double>(widest * widest * widest)
                                             : static_cast<double>(di * dj * dk);
        spread += covered / childCells;
      }
    }
    const long long count = static_cast<long long>(g.buckets[b].count);
    if (g.itemKind > 0 && count > 0 && spread / static_cast<double>(count) >= kSpreadLimit) {
      DropNode(g, child);
      g.nodes[node].cooldown = static_cast<int>(std::min<long long>(std::max<long long>(count, kSplitCooldown), INT_MAX));
      return 0;
    }
    if (chained == 0) {
      g.nodes[node].cells[index] = Grid::CellOfChild(child);
      return 0;
    }
    // Reserve every slot and bucket the move takes, so that it cannot fail half-way.
    const long long newBuckets = std::min(placements, static_cast<long long>(target.cellCount)) - 1;
    if (!EnsureCapacity(g.items, g.itemCapacity, static_cast<long long>(g.itemCount) + placements - chained,
                        kMaxItems) ||
        !EnsureCapacity(g.buckets, g.bucketCapacity, static_cast<long long>(g.bucketCount) + newBuckets,
                        kMaxBuckets)) {
      DropNode(g, child);
      return kFailed;
    }

    bool bucketReused = false;
    int it = g.buckets[b].head;
    while (it != 0) {
      const Item source = g.items[it];
      int first[3];
      int last[3];
      ItemRange<Policy>(g, target, source, first, last);
      bool ownSlot = true;
      for (int i = first[0]; i <= last[0]; ++i) {
        for (int j = first[1]; j <= last[1]; ++j) {
          for (int k = first[2]; k <= last[2]; ++k) {
            int& value = target.cells[LinearCell(target, i, j, k)];
            if (value == 0) {
              if (!bucketReused) {
                g.buckets[b] = Bucket{0, 0};
                value = b;
                bucketReused = true;
              } else {
                value = TakeBucket(g);
              }
            }
            int slot = it;
            if (!ownSlot) {
              slot = TakeItem(g);
              g.items[slot] = source;
            }
            ownSlot = false;
            PushItem(g, value, slot);
          }
        }
      }
      it = source.next;
    }
    g.nodes[node].cells[index] = Grid::CellOfChild(child);
    return 0;
  }

  template <class Policy>
  static int Insert(Grid& g, int node, const Key& key, const double* lo, const double* hi, int depth) {
    int first[3];
    int last[3];
    CellRange(g.nodes[node], lo, hi, first, last);
    for (int i = first[0]; i <= last[0]; ++i) {
      for (int j = first[1]; j <= last[1]; ++j) {
        for (int k = first[2]; k <= last[2]; ++k) {
          // Re-read the node every cell: a split or a child's insertion may move the nodes.
          const int index = LinearCell(g.nodes[node], i, j, k);
          int value = g.nodes[node].cells[index];
          if (g.IsChildCell(value)) {
            if (Insert<Policy>(g, Grid::ChildOfCell(value), key, lo, hi, depth + 1) != 0) return kFailed;
            continue;
          }
          if (value == 0) {
            value = TakeBucket(g);
            if (value == 0) return kFailed;
            g.nodes[node].cells[index] = value;
          }
          const int slot = TakeItem(g);
          if (slot == 0) return kFailed;
          ItemKey<Item>::Store(g.items[slot], key);
          PushItem(g, value, slot);
          if (depth < g.maxDepth && static_cast<long long>(g.buckets[value].count) > g.splitCount) {
            const int cell[3] = {i, j, k};
            // A refused or failed split leaves the full bucket in place, which is valid.
            (void)Split<Policy>(g, node, cell, depth);
          }
        }
      }
    }
    return 0;
  }

  // False when an empty cell ended the removal.
  static bool Remove(Grid& g, int node, const Key& key, const double* lo, const double* hi, int depth) {
    int first[3];
    int last[3];
    CellRange(g.nodes[node], lo, hi, first, last);
    for (int i = first[0]; i <= last[0]; ++i) {
      for (int j = first[1]; j <= last[1]; ++j) {
        for (int k = first[2]; k <= last[2]; ++k) {
          const int value = g.nodes[node].cells[LinearCell(g.nodes[node], i, j, k)];
          if (g.IsChildCell(value)) {
            if (!Remove(g, Grid::ChildOfCell(value), key, lo, hi, depth + 1)) return false;
            continue;
          }
          if (value == 0) return false;
          int previous = 0;
          for (int it = g.buckets[value].head; it != 0; previous = it, it = g.items[it].next) {
            if (!ItemKey<Item>::Matches(g.items[it], key)) continue;
            if (previous == 0)
              g.buckets[value].head = g.items[it].next;
            else
              g.items[previous].next = g.items[it].next;
            break;
          }
        }
      }
    }
    return true;
  }
};

}  // namespace kyt::kernel::grid_detail
