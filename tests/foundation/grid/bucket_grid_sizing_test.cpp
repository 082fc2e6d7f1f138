// Node sizing and cell lookup of the bucket grid, creation and its failures, the search
// stacks and the kernel-side services (vertex insertion, box test, item boxes, release).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "foundation/containers/allocator.hpp"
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
using Point = testing::Point;
using test::ValidationReport;

// One row of the sizing table: a box, the target number of cells, and the counts expected along x,
// y and z. The target is an upper limit, so nx * ny * nz may stay below it, as 6 * 3 * 3 = 54 does
// for a target of 64.
struct SizingCase {
  const char* name;
  Point lo, hi;
  int target;
  int nx, ny, nz;
};

class NodeSizing : public ::testing::TestWithParam<SizingCase> {};

TEST_P(NodeSizing, RootCellCounts) {
  const SizingCase& c = GetParam();
  BucketGrid* g = BucketGrid::Create(c.lo.data(), c.hi.data(), c.target, 10, 64, 21, 7, nullptr);
  ASSERT_NE(g, nullptr);
  const BucketGrid::Node& root = g->nodes[0];
  EXPECT_EQ(root.counts[0], c.nx);
  EXPECT_EQ(root.counts[1], c.ny);
  EXPECT_EQ(root.counts[2], c.nz);
  EXPECT_EQ(root.cellCount, c.nx * c.ny * c.nz);
  for (int a = 0; a < 3; ++a) {
    const double extent = c.hi[a] - c.lo[a];
    // The scale is cells per unit of length, so (p - origin) * scale gives a cell number: 6 cells
    // over an extent of 2 give 3. An axis without extent gets 1.0, since the quotient would divide
    // by zero.
    EXPECT_DOUBLE_EQ(root.scale[a], extent > 0 ? root.counts[a] / extent : 1.0) << "axis " << a;
    EXPECT_EQ(root.origin[a], c.lo[a]);
  }
  // Zero means that no split attempts are refused yet; an abandoned split raises it.
  EXPECT_EQ(root.cooldown, 0);
  BucketGrid::Free(g);
}

// UnitCube meets its target exactly, 50 * 50 * 50 = 125000. ZeroExtent and NoTarget check that
// each axis keeps at least one cell, so a root with no cells cannot arise from a degenerate box or
// a target of 0.
INSTANTIATE_TEST_SUITE_P(
    Table, NodeSizing,
    ::testing::Values(
        SizingCase{"UnitCube", {0, 0, 0}, {1, 1, 1}, 125000, 50, 50, 50},
        // The first round gives 7 x 4 x 4 = 112 > 64; one cell less per axis fits.
        SizingCase{"TwoByOneByOne", {0, 0, 0}, {2, 1, 1}, 64, 6, 3, 3},
        SizingCase{"FlatSquare", {0, 0, 0}, {1, 1, 0}, 64, 8, 8, 1},
        // An extent within 0.001 of the largest does not count in the volume.
        SizingCase{"NearlyFlatSquare", {0, 0, 0}, {1, 1, 0.0005}, 64, 8, 8, 1},
        SizingCase{"ZeroExtent", {3, 3, 3}, {3, 3, 3}, 125000, 1, 1, 1},
        SizingCase{"NoTarget", {0, 0, 0}, {1, 1, 1}, 0, 1, 1, 1},
        SizingCase{"Offset", {-5, 10, 2}, {-4, 11, 3}, 125000, 50, 50, 50},
        // A long thin box: 306 x 1 x 1 at first, fitting only after 242 rounds.
        SizingCase{"Needle", {0, 0, 0}, {1000, 1.5, 1.5}, 64, 64, 1, 1}),
    [](const ::testing::TestParamInfo<SizingCase>& info) { return std::string(info.param.name); });

// The cell (i, j, k) expected for p, counted from 0 along x, y and z.
struct CellCase {
  const char* name;
  Point p;
  int i, j, k;
};

class CellLookup : public ::testing::TestWithParam<CellCase> {};

