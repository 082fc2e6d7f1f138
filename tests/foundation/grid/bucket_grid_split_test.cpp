// Splitting a crowded cell: the child node, the descent of identical points to the
// maximum depth, the spread test with its cooldown, and a split that runs out of memory.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

#include "foundation/containers/allocator.hpp"
#include "foundation/grid/bucket_grid.hpp"
#include "foundation/grid/bucket_grid_config.hpp"
#include "grid_fixture.hpp"
#include "support/bucket_grid_checks.hpp"

namespace kyt::kernel {
namespace {

using testing::AddVertex;
using testing::HeldIds;
using testing::NewKernel;
using testing::Point;

const double kLo[3] = {0, 0, 0};
const double kHi[3] = {1, 1, 1};

template <class Grid>
void ExpectGridValid(const Grid& g) {
  test::ValidationReport report;
  test::CheckBucketGrid(g, report);
  EXPECT_TRUE(report.ok()) << report.Text();
}

std::multiset<int> Range(int first, int last) {
  std::multiset<int> ids;
  for (int i = first; i <= last; ++i) ids.insert(i);
  return ids;
}

// 22 distinct points inside root cell (0, 0, 0) of a vertex grid over the unit cube
// (50^3 cells of 0.02).
Point PointInFirstCell(int i) {
  return {0.0005 + 0.0009 * i, 0.019 - 0.0008 * i, 0.001 + 0.0032 * (i % 5)};
}

TEST(BucketGridSplit, OverflowingCellBecomesAChildHoldingItsPoints) {
  auto k = NewKernel();
  BucketGrid* g = BucketGrid::Create(kLo, kHi, kVertexGridConfig, 100, k.get());
  ASSERT_NE(g, nullptr);
  for (int i = 0; i < 22; ++i) {
    const Point p = PointInFirstCell(i);
    const int v = AddVertex(*k, p);
    ASSERT_EQ(BucketGrid::Insert(g, 0, v, p.data(), p.data(), 0), 0);
    if (v == 21) {
      EXPECT_EQ(g->nodeCount, 1) << "21 items fit in a bucket";
      EXPECT_FALSE(g->IsChildCell(g->nodes[0].cells[0]));
    }
  }
  ASSERT_EQ(g->nodeCount, 2);
  ASSERT_TRUE(g->IsChildCell(g->nodes[0].cells[0]));
  EXPECT_EQ(BucketGrid::ChildOfCell(g->nodes[0].cells[0]), 1);
  const BucketGrid::Node& child = g->nodes[1];
  EXPECT_EQ(child.cellCount, 64);
  for (int a = 0; a < 3; ++a) EXPECT_NEAR(child.origin[a], 0.0, 1e-15);
  // Every point once, each in the slot it had: points take one slot per item.
  EXPECT_EQ(HeldIds(*g), Range(1, 22));
  EXPECT_EQ(g->itemCount, 23);
  int used = 0;
  for (int c = 0; c < 64; ++c) used += child.cells[c] != 0;
  EXPECT_GT(used, 1);
  // The crowded bucket is reused by the first child cell; the others take new ones.
  EXPECT_EQ(g->bucketCount, 1 + used);
  // Each point sits in the child cell of its position.
  for (int v = 1; v <= 22; ++v) {
    int cell[3];
    const Point p = testing::VertexPoint(*k, v);
    const int index = BucketGrid::CellIndex(&child, p.data(), cell);
    bool found = false;
    for (int it = g->buckets[child.cells[index]].head; it != 0; it = g->items[it].next) found |= g->items[it].value == v;
    EXPECT_TRUE(found) << "vertex " << v;
  }
  ExpectGridValid(*g);
  BucketGrid::Free(g);
}

// Copies of one point: the 22nd splits the root's cell, each further copy splits one
// level deeper, and from depth 7 on the bucket only grows.
TEST(BucketGridSplit, CopiesOfOnePointDescendToMaxDepthAndStop) {
  auto k = NewKernel();
  BucketGrid* g = BucketGrid::Create(kLo, kHi, kVertexGridConfig, 10, k.get());
  ASSERT_NE(g, nullptr);
  const Point p{0.4321, 0.1234, 0.9876};
  for (int copy = 1; copy <= 40; ++copy) {
    const int v = AddVertex(*k, p);
    ASSERT_EQ(BucketGrid::Insert(g, 0, v, p.data(), p.data(), 0), 0);
    const int expectedNodes = copy <= 21 ? 1 : std::min(copy - 20, 8);
    ASSERT_EQ(g->nodeCount, expectedNodes) << "after copy " << copy;
  }
  // Follow the point down: seven child levels, then the bucket with all 40 copies.
  int node = 0;
  int depth = 0;
  int value = 0;
  for (;;) {
    int cell[3];
    value = g->nodes[node].cells[BucketGrid::CellIndex(&g->nodes[node], p.data(), cell)];
    if (!g->IsChildCell(value)) break;
    node = BucketGrid::ChildOfCell(value);
    ++depth;
  }
  EXPECT_EQ(depth, 7);
  ASSERT_GT(value, 0);
  EXPECT_EQ(g->buckets[value].count, 40);
  EXPECT_EQ(HeldIds(*g), Range(1, 40));
  ExpectGridValid(*g);
  BucketGrid::Free(g);
}

// ---------------------------------------------------------------- spread test

// Segment grids over the unit cube with a single root cell and 4 x 4 x 4 children; the
// segments are read from the kernel's tessellation view.
struct SegmentGrid {
  std::unique_ptr<Kernel> kernel = NewKernel();
  std::vector<double> points;
  std::vector<int> segments;
  BucketGrid* grid = nullptr;

