#pragma once
// Small builders for the grid tests: a kernel holding given points, edges and triangles,
// the contents of a grid, and a range walk over a search stack's frames.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <set>
#include <vector>

#include "foundation/mesh/mesh_access.hpp"
#include "foundation/grid/bucket_grid.hpp"
#include "foundation/grid/bucket_grid_search.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "support/mesh_fixtures.hpp"

namespace kyt::kernel::testing {

using Point = std::array<double, 3>;

inline std::unique_ptr<Kernel> NewKernel() { return std::make_unique<Kernel>(); }

// Appends a surface vertex at p; returns its id.
inline int AddVertex(Kernel& k, const Point& p) {
  const int v = KernelMesh::AppendVertex(k, kKindSurface);
  EXPECT_GT(v, 0);
  for (int a = 0; a < 3; ++a) VertexPoint(k.mesh, v)[a] = p[a];
  return v;
}

using test::AddEdge;
using test::AddTriangle;

inline Point VertexPoint(const Kernel& k, int v) {
  const double* p = VertexPoint(k.mesh, v);
  return {p[0], p[1], p[2]};
}

// Every id held by the grid (values of BucketGrid, ids of SurfaceBucketGrid), with
// repetitions, collected over every chain of every bucket in use by a cell.
template <class Grid>
std::multiset<int> HeldIds(const Grid& g) {
  std::multiset<int> ids;
  for (long long n = 0; n < static_cast<long long>(g.nodeCount); ++n) {
    const auto& node = g.nodes[n];
    for (long long c = 0; node.cells != nullptr && c < static_cast<long long>(node.cellCount); ++c) {
      const int value = node.cells[c];
      if (value == 0 || g.IsChildCell(value)) continue;
      for (int it = g.buckets[value].head; it != 0; it = g.items[it].next) {
        if constexpr (requires { g.items[it].value; })
          ids.insert(g.items[it].value);
        else
          ids.insert(g.items[it].id);
      }
    }
  }
  return ids;
}

// A range query walked the way the kernel's users walk a grid: one frame per depth level
// on the search stack, each holding the node, the covered cell range, the next cell and
// the current item. Calls visit(item) once per item slot met; callers deduplicate.
template <class Grid, class Visit>
void WalkRange(BucketGridSearch& s, const Grid& g, const double* lo, const double* hi, Visit visit) {
  BucketGridSearchFrame* frames = s.frames;
  ASSERT_NE(frames, nullptr);
  auto push = [&](int node) {
    ASSERT_LT(s.depth, s.frameCapacity) << "walk deeper than the stack";
    BucketGridSearchFrame& f = frames[s.depth++];
    f.node = node;
    int a[3];
    int b[3];
    Grid::CellIndex(&g.nodes[node], lo, a);
    Grid::CellIndex(&g.nodes[node], hi, b);
    for (int i = 0; i < 3; ++i) {
      f.first[i] = std::min(a[i], b[i]);
      f.last[i] = std::max(a[i], b[i]);
      f.cell[i] = f.first[i];
    }
    f.item = 0;
  };
  s.depth = 0;
  push(0);
  while (s.depth > 0) {
    BucketGridSearchFrame& f = frames[s.depth - 1];
    if (f.item != 0) {
      visit(g.items[f.item]);
      f.item = g.items[f.item].next;
      continue;
    }
    if (f.cell[0] > f.last[0]) {
      --s.depth;
      continue;
    }
    const auto& node = g.nodes[f.node];
    const int index = (f.cell[0] * static_cast<int>(node.counts[1]) + f.cell[1]) * static_cast<int>(node.counts[2]) + f.cell[2];
    if (++f.cell[2] > f.last[2]) {
      f.cell[2] = f.first[2];
      if (++f.cell[1] > f.last[1]) {
        f.cell[1] = f.first[1];
        ++f.cell[0];
      }
    }
    const int value = node.cells[index];
    if (g.IsChildCell(value))
      push(Grid::ChildOfCell(value));
    else if (value != 0)
      f.item = g.buckets[value].head;
  }
}

}  // namespace kyt::kernel::testing