// Root of 2 x 1 x 1 with T = 64: 6 x 3 x 3 cells of size 1/3.
TEST_P(CellLookup, PointToCell) {
  const CellCase& c = GetParam();
  const double lo[3] = {0, 0, 0};
  const double hi[3] = {2, 1, 1};
  BucketGrid* g = BucketGrid::Create(lo, hi, 64, 10, 64, 21, 7, nullptr);
  ASSERT_NE(g, nullptr);
  int cell[3];
  const int index = BucketGrid::CellIndex(&g->nodes[0], c.p.data(), cell);
  EXPECT_EQ(cell[0], c.i);
  EXPECT_EQ(cell[1], c.j);
  EXPECT_EQ(cell[2], c.k);
  // Cells are stored with z running fastest. The Interior case lands in (3, 1, 2), so its index is
  // (3 * 3 + 1) * 3 + 2 = 32; the upper corner gets 53, the last of the 54 cells.
  EXPECT_EQ(index, (c.i * 3 + c.j) * 3 + c.k);
  BucketGrid::Free(g);
}

// The upper corner scales to 2 * 3 = 6, one past the last x cell, and is pulled back to 5. Far
// points and NaN need their limit applied before the conversion to int, because converting NaN or
// a value such as 3e12 is undefined in C++.
INSTANTIATE_TEST_SUITE_P(
    Table, CellLookup,
    ::testing::Values(CellCase{"LowerCorner", {0, 0, 0}, 0, 0, 0},
                      CellCase{"UpperCornerFallsInLastCells", {2, 1, 1}, 5, 2, 2},
                      CellCase{"Interior", {1.1, 0.5, 0.9}, 3, 1, 2},
                      CellCase{"BelowBoxGoesToBorder", {-7, -1e9, 0.1}, 0, 0, 0},
                      CellCase{"AboveBoxGoesToBorder", {9, 0.2, 1e12}, 5, 0, 2},
                      CellCase{"NaNGoesToFirstCell",
                               {std::numeric_limits<double>::quiet_NaN(), 0.5, 0.5}, 0, 1, 1}),
    [](const ::testing::TestParamInfo<CellCase>& info) { return std::string(info.param.name); });

TEST(BucketGridCreate, StartsEmptyWithTheGivenParameters) {
  const double lo[3] = {0, 0, 0};
  const double hi[3] = {1, 1, 1};
  Kernel* context = reinterpret_cast<Kernel*>(0x10);  // only stored
  BucketGrid* g = BucketGrid::Create(lo, hi, 125000, 301, 64, 21, 7, context);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->context, context);
  EXPECT_EQ(g->childMark, 0x3fffffff);
  EXPECT_EQ(g->itemKind, kGridItemUnset);
  // Integer division, 14 + 1 = 15 buckets; the added one keeps the capacity above zero for small
  // grids.
  EXPECT_EQ(g->bucketCapacity, 301 / 21 + 1);
  EXPECT_EQ(g->itemCapacity, 301);
  // Room for the root and ten children before the node array has to grow.
  EXPECT_EQ(g->nodeCapacity, 11);
  // Slot 0 of the buckets and items is never handed out: a cell value of 0 means an empty cell and
  // an item link of 0 ends a chain. The one node counted is the root.
  EXPECT_EQ(g->bucketCount, 1);
  EXPECT_EQ(g->itemCount, 1);
  EXPECT_EQ(g->nodeCount, 1);
  BucketGrid::Free(g);

  // Without a split count the buckets follow the root target.
  SurfaceBucketGrid* s = SurfaceBucketGrid::Create(lo, hi, SurfaceGridConfig(1000), 50, nullptr);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->rootTarget, 125000);
  EXPECT_EQ(s->splitCount, 101);
  EXPECT_EQ(s->cubeMeasure, 1);
  // 50 / 101 is 0, so only the added one leaves a bucket here.
  EXPECT_EQ(s->bucketCapacity, 50u / 101u + 1u);
  SurfaceBucketGrid::Free(s);
  BucketGrid* z = BucketGrid::Create(lo, hi, 1000, 50, 64, 0, 7, nullptr);
  ASSERT_NE(z, nullptr);
  // With a split count of 0 the item capacity cannot be divided by it; the result is 1000 / 10 + 1
  // = 101, and the 50 items play no part.
  EXPECT_EQ(z->bucketCapacity, 1000 / 10 + 1);
  BucketGrid::Free(z);
}