  SegmentGrid(int itemKind, int cubeMeasure) {
    grid = BucketGrid::Create(kLo, kHi, 1, 11, 64, 21, 7, kernel.get());
    grid->itemKind = itemKind;
    grid->cubeMeasure = cubeMeasure;
    points.reserve(6 * 400);
    segments.reserve(2 * 400);
  }
  ~SegmentGrid() {
    BucketGrid::Free(grid);
    kernel->tessellationGrids.geometry = TessellationGeometry{};
  }
  int Insert(const Point& a, const Point& b) {
    points.insert(points.end(), a.begin(), a.end());
    points.insert(points.end(), b.begin(), b.end());
    const int n = static_cast<int>(points.size() / 3);
    segments.push_back(n - 1);
    segments.push_back(n);
    const int s = static_cast<int>(segments.size() / 2);
    TessellationGeometry& t = kernel->tessellationGrids.geometry;
    t.points = points.data();
    t.pointCount = n;
    t.segments = segments.data();
    t.segmentCount = s;
    double lo[3], hi[3];
    for (int i = 0; i < 3; ++i) {
      lo[i] = std::min(a[i], b[i]);
      hi[i] = std::max(a[i], b[i]);
    }
    return BucketGrid::InsertTessellationItem1(grid, 0, s, lo, hi, 0);
  }
};

struct SpreadCase {
  const char* name;
  int itemKind;
  int cubeMeasure;
  Point a, b;  // every segment of the case
  bool splits;
};

class SpreadTest : public ::testing::TestWithParam<SpreadCase> {};

TEST_P(SpreadTest, DecidesTheSplit) {
  const SpreadCase& c = GetParam();
  SegmentGrid s(c.itemKind, c.cubeMeasure);
  for (int i = 0; i < 22; ++i) ASSERT_EQ(s.Insert(c.a, c.b), 0);
  ExpectGridValid(*s.grid);
  const std::multiset<int> held = HeldIds(*s.grid);
  EXPECT_EQ(std::set<int>(held.begin(), held.end()), std::set<int>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22}));
  if (c.splits) {
    EXPECT_EQ(s.grid->nodeCount, 2);
    EXPECT_EQ(s.grid->nodes[0].cooldown, 0);
    return;
  }
  // Abandoned: the child is gone, the bucket stays, and the next max(22, 71) attempts on
  // the node are refused while the bucket keeps growing.
  EXPECT_EQ(s.grid->nodeCount, 1);
  EXPECT_EQ(s.grid->nodes[0].cooldown, 71);
  for (int i = 23; i <= 93; ++i) {
    ASSERT_EQ(s.Insert(c.a, c.b), 0);
    ASSERT_EQ(s.grid->nodes[0].cooldown, 71 - (i - 22)) << "insertion " << i;
  }
  EXPECT_EQ(s.grid->nodeCount, 1);
  ASSERT_EQ(s.Insert(c.a, c.b), 0);  // the 94th runs the test again
  EXPECT_EQ(s.grid->nodes[0].cooldown, 94);
  EXPECT_EQ(s.grid->nodeCount, 1);
  EXPECT_EQ(s.grid->buckets[s.grid->nodes[0].cells[0]].count, 94);
  ExpectGridValid(*s.grid);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SpreadTest,
    ::testing::Values(
        // Diagonals cover every child cell: at least half, whatever the measure.
        SpreadCase{"DiagonalsAbandon", kGridItemSegments, 0, {0, 0, 0}, {1, 1, 1}, false},
        // A segment along x covers 4 x 1 x 1 of 64 cells, but the cube measure counts 4^3.
        SpreadCase{"AxisSegmentsSplitByVolume", kGridItemSegments, 0, {0, 0.1, 0.1}, {1, 0.1, 0.1}, true},
        SpreadCase{"AxisSegmentsAbandonByCube", kGridItemSegments, 1, {0, 0.1, 0.1}, {1, 0.1, 0.1}, false},
        SpreadCase{"ShortSegmentsSplit", kGridItemSegments, 1, {0.1, 0.1, 0.1}, {0.2, 0.2, 0.2}, true},
        // A grid of points never runs the test.
        SpreadCase{"PointGridSkipsTheTest", kGridItemPoints, 1, {0, 0, 0}, {1, 1, 1}, true}),
    [](const ::testing::TestParamInfo<SpreadCase>& info) { return std::string(info.param.name); });

