#pragma once
// The box walk of the vertex grid (vertex_grid_walks.hpp) as one loop, for a caller that
// looks at every item of a box: the items SearchBoxNext returns after SearchBoxStart,
// in the same order, without a call per item.
#include <algorithm>

#include "foundation/grid/bucket_grid.hpp"
#include "foundation/grid/bucket_grid_search.hpp"
#include "vertex/vertex_grid_walks.hpp"

namespace kyt::kernel {
namespace grid_walk {

// The items of the cells of `node` that [lo, hi] (each axis sorted) meets, in i, j, k
// order with k fastest, a child node's cells in place of the cell it subdivides (entered
// only while `depth`, the node's own depth from 1 at the root, is below `capacity`), each
// cell's chain in order; false once f has returned false.
template <class F>
bool VisitBoxNode(const BucketGrid& grid, int node, const double* lo, const double* hi, int depth, int capacity,
                  F& f) {
  const BucketGrid::Node& n = grid.nodes[node];
  int a[3], b[3];
  BucketGrid::CellIndex(&n, lo, a);
  BucketGrid::CellIndex(&n, hi, b);
  int first[3], last[3];
  for (int i = 0; i < 3; ++i) {
    first[i] = std::min(a[i], b[i]);
    last[i] = std::max(a[i], b[i]);
  }
  // The node's and grid's arrays in locals: f may write ints and doubles that the compiler
  // cannot tell from them, and would otherwise read them again after each item.
  const long long ny = n.counts[1], nz = n.counts[2];
  const int* const cells = n.cells;
  const BucketGrid::Bucket* const buckets = grid.buckets;
  const BucketGridItem* const items = grid.items;
  for (int x = first[0]; x <= last[0]; ++x) {
    for (int y = first[1]; y <= last[1]; ++y) {
      const int* row = cells + (static_cast<long long>(x) * ny + y) * nz;
      for (int z = first[2]; z <= last[2]; ++z) {
        const int c = row[z];
        if (c == 0) continue;
        if (grid.IsChildCell(c)) {
          if (depth < capacity &&
              !VisitBoxNode(grid, BucketGrid::ChildOfCell(c), lo, hi, depth + 1, capacity, f))
            return false;
          continue;
        }
        for (int item = buckets[c].head; item != 0; item = items[item].next) {
          if (!f(item)) return false;
        }
      }
    }
  }
  return true;
}

}  // namespace grid_walk

namespace KernelMesh {
// The box walk over [lo, hi] in one loop: f(item) for each item SearchBoxNext would
// return after SearchBoxStart, in the same order, until f returns false. Nothing for a
// null pointer or a walk without stack (whose frames the loop does not use).
template <class F>
void ForEachInBox(VertexGridBoxWalk* walk, const double* lo, const double* hi, F&& f) {
  if (walk == nullptr || lo == nullptr || hi == nullptr || walk->stack == nullptr) return;
  const BucketGridSearch& s = *walk->stack;
  if (s.grid == nullptr || s.frames == nullptr || s.frameCapacity < 1) return;
  for (int i = 0; i < 3; ++i) {
    walk->boxMin[i] = std::min(lo[i], hi[i]);
    walk->boxMax[i] = std::max(lo[i], hi[i]);
  }
  grid_walk::VisitBoxNode(*s.grid, 0, walk->boxMin, walk->boxMax, 1, s.frameCapacity, f);
}
}  // namespace KernelMesh

}  // namespace kyt::kernel