TEST(BucketGridCreate, GridConfigurations) {
  // The requested size is held between 125000 and 64000000; a value in that range, like 200000,
  // passes unchanged.
  EXPECT_EQ(SurfaceGridConfig(1000).rootTarget, 125000);
  EXPECT_EQ(SurfaceGridConfig(200000).rootTarget, 200000);
  EXPECT_EQ(SurfaceGridConfig(100000000).rootTarget, 64000000);
  // Callers index this table by item kind, so the order of its entries must match the kind values.
  for (int kind = 0; kind < 3; ++kind) EXPECT_EQ(kTessellationGridConfigs[kind].itemKind, kind);
  const double lo[3] = {0, 0, 0};
  const double hi[3] = {1, 1, 1};
  BucketGrid* g = BucketGrid::Create(lo, hi, kTessellationGridConfigs[1], 11, nullptr);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->itemKind, kGridItemSegments);
  EXPECT_EQ(g->cubeMeasure, 1);
  EXPECT_EQ(g->maxDepth, 7);
  BucketGrid::Free(g);
}

// Each of the allocations of Create failing gives null and leaves nothing allocated (the
// leak checker of the sanitizer build sees the rest).
TEST(BucketGridCreate, EveryAllocationFailureGivesNull) {
  const double lo[3] = {0, 0, 0};
  const double hi[3] = {1, 1, 1};
  int allocations = 0;
  {
    // A failure set for attempt 1000 is never reached, so this run only counts the allocations of
    // a successful creation.
    ScopedAllocFailure probe(1000);
    BucketGrid* g = BucketGrid::Create(lo, hi, 1000, 100, 64, 21, 7, nullptr);
    allocations = AllocFailureInjector::Attempts();
    BucketGrid::Free(g);
  }
  ASSERT_EQ(allocations, 5);  // header, buckets, items, nodes, root cells
  // k counts from 1 and names the allocation that fails, so the loop breaks creation once at every
  // stage.
  for (int k = 1; k <= allocations; ++k) {
    {
      // The inner block ends this injection before the next one starts for the surface grid.
      ScopedAllocFailure fail(k);
      EXPECT_EQ(BucketGrid::Create(lo, hi, 1000, 100, 64, 21, 7, nullptr), nullptr) << "allocation " << k;
    }
    ScopedAllocFailure fail(k);
    EXPECT_EQ(SurfaceBucketGrid::Create(lo, hi, 1000, 100, 8, 101, 4, nullptr), nullptr) << "allocation " << k;
  }
  EXPECT_EQ(BucketGrid::Create(nullptr, hi, 1000, 100, 64, 21, 7, nullptr), nullptr);
}

TEST(BucketGridSearchStack, FramesInsideUpToDepth13) {
  const double lo[3] = {0, 0, 0};
  const double hi[3] = {1, 1, 1};
  struct Case {
    int maxDepth;
    bool nearest;
    bool allocated;
  };
  // Depths 13 and 14 sit on either side of the limit: 14 frames still fit inside the search
  // object, 15 need a separate allocation.
  for (const Case c : {Case{7, false, false}, Case{7, true, false}, Case{13, false, false}, Case{14, false, true},
                       Case{20, true, true}}) {
    BucketGrid* g = BucketGrid::Create(lo, hi, 8, 10, 8, 21, c.maxDepth, nullptr);
    ASSERT_NE(g, nullptr);
    BucketGridSearch* s = BucketGridSearch::Create(g, c.nearest);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->grid, g);
    // One frame for the root plus one for each child level.
    EXPECT_EQ(s->frameCapacity, c.maxDepth + 1);
    EXPECT_EQ(s->FramesAllocated(), c.allocated) << "maxDepth " << c.maxDepth;
    // Exactly one of the two frame pointers is set, according to the kind of search.
    EXPECT_EQ(s->nearestFrames != nullptr, c.nearest);
    EXPECT_EQ(s->frames != nullptr, !c.nearest);
    // The whole stack is writable.
    if (c.nearest)
      s->nearestFrames[c.maxDepth].cellSize[2] = 1.0;
    else
      s->frames[c.maxDepth].item = 1;
    BucketGridSearch::Free(s);
    BucketGrid::Free(g);
  }
  BucketGridSearch::Free(nullptr);
  {
    // The grid is created before the injection starts, so its allocations are not counted. Depth
    // 20 needs 21 frames, which makes the frames the second allocation of the search.
    BucketGrid* g = BucketGrid::Create(lo, hi, 8, 10, 8, 21, 20, nullptr);
    ScopedAllocFailure fail(2);  // the separate frames
    EXPECT_EQ(BucketGridSearch::Create(g, false), nullptr);
    BucketGrid::Free(g);
  }
}