// Each segment that spans several child cells is placed in all of them.
TEST(BucketGridSplit, SpanningItemsArePlacedInEveryChildCellTheyTouch) {
  SegmentGrid s(kGridItemSegments, 0);
  // 22 segments along x at y = z = 0.1: child row (*, 0, 0) of 4 cells.
  for (int i = 0; i < 22; ++i) ASSERT_EQ(s.Insert({0, 0.1, 0.1}, {1, 0.1, 0.1}), 0);
  ASSERT_EQ(s.grid->nodeCount, 2);
  const BucketGrid::Node& child = s.grid->nodes[1];
  std::multiset<int> expected;
  for (int copy = 0; copy < 4; ++copy)
    for (int id = 1; id <= 22; ++id) expected.insert(id);
  EXPECT_EQ(HeldIds(*s.grid), expected);
  int used = 0;
  for (int c = 0; c < 64; ++c) used += child.cells[c] != 0;
  EXPECT_EQ(used, 4);
  EXPECT_EQ(s.grid->itemCount, 1 + 4 * 22);
  ExpectGridValid(*s.grid);
}

// The three tessellation grids split with the boxes of their own items: after the split
// every item sits in exactly the child cells its box covers.
TEST(BucketGridSplit, TessellationGridsSplitWithTheirOwnItemBoxes) {
  auto k = NewKernel();
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  constexpr int kCount = 22;
  std::vector<double> points;
  for (int i = 0; i < 3 * kCount; ++i)
    for (int a = 0; a < 3; ++a) points.push_back(unit(rng));
  std::vector<int> segments;
  std::vector<int> triangles;
  for (int i = 0; i < kCount; ++i) {
    // Point ids far apart from the item id, so that reading the wrong array shows.
    segments.insert(segments.end(), {3 * kCount - i, 1 + (7 * i) % (3 * kCount)});
    triangles.insert(triangles.end(), {1 + (5 * i + 3) % (3 * kCount), 3 * kCount - 2 * i, 1 + i});
  }
  TessellationGeometry& t = k->tessellationGrids.geometry;
  t = {points.data(), segments.data(), triangles.data(), 3 * kCount, kCount, kCount};
  using InsertFn = int (*)(BucketGrid*, int, int, const double*, const double*, int);
  const InsertFn inserts[3] = {&BucketGrid::InsertTessellationItem3, &BucketGrid::InsertTessellationItem1,
                               &BucketGrid::InsertTessellationItem2};
  const int widths[3] = {1, 2, 3};
  const int* ids[3] = {nullptr, segments.data(), triangles.data()};
  for (int kind = 0; kind < 3; ++kind) {
    BucketGridConfig config = kTessellationGridConfigs[kind];
    config.rootTarget = 1;
    // Points always split; boxes of random points spread too widely, unless measured
    // by volume (cube measure off) over a finer child.
    config.cubeMeasure = 0;
    config.childTarget = 1000;
    BucketGrid* g = BucketGrid::Create(kLo, kHi, config, 11, k.get());
    ASSERT_NE(g, nullptr);
    auto boxOf = [&](int item, double* lo, double* hi) {
      for (int a = 0; a < 3; ++a) {
        lo[a] = 2;
        hi[a] = -1;
        for (int w = 0; w < widths[kind]; ++w) {
          const int p = kind == 0 ? item : ids[kind][widths[kind] * (item - 1) + w];
          lo[a] = std::min(lo[a], points[3 * (p - 1) + a]);
          hi[a] = std::max(hi[a], points[3 * (p - 1) + a]);
        }
      }
    };
    for (int item = 1; item <= kCount; ++item) {
      double lo[3], hi[3];
      boxOf(item, lo, hi);
      ASSERT_EQ(inserts[kind](g, 0, item, lo, hi, 0), 0);
    }
    ASSERT_EQ(g->nodeCount, 2) << "kind " << kind;
    const BucketGrid::Node& child = g->nodes[1];
    std::multiset<int> expected;
    for (int item = 1; item <= kCount; ++item) {
      double lo[3], hi[3];
      boxOf(item, lo, hi);
      int a[3], b[3];
      BucketGrid::CellIndex(&child, lo, a);
      BucketGrid::CellIndex(&child, hi, b);
      for (int i = a[0]; i <= b[0]; ++i)
        for (int j = a[1]; j <= b[1]; ++j)
          for (int c = a[2]; c <= b[2]; ++c) {
            expected.insert(item);
            const int value = child.cells[(i * child.counts[1] + j) * child.counts[2] + c];
            bool found = false;
            for (int it = value == 0 ? 0 : g->buckets[value].head; it != 0; it = g->items[it].next)
              found |= g->items[it].value == item;
            EXPECT_TRUE(found) << "kind " << kind << " item " << item;
          }
    }
    EXPECT_EQ(HeldIds(*g), expected) << "kind " << kind;
    ExpectGridValid(*g);
    BucketGrid::Free(g);
  }
  t = TessellationGeometry{};
}

