#include "vertex/vertex_grid_walks.hpp"

#include <algorithm>
#include <type_traits>

#include "foundation/grid/bucket_grid.hpp"
#include "foundation/grid/bucket_grid_search.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/metric/metric_lengths.hpp"

namespace kyt::kernel {
namespace {

// The cell range of [lo, hi] in a node, each axis sorted.
template <class Frame>
void StartFrame(const BucketGrid& grid, int node, const double* lo, const double* hi, Frame& f) {
  const BucketGrid::Node& n = grid.nodes[node];
  int a[3], b[3];
  BucketGrid::CellIndex(&n, lo, a);
  BucketGrid::CellIndex(&n, hi, b);
  f.node = node;
  for (int i = 0; i < 3; ++i) {
    f.first[i] = std::min(a[i], b[i]);
    f.last[i] = std::max(a[i], b[i]);
    f.cell[i] = f.first[i];
  }
  f.item = 0;
  if constexpr (std::is_same_v<Frame, BucketGridNearestFrame>) {
    for (int i = 0; i < 3; ++i) f.cellSize[i] = 1.0 / n.scale[i];
  }
}

// Moves the frame to its next cell; false when its range is exhausted.
bool AdvanceFrame(BucketGridSearchFrame& f) {
  if (f.cell[2] < f.last[2]) {
    ++f.cell[2];
    return true;
  }
  f.cell[2] = f.first[2];
  if (f.cell[1] < f.last[1]) {
    ++f.cell[1];
    return true;
  }
  f.cell[1] = f.first[1];
  if (f.cell[0] < f.last[0]) {
    ++f.cell[0];
    return true;
  }
  return false;
}

// The walk shared by both searches: `accept(frame, node)` decides whether a non-empty
// cell is entered.
template <class Frame, class Accept>
int WalkNext(BucketGridSearch& s, Frame* frames, const double* lo, const double* hi, Accept accept) {
  const BucketGrid& grid = *s.grid;
  if (s.depth < 1) return 0;
  bool advance = false;
  Frame* f = &frames[s.depth - 1];
  if (f->item != 0) {
    f->item = grid.items[f->item].next;
    if (f->item != 0) return f->item;
    advance = true;
  }
  for (;;) {
    if (advance) {
      // Past the current cell; a finished child node hands over to its parent, which
      // moves past the cell that the child subdivided.
      while (!AdvanceFrame(frames[s.depth - 1])) {
        if (--s.depth == 0) return 0;
      }
      advance = false;
    }
    f = &frames[s.depth - 1];
    const BucketGrid::Node& node = grid.nodes[f->node];
    const int* row =
        node.cells + (static_cast<long long>(f->cell[0]) * node.counts[1] + f->cell[1]) * node.counts[2];
    // The empty cells of the row are passed in one scan (the cells of a row along z are
    // consecutive, and an empty cell is neither accepted nor entered): the cells are met
    // in the same order as one advance at a time.
    int z = f->cell[2];
    while (z < f->last[2] && row[z] == 0) ++z;
    f->cell[2] = z;
    const int c = row[z];
    if (c == 0 || !accept(*f, node)) {
      advance = true;
      continue;
    }
    if (grid.IsChildCell(c)) {
      if (s.depth >= s.frameCapacity) {  // deeper than the grid allows: not a grid we built
        advance = true;
        continue;
      }
      Frame& child = frames[s.depth];
      StartFrame(grid, BucketGrid::ChildOfCell(c), lo, hi, child);
      ++s.depth;
      continue;
    }
    f->item = grid.buckets[c].head;
    if (f->item != 0) return f->item;
    advance = true;
  }
}

}  // namespace

VertexGridBoxWalk KernelMesh::VertexGridBoxWalkOf(Kernel& k) {
  VertexGridBoxWalk w{};
  w.stack = k.mesh.vertexGrid != nullptr ? k.mesh.vertexGridSearch[0] : nullptr;
  return w;
}

VertexGridMetricWalk KernelMesh::VertexGridMetricWalkOf(Kernel& k) {
  VertexGridMetricWalk w{};
  w.stack = k.mesh.vertexGrid != nullptr ? k.mesh.vertexGridSearch[1] : nullptr;
  return w;
}

void KernelMesh::SearchBoxStart(VertexGridBoxWalk* walk, const double* lo, const double* hi) {
  if (walk == nullptr || lo == nullptr || hi == nullptr || walk->stack == nullptr) return;
  BucketGridSearch& s = *walk->stack;
  if (s.grid == nullptr || s.frames == nullptr || s.frameCapacity < 1) return;
  for (int i = 0; i < 3; ++i) {
    walk->boxMin[i] = std::min(lo[i], hi[i]);
    walk->boxMax[i] = std::max(lo[i], hi[i]);
  }
  StartFrame(*s.grid, 0, walk->boxMin, walk->boxMax, s.frames[0]);
  s.depth = 1;
}

int KernelMesh::SearchBoxNext(VertexGridBoxWalk* walk) {
  if (walk == nullptr || walk->stack == nullptr) return 0;
  BucketGridSearch& s = *walk->stack;
  if (s.grid == nullptr || s.frames == nullptr) return 0;
  return WalkNext(s, s.frames, walk->boxMin, walk->boxMax,
                  [](const BucketGridSearchFrame&, const BucketGrid::Node&) { return true; });
}

void KernelMesh::SearchTreeStart(VertexGridMetricWalk* walk, const double* p, const double* metric, double r) {
  if (walk == nullptr || p == nullptr || metric == nullptr || walk->stack == nullptr) return;
  BucketGridSearch& s = *walk->stack;
  if (s.grid == nullptr || s.nearestFrames == nullptr || s.frameCapacity < 1) return;
  for (int i = 0; i < 3; ++i) {
    walk->point[i] = p[i];
    walk->boxMin[i] = p[i] - r;
    walk->boxMax[i] = p[i] + r;
    if (walk->boxMin[i] > walk->boxMax[i]) std::swap(walk->boxMin[i], walk->boxMax[i]);
  }
  std::copy(metric, metric + 6, walk->metric);
  StartFrame(*s.grid, 0, walk->boxMin, walk->boxMax, s.nearestFrames[0]);
  s.depth = 1;
}

int KernelMesh::SearchTreeNext(VertexGridMetricWalk* walk) {
  if (walk == nullptr || walk->stack == nullptr) return 0;
  BucketGridSearch& s = *walk->stack;
  if (s.grid == nullptr || s.nearestFrames == nullptr) return 0;
  const double* p = walk->point;
  const double* m = walk->metric;
  return WalkNext(s, s.nearestFrames, walk->boxMin, walk->boxMax,
                  [p, m](const BucketGridNearestFrame& f, const BucketGrid::Node& node) {
                    // The offset from p of the cell's point nearest to p.
                    double e[3];
                    for (int a = 0; a < 3; ++a) {
                      const double step = f.cellSize[a];
                      const double half = 0.5 * step;
                      const double d = node.origin[a] + (f.cell[a] + 0.5) * step - p[a];
                      e[a] = d < -half ? d + half : (d > half ? d - half : 0.0);
                    }
                    return MetricForm(e, m) <= 1.0;
                  });
}

}  // namespace kyt::kernel