// ---------------------------------------------------------------- kernel services

TEST(MeshBucketGrid, InsertVertexInGridMapsFailuresToKernelCodes) {
  auto k = NewKernel();
  const int v = AddVertex(*k, {0.5, 0.5, 0.5});
  EXPECT_EQ(KernelMesh::InsertVertexInGrid(*k, v), -1);  // no grid
  const double lo[3] = {0, 0, 0};
  const double hi[3] = {1, 1, 1};
  // An item capacity of 1 gives a bucket capacity of 1, already taken by the reserved slot 0. The
  // first insertion therefore has to grow the array, which the failure below relies on.
  k->mesh.vertexGrid = BucketGrid::Create(lo, hi, kVertexGridConfig, 1, k.get());
  ASSERT_NE(k->mesh.vertexGrid, nullptr);
  // A vertex id past the last one gives the same code as a missing grid; only running out of
  // memory gives -5.
  EXPECT_EQ(KernelMesh::InsertVertexInGrid(*k, v + 1), -1);
  {
    ScopedAllocFailure fail(1);  // the first bucket needs the bucket array to grow
    EXPECT_EQ(KernelMesh::InsertVertexInGrid(*k, v), -5);
  }
  EXPECT_EQ(KernelMesh::InsertVertexInGrid(*k, v), 0);
  // Holding v exactly once shows that the failed attempt left no item behind.
  EXPECT_EQ(testing::HeldIds(*k->mesh.vertexGrid), (std::multiset<int>{v}));
  ValidationReport report;
  test::CheckBucketGrid(*k->mesh.vertexGrid, report);
  EXPECT_TRUE(report.ok()) << report.Text();
  BucketGrid::Free(k->mesh.vertexGrid);
  // The kernel outlives the grid here and would otherwise keep a dangling pointer.
  k->mesh.vertexGrid = nullptr;
}

TEST(MeshBucketGrid, IsVertexOutsideBox) {
  auto k = NewKernel();
  for (int a = 0; a < 3; ++a) {
    k->mesh.boxMin[a] = 0;
    k->mesh.boxMax[a] = 1;
  }
  struct Case {
    Point p;
    double t;
    bool outside;
  };
  // The tolerance t widens the box on both sides of each axis, and a point on the widened border
  // is still inside: with t = 0.1 the lower limit is -0.1, so -0.1 is inside and -0.2 outside,
  // while 1.05 stays below 1.1.
  for (const Case& c : {Case{{0.5, 0.5, 0.5}, 0, false}, Case{{1, 1, 1}, 0, false}, Case{{1.05, 0.5, 0.5}, 0, true},
                        Case{{1.05, 0.5, 0.5}, 0.1, false}, Case{{0.5, -0.2, 0.5}, 0.1, true},
                        Case{{0.5, 0.5, -0.1}, 0.1, false}}) {
    const int v = AddVertex(*k, c.p);
    EXPECT_EQ(KernelMesh::IsVertexOutsideBox(*k, v, c.t), c.outside)
        << c.p[0] << " " << c.p[1] << " " << c.p[2] << " t " << c.t;
  }
  // An id that names no vertex also gives false, so false alone does not prove that the vertex
  // exists.
  EXPECT_FALSE(KernelMesh::IsVertexOutsideBox(*k, k->mesh.vertexCount + 1, 0));
}

