// The box and metric walks over a vertex grid whose crowded cells were split.
#include <algorithm>
#include <array>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "foundation/mesh/mesh_access.hpp"
#include "foundation/grid/bucket_grid.hpp"
#include "foundation/metric/metric_lengths.hpp"
#include "point_size_fixture.hpp"
#include "vertex/vertex_grid_box_visit.hpp"

namespace kyt::kernel::point_size_test {
namespace {

using Cell = std::array<int, 3>;

// Where the grid keeps a vertex: the cell of every node on the way down from the root,
// with the node, found by descending with the cell indices of its coordinates.
struct Path {
  // Two paths compare lexicographically. Equal cells lead to the same child node, so the first
  // difference between two paths is always a cell of one shared node, and the node number itself
  // does not decide the order.
  std::vector<std::pair<int, Cell>> steps;  // (node, cell)
  int bucket = 0;
};

// The cell is recorded before the split test, so the path ends with the leaf cell itself, and its
// value is the bucket. A vertex in an unsplit root cell has a path of one step.
Path PathOf(const BucketGrid& g, const double* x) {
  Path path;
  int node = 0;
  for (;;) {
    Cell c;
    const int index = BucketGrid::CellIndex(&g.nodes[node], x, c.data());
    path.steps.push_back({node, c});
    const int value = g.nodes[node].cells[index];
    if (!g.IsChildCell(value)) {
      path.bucket = value;
      return path;
    }
    node = BucketGrid::ChildOfCell(value);
  }
}

// The test compares cell indices, not coordinates, so a cell the box merely touches counts as a
// whole. Taking min and max per axis accepts corners in either order: with lo in cell 5 and hi in
// cell 3, cells 3 to 5 are in range.
bool InRange(const BucketGrid& g, int node, const Cell& c, const double* lo, const double* hi) {
  Cell a, b;
  BucketGrid::CellIndex(&g.nodes[node], lo, a.data());
  BucketGrid::CellIndex(&g.nodes[node], hi, b.data());
  for (int i = 0; i < 3; ++i) {
    if (c[i] < std::min(a[i], b[i]) || c[i] > std::max(a[i], b[i])) return false;
  }
  return true;
}

// q_M of the offset from p to the point of the cell nearest to p, per axis.
double NearestForm(const BucketGrid& g, int node, const Cell& c, const double* p, const double* m) {
  // A cell's width is 1 / scale: with origin 0 and scale 2, cell 3 spans 1.5 to 2. Then p = 1
  // gives 0.5, p = 1.7 gives 0 and p = 3 gives -1. The sign has to stay, because the cross terms
  // of the tensor multiply offsets of different axes.
  const auto& n = g.nodes[node];
  double e[3];
  for (int a = 0; a < 3; ++a) {
    const double lo = n.origin[a] + c[a] / n.scale[a];
    const double hi = n.origin[a] + (c[a] + 1) / n.scale[a];
    e[a] = p[a] < lo ? lo - p[a] : (p[a] > hi ? hi - p[a] : 0.0);
  }
  return MetricForm(e, m);
}

// The position of each item in its bucket's chain.
std::map<int, int> ChainPositions(const BucketGrid& g, int bucket) {
  // Item 0 ends a chain, so item numbers start at 1 while positions start at 0.
  std::map<int, int> pos;
  int i = 0;
  for (int it = g.buckets[bucket].head; it != 0; it = g.items[it].next) pos[it] = i++;
  return pos;
}

// The walk's items in order: each once, in the order of their cell paths, and within a
// cell in chain order.
void ExpectWalkOrder(const BucketGrid& g, const Kernel& k, const std::vector<int>& items) {
  std::set<int> seen;
  // The empty path sorts before every real one and bucket -1 matches none, so the first item
  // passes the order check without a special case.
  std::vector<std::pair<int, Cell>> previous;
  int previousBucket = -1, previousPos = -1;
  for (int it : items) {
    ASSERT_TRUE(seen.insert(it).second) << "item " << it << " twice";
    const int v = g.items[it].value;
    const Path path = PathOf(g, VertexPoint(k.mesh, v));
    // Items of one bucket have equal paths, for which the strict comparison below would fail, so
    // their chain positions are compared instead. Coming back to a bucket after leaving it fails
    // that comparison, since its path is then the smaller one.
    if (path.bucket == previousBucket) {
      const int pos = ChainPositions(g, path.bucket).at(it);
      ASSERT_GT(pos, previousPos) << "chain order in bucket " << path.bucket;
      previousPos = pos;
    } else {
      ASSERT_LT(previous, path.steps) << "cell order at vertex " << v;
      previousBucket = path.bucket;
      previousPos = ChainPositions(g, path.bucket).at(it);
    }
    previous = path.steps;
  }
}

TEST(VertexGridWalks, BoxWalkYieldsEveryVertexOfTheCellsTheBoxMeetsInCellOrder) {
  auto k = QuietKernel();
  BuildVertexCloud(*k, 400, 400, 9, 3);
  const BucketGrid& g = *k->mesh.vertexGrid;
  std::mt19937 rng(17);
  std::uniform_real_distribution<double> corner(-1.0, 11.0), around(1.8, 2.5), width(0.0, 1.5);
  // One walk serves all 200 queries, so each start has to reset whatever the previous query left
  // behind.
  VertexGridBoxWalk walk = KernelMesh::VertexGridBoxWalkOf(*k);
  ASSERT_NE(walk.stack, nullptr);
  for (int q = 0; q < 200; ++q) {
    double lo[3], hi[3];
    for (int a = 0; a < 3; ++a) {
      lo[a] = q % 2 ? around(rng) : corner(rng);
      hi[a] = lo[a] + (q % 7 == 0 ? -width(rng) : width(rng));  // some boxes given upside down
    }
    KernelMesh::SearchBoxStart(&walk, lo, hi);
    std::vector<int> items;
    for (int it = KernelMesh::SearchBoxNext(&walk); it != 0; it = KernelMesh::SearchBoxNext(&walk)) {
      items.push_back(it);
    }
    EXPECT_EQ(KernelMesh::SearchBoxNext(&walk), 0) << "an ended walk stays ended";
    // The same walk as one loop: the same items in the same order, and a stop after the
    // first few leaves just those.
    std::vector<int> looped;
    KernelMesh::ForEachInBox(&walk, lo, hi, [&](int it) {
      looped.push_back(it);
      return true;
    });
    ASSERT_EQ(looped, items) << "query " << q;
    // Seven items give few = 3: the callback returns true twice and false on the third, which is
    // still kept. Without items few is 1 but the callback does not run, and the min below keeps
    // the prefix empty.
    const std::size_t few = std::max<std::size_t>(1, items.size() / 2);
    std::vector<int> first;
    KernelMesh::ForEachInBox(&walk, lo, hi, [&](int it) {
      first.push_back(it);
      return first.size() < few;
    });
    const std::vector<int> prefix(items.begin(), items.begin() + static_cast<long>(std::min(items.size(), few)));
    ASSERT_EQ(first, prefix) << "query " << q;
    std::set<int> got;
    for (int it : items) got.insert(g.items[it].value);
    std::set<int> expected;
    for (int v : GridVertices(*k)) {
      const Path path = PathOf(g, VertexPoint(k->mesh, v));
      bool inside = true;
      // The cell must be in range on every level, because a child node is entered through its
      // parent's cell.
      for (const auto& [node, cell] : path.steps) inside = inside && InRange(g, node, cell, lo, hi);
      if (inside) expected.insert(v);
    }
    ASSERT_EQ(got, expected) << "query " << q;
    // The set hides a vertex held by two different items; comparing the sizes reveals it.
    ASSERT_EQ(got.size(), items.size());
    ExpectWalkOrder(g, *k, items);
  }
}

TEST(VertexGridWalks, MetricWalkEntersOnlyCellsReachingIntoTheUnitBall) {
  auto k = QuietKernel();
  BuildVertexCloud(*k, 400, 400, 9, 5);
  const BucketGrid& g = *k->mesh.vertexGrid;
  std::mt19937 rng(23);
  std::uniform_real_distribution<double> centre(1.5, 3.0), size(0.05, 0.8), shear(-0.3, 0.3);
  VertexGridMetricWalk walk = KernelMesh::VertexGridMetricWalkOf(*k);
  ASSERT_NE(walk.stack, nullptr);
  int nonEmpty = 0;
  for (int q = 0; q < 200; ++q) {
    const double p[3] = {centre(rng), centre(rng), centre(rng)};
    const double hx = size(rng), hy = size(rng), hz = size(rng);
    // A positive definite tensor with cross terms.
    const double m[6] = {1 / (hx * hx), shear(rng) / (hx * hy), 1 / (hy * hy), 0.0, shear(rng) / (hy * hz),
                         1 / (hz * hz)};
    // The unit ball reaches at most sqrt(1 / 0.82), about 1.105, times the size along an axis, so
    // a box of 1.2 times the largest size contains it and does not cut cells off the ball.
    const double r = 1.2 * std::max({hx, hy, hz});
    KernelMesh::SearchTreeStart(&walk, p, m, r);
    std::vector<int> items;
    for (int it = KernelMesh::SearchTreeNext(&walk); it != 0; it = KernelMesh::SearchTreeNext(&walk)) {
      items.push_back(it);
    }
    std::set<int> got;
    for (int it : items) got.insert(g.items[it].value);
    const double lo[3] = {p[0] - r, p[1] - r, p[2] - r}, hi[3] = {p[0] + r, p[1] + r, p[2] + r};
    std::set<int> expected;
    for (int v : GridVertices(*k)) {
      const Path path = PathOf(g, VertexPoint(k->mesh, v));
      bool kept = true;
      for (const auto& [node, cell] : path.steps) {
        // The expected set uses the same per-axis nearest point on every level; a split cell
        // beyond the ball rules out all vertices below it.
        kept = kept && InRange(g, node, cell, lo, hi) && NearestForm(g, node, cell, p, m) <= 1.0;
      }
      if (kept) expected.insert(v);
    }
    ASSERT_EQ(got, expected) << "query " << q;
    ASSERT_EQ(got.size(), items.size());
    ExpectWalkOrder(g, *k, items);
    nonEmpty += !got.empty();
  }
  // Empty results would agree trivially, so more than 40 of the 200 queries have to find
  // something.
  EXPECT_GT(nonEmpty, 40);
}

TEST(VertexGridWalks, WalksWithoutGridYieldNothing) {
  auto k = QuietKernel();
  VertexGridBoxWalk box = KernelMesh::VertexGridBoxWalkOf(*k);
  VertexGridMetricWalk metric = KernelMesh::VertexGridMetricWalkOf(*k);
  EXPECT_EQ(box.stack, nullptr);
  const double p[3] = {0, 0, 0}, m[6] = {1, 0, 1, 0, 0, 1};
  // Starting a walk that has no stack must leave it ended, and a null walk must behave the same in
  // the calls below.
  KernelMesh::SearchBoxStart(&box, p, p);
  KernelMesh::SearchTreeStart(&metric, p, m, 1.0);
  EXPECT_EQ(KernelMesh::SearchBoxNext(&box), 0);
  EXPECT_EQ(KernelMesh::SearchTreeNext(&metric), 0);
  EXPECT_EQ(KernelMesh::SearchBoxNext(nullptr), 0);
  int calls = 0;
  // The callback would ask to continue, so a count of 0 shows that it was not called at all.
  KernelMesh::ForEachInBox(&box, p, p, [&](int) { return ++calls > 0; });
  KernelMesh::ForEachInBox(nullptr, p, p, [&](int) { return ++calls > 0; });
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace kyt::kernel::point_size_test
