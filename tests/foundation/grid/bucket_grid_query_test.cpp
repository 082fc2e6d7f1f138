// Range queries over grids built from many random items with many duplicates, after
// removals: a walk over the search stack's frames must find exactly what a brute-force
// scan finds, and never an item that was removed.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <utility>
#include <vector>

#include "foundation/grid/bucket_grid.hpp"
#include "foundation/grid/bucket_grid_config.hpp"
#include "foundation/grid/bucket_grid_search.hpp"
#include "foundation/grid/mesh_bucket_grid_ops.hpp"
#include "grid_fixture.hpp"
#include "support/bucket_grid_checks.hpp"

namespace kyt::kernel {
namespace {

using testing::AddEdge;
using testing::AddTriangle;
using testing::AddVertex;
using testing::NewKernel;
using testing::Point;
using testing::VertexPoint;

// Ids run from 1 to kItems in the point test, so its live array has one slot more and leaves slot
// 0 unused.
constexpr int kItems = 10000;

struct Box {
  Point lo, hi;
};

// Boxes are closed: touching faces count as overlap. A box of zero size on a stored point
// therefore still meets that point, which the degenerate queries rely on.
bool Overlaps(const Box& a, const Box& b) {
  for (int i = 0; i < 3; ++i) {
    if (a.hi[i] < b.lo[i] || b.hi[i] < a.lo[i]) return false;
  }
  return true;
}

// Points of three kinds: spread over the unit cube, packed in a cluster of 0.002 (deep
// splits), and exact copies of earlier points.
std::vector<Point> RandomPoints(std::mt19937& rng, int n) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::uniform_real_distribution<double> cluster(0.3, 0.302);
  std::vector<Point> points;
  for (int i = 0; i < n; ++i) {
    // Out of ten draws, 0 to 2 copy an earlier point, 3 to 5 go to the cluster and 6 to 9 spread
    // out. While the list is empty a draw of 0 to 2 falls through to the cluster, so there is no
    // modulo by zero.
    const int kind = static_cast<int>(rng() % 10);
    if (kind < 3 && !points.empty()) {
      points.push_back(points[rng() % points.size()]);
    } else if (kind < 6) {
      points.push_back({cluster(rng), cluster(rng), cluster(rng)});
    } else {
      points.push_back({unit(rng), unit(rng), unit(rng)});
    }
  }
  return points;
}

// Query boxes: tiny, small, huge, and degenerate boxes on stored points.
std::vector<Box> QueryBoxes(std::mt19937& rng, const std::vector<Point>& points) {
  std::uniform_real_distribution<double> unit(-0.05, 1.05);
  std::vector<Box> boxes;
  for (int q = 0; q < 300; ++q) {
    // The size cycles with q % 4 and the centre with q % 3, so for example q = 3 gives a zero-size
    // box exactly on a stored point. Every fifth query is then moved to the middle of the cluster.
    const double size = q % 4 == 0 ? 0.001 : q % 4 == 1 ? 0.03 : q % 4 == 2 ? 0.3 : 0.0;
    Point c = q % 3 == 0 ? points[rng() % points.size()] : Point{unit(rng), unit(rng), unit(rng)};
    if (q % 5 == 0) c = {0.301, 0.301, 0.301};
    Box b;
    for (int i = 0; i < 3; ++i) {
      // Each axis reaches down by half the size or the full size at random, so the box is often
      // off centre, but lo never exceeds hi.
      b.lo[i] = c[i] - size * (0.5 + 0.5 * (rng() % 2));
      b.hi[i] = c[i] + size;
    }
    boxes.push_back(b);
  }
  // The last box covers the whole grid, so its walk must find every item that was not removed.
  boxes.push_back({{-1, -1, -1}, {2, 2, 2}});
  return boxes;
}

// Ids met by a walk of the box, each once (ids of a SurfaceBucketGrid paired with kinds).
template <class Grid>
std::set<std::pair<int, int>> Walk(BucketGridSearch& s, const Grid& g, const Box& box) {
  // The set merges repeated meetings of one item. Items that only lie near the box may be in it
  // too, so callers filter with Overlaps before comparing.
  std::set<std::pair<int, int>> met;
  testing::WalkRange(s, g, box.lo.data(), box.hi.data(), [&](const auto& item) {
    // The parameter is auto so that the branch naming fields the item type lacks is discarded at
    // compile time. Plain items get kind 0, the same as in the expected set.
    if constexpr (requires { item.value; })
      met.insert({item.value, 0});
    else
      met.insert({item.id, item.kind});
  });
  return met;
}

TEST(BucketGridQuery, PointWalkMatchesBruteForceAfterRemovals) {
  std::mt19937 rng(20261226);
  auto k = NewKernel();
  const std::vector<Point> points = RandomPoints(rng, kItems);
  for (const Point& p : points) AddVertex(*k, p);
  for (int a = 0; a < 3; ++a) {
    k->mesh.boxMin[a] = 0;
    k->mesh.boxMax[a] = 1;
  }
  BucketGrid* g = BucketGrid::Create(k->mesh.boxMin, k->mesh.boxMax, kVertexGridConfig, 3 * kItems + 1, k.get());
  ASSERT_NE(g, nullptr);
  // The grid is linked before the loop because InsertVertexInGrid receives only the kernel and the
  // vertex id.
  k->mesh.vertexGrid = g;
  for (int v = 1; v <= kItems; ++v) ASSERT_EQ(KernelMesh::InsertVertexInGrid(*k, v), 0);

  std::vector<char> live(kItems + 1, 1);
  for (int v = 1; v <= kItems; ++v) {
    if (rng() % 3 != 0) continue;
    const Point p = VertexPoint(*k, v);
    // Copies of a point share its position, so removal has to pick the entry by id; a surviving
    // copy is still expected by the queries.
    ASSERT_EQ(BucketGrid::Remove(g, 0, v, p.data(), p.data(), 0), 0);
    live[v] = 0;
  }
  test::ValidationReport report;
  test::CheckBucketGrid(*g, report, "vertex grid");
  ASSERT_TRUE(report.ok()) << report.Text();
  ASSERT_GT(g->nodeCount, 20) << "the cluster must have split the grid deeply";
  EXPECT_MESH_VALID(*k);

  BucketGridSearch* s = BucketGridSearch::Create(g, false);
  ASSERT_NE(s, nullptr);
  for (const Box& box : QueryBoxes(rng, points)) {
    std::set<std::pair<int, int>> expected;
    for (int v = 1; v <= kItems; ++v) {
      const Point p = VertexPoint(*k, v);
      if (live[v] && Overlaps(box, {p, p})) expected.insert({v, 0});
    }
    std::set<std::pair<int, int>> found;
    for (const auto& [v, kind] : Walk(*s, *g, box)) {
      // Checked before the overlap filter, so a removed vertex fails the test even when it lies
      // outside the query box.
      ASSERT_TRUE(live[v]) << "removed vertex " << v << " still in the grid";
      const Point p = VertexPoint(*k, v);
      if (Overlaps(box, {p, p})) found.insert({v, kind});
    }
    ASSERT_EQ(found, expected);
  }
  BucketGridSearch::Free(s);
  BucketGrid::Free(g);
  // The kernel lives on past the Free, so it must not keep the pointer to the freed grid.
  k->mesh.vertexGrid = nullptr;
}

TEST(BucketGridQuery, SurfaceWalkMatchesBruteForceAfterRemovals) {
  std::mt19937 rng(7);
  auto k = NewKernel();
  // Triangles and edges around random points: mostly small, a few large, many sharing
  // the vertices (and so the box) of an earlier item.
  const std::vector<Point> anchors = RandomPoints(rng, kItems / 2);
  std::uniform_real_distribution<double> offset(-0.01, 0.01);
  std::uniform_real_distribution<double> wide(-0.25, 0.25);
  std::vector<std::array<int, 2>> items;  // {id, kind}
  std::vector<std::array<int, 3>> triples;
  while (static_cast<int>(items.size()) < kItems) {
    // About a quarter of the items reuse an earlier triple: a triangle on it has the same box as
    // another triangle there, and an edge takes its first two vertices.
    if (!triples.empty() && rng() % 4 == 0) {
      const std::array<int, 3> t = triples[rng() % triples.size()];
      if (rng() % 3 == 0)
        items.push_back({AddEdge(*k, t[0], t[1]), 2});
      else
        items.push_back({AddTriangle(*k, t[0], t[1], t[2]), 3});
      continue;
    }
    const Point c = anchors[rng() % anchors.size()];
    const bool large = rng() % 200 == 0;
    std::array<int, 3> t;
    for (int& v : t) {
      Point p = c;
      // In the small case each coordinate keeps the anchor's value about half the time, which
      // yields flat boxes and coinciding vertices. A large item, one in 200, moves by up to 0.25
      // on each axis.
      for (double& x : p) x += large ? wide(rng) : offset(rng) * (rng() % 2);
      v = AddVertex(*k, p);
    }
    triples.push_back(t);
    if (rng() % 3 == 0)
      items.push_back({AddEdge(*k, t[0], t[1]), 2});
    else
      items.push_back({AddTriangle(*k, t[0], t[1], t[2]), 3});
  }
  // Insert, Remove and the brute-force scan all take the box from here; the vertices do not move
  // after creation, so an item is removed with the box it was inserted with.
  auto boxOf = [&](const std::array<int, 2>& item) {
    Box b;
    // EXPECT and not ASSERT, since ASSERT returns void and this lambda returns a Box.
    EXPECT_TRUE(KernelMesh::SurfaceGridItemBox(*k, item.data(), b.lo.data(), b.hi.data()));
    return b;
  };
  // Anchors lie in 0 to 1 and vertices stray by at most 0.25, so all items fall within -0.25 to
  // 1.25, inside this box.
  const double lo[3] = {-0.3, -0.3, -0.3};
  const double hi[3] = {1.3, 1.3, 1.3};
  SurfaceBucketGrid* g =
      SurfaceBucketGrid::Create(lo, hi, SurfaceGridConfig(k->mesh.triangleCount), kItems + 1, k.get());
  ASSERT_NE(g, nullptr);
  for (const auto& item : items) {
    const Box b = boxOf(item);
    ASSERT_EQ(SurfaceBucketGrid::Insert(g, 0, item.data(), b.lo.data(), b.hi.data(), 0), 0);
  }
  std::set<std::pair<int, int>> removed;
  for (const auto& item : items) {
    if (rng() % 3 != 0) continue;
    const Box b = boxOf(item);
    ASSERT_EQ(SurfaceBucketGrid::Remove(g, 0, item.data(), b.lo.data(), b.hi.data(), 0), 0);
    removed.insert({item[0], item[1]});
  }
  test::ValidationReport report;
  test::CheckBucketGrid(*g, report, "surface grid");
  ASSERT_TRUE(report.ok()) << report.Text();
  ASSERT_GT(g->nodeCount, 5) << "the cluster must have split the grid";

  BucketGridSearch* s = BucketGridSearch::Create(g);
  ASSERT_NE(s, nullptr);
  for (const Box& box : QueryBoxes(rng, anchors)) {
    std::set<std::pair<int, int>> expected;
    for (const auto& item : items) {
      // The key pairs id with kind, so an edge and a triangle with the same number stay distinct.
      const std::pair<int, int> key{item[0], item[1]};
      if (!removed.count(key) && Overlaps(box, boxOf(item))) expected.insert(key);
    }
    std::set<std::pair<int, int>> found;
    for (const auto& key : Walk(*s, *g, box)) {
      ASSERT_FALSE(removed.count(key)) << "removed item " << key.first << " kind " << key.second;
      const std::array<int, 2> item{key.first, key.second};
      if (Overlaps(box, boxOf(item))) found.insert(key);
    }
    ASSERT_EQ(found, expected);
  }
  BucketGridSearch::Free(s);
  SurfaceBucketGrid::Free(g);
}

}  // namespace
}  // namespace kyt::kernel