TEST(MeshBucketGrid, SurfaceGridItemBox) {
  auto k = NewKernel();
  const int a = AddVertex(*k, {0, 5, 1});
  const int b = AddVertex(*k, {2, -1, 1});
  const int c = AddVertex(*k, {1, 0, -3});
  const int e = AddEdge(*k, a, b);
  const int t = AddTriangle(*k, a, b, c);
  double lo[3], hi[3];
  // A surface grid item is an id followed by its kind, 2 for an edge and 3 for a triangle.
  const int edge[2] = {e, 2};
  ASSERT_TRUE(KernelMesh::SurfaceGridItemBox(*k, edge, lo, hi));
  // The minimum is taken per axis, not from one end: x comes from a, y from b.
  EXPECT_EQ(Point({lo[0], lo[1], lo[2]}), Point({0, -1, 1}));
  EXPECT_EQ(Point({hi[0], hi[1], hi[2]}), Point({2, 5, 1}));
  const int triangle[2] = {t, 3};
  ASSERT_TRUE(KernelMesh::SurfaceGridItemBox(*k, triangle, lo, hi));
  EXPECT_EQ(Point({lo[0], lo[1], lo[2]}), Point({0, -1, -3}));
  EXPECT_EQ(Point({hi[0], hi[1], hi[2]}), Point({2, 5, 1}));
  // An edge whose two vertices coincide has lo = hi.
  const int same[2] = {AddEdge(*k, c, c), 2};
  ASSERT_TRUE(KernelMesh::SurfaceGridItemBox(*k, same, lo, hi));
  EXPECT_EQ(Point({lo[0], lo[1], lo[2]}), Point({hi[0], hi[1], hi[2]}));
  // Nothing written for a null argument or an id that names nothing.
  double untouched[3] = {7, 7, 7};
  const int missing[2] = {t + 1, 3};
  EXPECT_FALSE(KernelMesh::SurfaceGridItemBox(*k, missing, untouched, hi));
  EXPECT_FALSE(KernelMesh::SurfaceGridItemBox(*k, nullptr, untouched, hi));
  // A null hi must be noticed before lo is written, otherwise the untouched values would change.
  EXPECT_FALSE(KernelMesh::SurfaceGridItemBox(*k, edge, untouched, nullptr));
  EXPECT_EQ(Point({untouched[0], untouched[1], untouched[2]}), Point({7, 7, 7}));
}

TEST(MeshBucketGrid, FreeTessellationGridsReleasesAndClears) {
  auto k = NewKernel();
  const double lo[3] = {0, 0, 0};
  const double hi[3] = {1, 1, 1};
  TessellationGrids& t = k->tessellationGrids;
  for (int kind = 0; kind < 3; ++kind) {
    // A copy, because the depth is changed for one kind only and the shared table must stay as it
    // is.
    BucketGridConfig config = kTessellationGridConfigs[kind];
    config.maxDepth = kind == 2 ? 15 : config.maxDepth;  // one stack with separate frames
    t.grids[kind] = BucketGrid::Create(lo, hi, config, 11, k.get());
    ASSERT_NE(t.grids[kind], nullptr);
    t.searches[kind] = BucketGridSearch::Create(t.grids[kind], false);
    ASSERT_NE(t.searches[kind], nullptr);
  }
  const double p[3] = {0.5, 0.5, 0.5};
  // One grid holds an item, so the release also covers a grid in use. A point has a box with equal
  // corners, hence p twice.
  ASSERT_EQ(BucketGrid::InsertTessellationItem3(t.grids[0], 0, 1, p, p, 0), 0);
  KernelMesh::FreeTessellationGrids(*k);
  for (int kind = 0; kind < 3; ++kind) {
    // The pointers must be cleared, or the second call below would free the same grids and
    // searches again.
    EXPECT_EQ(t.grids[kind], nullptr);
    EXPECT_EQ(t.searches[kind], nullptr);
  }
  KernelMesh::FreeTessellationGrids(*k);  // nothing left to free
}

}  // namespace
}  // namespace kyt::kernel