// A split that runs out of memory leaves the crowded cell as it was: the insertion still
// succeeds and a later split works.
TEST(BucketGridSplit, OutOfMemoryLeavesTheCellUntouched) {
  // Allocations of the split of 22 points: 1 the child's cells, 2 the bucket array.
  for (int failing = 1; failing <= 2; ++failing) {
    auto k = NewKernel();
    BucketGrid* g = BucketGrid::Create(kLo, kHi, kVertexGridConfig, 100, k.get());
    ASSERT_NE(g, nullptr);
    for (int i = 0; i < 22; ++i) {
      const Point p = PointInFirstCell(i);
      const int v = AddVertex(*k, p);
      if (v == 22) {
        ScopedAllocFailure fail(failing);
        EXPECT_EQ(BucketGrid::Insert(g, 0, v, p.data(), p.data(), 0), 0);
        EXPECT_EQ(AllocFailureInjector::Attempts(), failing);
      } else {
        ASSERT_EQ(BucketGrid::Insert(g, 0, v, p.data(), p.data(), 0), 0);
      }
    }
    EXPECT_EQ(g->nodeCount, 1) << "allocation " << failing;
    EXPECT_FALSE(g->IsChildCell(g->nodes[0].cells[0]));
    EXPECT_EQ(HeldIds(*g), Range(1, 22));
    ExpectGridValid(*g);
    const Point p = PointInFirstCell(0);
    const int v = AddVertex(*k, p);
    ASSERT_EQ(BucketGrid::Insert(g, 0, v, p.data(), p.data(), 0), 0);
    EXPECT_EQ(g->nodeCount, 2);
    EXPECT_EQ(HeldIds(*g), Range(1, 23));
    ExpectGridValid(*g);
    BucketGrid::Free(g);
  }
}

TEST(BucketGridSplit, NodeAndItemCapacities) {
  BucketGrid* g = BucketGrid::Create(kLo, kHi, 8, 10, 8, 21, 7, nullptr);
  ASSERT_NE(g, nullptr);
  // New nodes grow the array to 1.2 x capacity + 11 when it is full.
  for (int n = 1; n < 11; ++n) ASSERT_EQ(BucketGrid::NewNode(g), n);
  EXPECT_EQ(g->nodeCapacity, 11);
  EXPECT_EQ(BucketGrid::NewNode(g), 11);
  EXPECT_EQ(g->nodeCapacity, 24);
  EXPECT_EQ(g->nodes[11].cells, nullptr);
  EXPECT_EQ(g->nodes[11].cooldown, 0);
  {
    ScopedAllocFailure fail(1);
    EXPECT_EQ(BucketGrid::SetNodeCapacity(g, 40), -1);
  }
  EXPECT_EQ(g->nodeCapacity, 24);
  EXPECT_EQ(BucketGrid::SetNodeCapacity(g, 5), -1) << "below the nodes in use";
  EXPECT_EQ(BucketGrid::SetItemCapacity(g, 50), 0);
  EXPECT_EQ(g->itemCapacity, 50);
  EXPECT_EQ(BucketGrid::SetItemCapacity(g, 0), 0);
  EXPECT_EQ(g->items, nullptr);
  EXPECT_EQ(BucketGrid::SetNodeCapacity(g, 0), 0);
  EXPECT_EQ(g->nodes, nullptr);
  BucketGrid::Free(g);
  BucketGrid::Free(nullptr);
  EXPECT_EQ(BucketGrid::NewNode(nullptr), 0);
}

}  // namespace
}  // namespace kyt::kernel
