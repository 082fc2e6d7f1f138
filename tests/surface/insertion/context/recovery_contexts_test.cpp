// The two recovery contexts: built on an empty kernel with their initial sizes, the
// resilient one with its statistics and strategy at zero, and, with an allocation failure
// injected at each allocation in turn, a construction that throws std::bad_alloc and
// leaves nothing allocated (the sanitizer build's leak check sees the rest).
#include <gtest/gtest.h>

#include <new>

#include "foundation/containers/allocator.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "surface/insertion/context/insertion_context.hpp"
#include "surface/insertion/context/insertion_enr_context.hpp"

namespace kyt::surface {
namespace {

using kernel::Kernel;

// The sizes are those the constructor gives on an empty kernel, so a changed initial size must be
// changed here too. The kernel is declared first because the context's members keep its address
// and it has to outlive them.
TEST(RecoveryContextsTest, PlainContextHoldsItsMembersAtTheirSizes) {
  Kernel k;
  Insertion::Context c(k);
  EXPECT_EQ(&c.missing.kernel, &k);
  EXPECT_EQ(c.vertexList->capacity, 111);
  EXPECT_EQ(c.pathList->capacity, 111);
  for (const auto& list : c.edgeWorkLists) EXPECT_EQ(list->capacity, 11111);
  for (const auto& list : c.removalLists) EXPECT_EQ(list->capacity, 11111);
  EXPECT_EQ(c.edgeChain.capacity, 111);
  EXPECT_EQ(c.vertexTable->bucketCount, 10001);
  EXPECT_EQ(c.vertexTable->capacity, 10001);
  EXPECT_EQ(c.smallVertexTable->bucketCount, 1001);
  EXPECT_EQ(c.edgeTable2->capacity, 1001);
  EXPECT_EQ(c.triangleTable2->bucketCount, 10001);
  EXPECT_EQ(c.ballLists.lists.kernel, &k);
  EXPECT_EQ(c.steinerRecords.capacity, 101);
  EXPECT_EQ(c.steinerRecords.count, 0);
  // All 101 slots are zeroed although count is still 0, so the check runs to the capacity and not
  // to the count.
  for (int i = 0; i < 101; ++i) {
    EXPECT_EQ(c.steinerRecords.data[i].a, 0);
    EXPECT_EQ(c.steinerRecords.data[i].weight, 0.0);
  }
  // The key tables below already have their sizes while the flag is false: being allocated does
  // not make them ready.
  EXPECT_FALSE(c.intersections.IntersectionTablesReady);
  EXPECT_EQ(c.intersections.EdgeVertexKeys->bucketCount, 11);
  EXPECT_EQ(c.intersections.TriangleVertexKeys->capacity, 11);
  EXPECT_EQ(c.intersections.EdgeEdgeKeys->bucketCount, 11);
  EXPECT_EQ(c.intersections.EdgeFaceKeys->capacity, 11);
  EXPECT_TRUE(c.reports.ReportedVertices.empty());
  EXPECT_TRUE(c.reports.ReportedEdges.empty());
  EXPECT_TRUE(c.reports.ReportedTriangles.empty());

  // 250 records outgrow the 101 slots, so Append has to enlarge the array on the way. The last
  // record is {249, 250, 251, 0.5}, and tet is its third field.
  for (int i = 0; i < 250; ++i) c.steinerRecords.Append({i, i + 1, i + 2, 0.5});
  EXPECT_EQ(c.steinerRecords.count, 250);
  EXPECT_EQ(c.steinerRecords.data[249].tet, 251);
}

TEST(RecoveryContextsTest, ResilientContextStartsWithStatisticsAndStrategyAtZero) {
  Kernel k;
  InsertionENR::Context c(k);
  EXPECT_EQ(&c.kernel, &k);
  EXPECT_EQ(&c.statistics.kernel, &k);
  const InsertionENR::Statistics& s = c.statistics;
  // Fields are listed one by one, arrays by element, so a new counter is tested only once it is
  // added here.
  for (const int v : {s.insertedEdges, s.recoveredEdges, s.insertedTriangles, s.recoveredTriangles,
                      s.lostOrientationTriangles, s.nonManifoldBorderPolygons, s.nonManifoldEdgePolygons,
                      s.maxEdgeLengthDiffEdge[0], s.maxEdgeLengthDiffEdge[1], s.maxPlaneDistanceTriangle[0],
                      s.maxPlaneDistanceTriangle[1], s.maxPlaneDistanceTriangle[2], s.maxAreaDiffTriangle[0],
                      s.maxAreaDiffTriangle[1], s.maxAreaDiffTriangle[2]}) {
    EXPECT_EQ(v, 0);
  }
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(s.edgeLengthDiff[i], 0.0);
    EXPECT_EQ(s.planeDistance[i], 0.0);
    EXPECT_EQ(s.areaDiff[i], 0.0);
  }
  EXPECT_EQ(s.maxEdgeLengthDiff, 0.0);
  EXPECT_EQ(s.maxPlaneDistance, 0.0);
  EXPECT_EQ(s.maxAreaDiff, 0.0);
  const InsertionENR::StrategyState& g = c.strategy;
  for (const int v : {g.mode, g.lastMode, g.resilient, g.iterationCap, g.iteration, g.backtrack,
                      g.polylineWrapper, g.polygonWrapper, g.debug}) {
    EXPECT_EQ(v, 0);
  }
  EXPECT_EQ(c.vertexList->capacity, 11111);
  EXPECT_EQ(c.edgeTable->bucketCount, 1001);
  EXPECT_EQ(c.intersections.EdgeFaceKeys->bucketCount, 11);
  EXPECT_FALSE(c.intersections.IntersectionTablesReady);
}

// Fails allocation 1, 2, ... until the construction succeeds; every failure must throw
// std::bad_alloc and free what was built.
template <class Context>
int SweepAllocationFailures() {
  // Built before a failure is armed, so the kernel's own allocations are not counted.
  Kernel k;
  // A context that makes three allocations throws for i = 1, 2 and 3 and is built at i = 4, which
  // returns 3. Any other exception type is not caught here and fails the test.
  for (int i = 1;; ++i) {
    kernel::ScopedAllocFailure fail(i);
    try {
      Context c(k);
      return i - 1;
    } catch (const std::bad_alloc&) {
    }
  }
}

TEST(RecoveryContextsTest, AFailedAllocationThrowsAndLeavesNothing) {
  // The lower bounds show that the sweep met failures: a construction that never reached the armed
  // allocator would return 0 at once.
  EXPECT_GT(SweepAllocationFailures<Insertion::Context>(), 50);
  EXPECT_GT(SweepAllocationFailures<InsertionENR::Context>(), 40);
}

}  // namespace
}  // namespace kyt::surface
