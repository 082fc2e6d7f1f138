// The local remeshing context itself: defaults and Reset, the result lists, construction
// under allocation failures, the memory one context takes, the shared helpers, and the
// wrap engine's lighter operator context.
#include <cstdio>
#include <new>

#include "foundation/containers/allocator.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/metric/metric_ops.hpp"
#include "kernel/operations/cavity/index_map.hpp"
#include "kernel/operations/remeshing/remesher_fixture.hpp"
#include "kernel/operations/remeshing/wrap_operator_context.hpp"
#include "kernel/operations/shells/shell_swapper.hpp"

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's running total of live heap bytes.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace kyt::kernel::remeshtest {
namespace {

// Callers use the difference of two readings, so what was already allocated cancels out. The
// sanitizer replaces malloc, which is why that build asks it for the total instead of mallinfo2.
std::size_t AllocatedBytes() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;  // large blocks are mapped apart from the arena
#endif
}

// Every double and int parameter, for setting and checking them all at once.
std::vector<double*> Doubles(LocalRemesher& r) {
  // The pointers lead into r and are valid only while it lives. A parameter missing from these two
  // lists escapes the reset checks below.
  return {&r.minVolume,       &r.ballQualityFloor,  &r.ballQualityFactor,
          &r.minTriangleArea, &r.minSurfaceQuality, &r.minSurfaceQualityRatio,
          &r.ridgeAngle,      &r.minSquaredLength,  &r.maxSquaredLength};
}
std::vector<int*> Ints(LocalRemesher& r) {
  return {&r.topoFace,          &r.checkMetricLength,
          &r.surfaceCollapse,   &r.keepSurfaceComplexes,
          &r.complexSidesOnly,  &r.keepLayerVertices,
          &r.noRepair,          &r.implicitEdgesOnly,
          &r.surfaceMode,       &r.foldLocksEdges,
          &r.singleMoveAttempt, &r.respectTopoEdges,
          &r.protectEdge,       &r.tagFilter,
          &r.edgeLabel,         &r.triangleLabel,
          &r.tetraLabel,        &r.recordFlippedTriangles,
          &r.recordFailedTetras};
}

TEST(LocalRemesher, ResetRestoresTheDefaultsAndKeepsTheWorkContexts) {
  PlaneLattice f(2);
  LocalRemesher r(f.k);
  // The constructor ends with Reset.
  for (double* d : Doubles(r)) EXPECT_EQ(*d, 0.0);
  // surfaceCollapse is the one switch that is on by default.
  for (int* i : Ints(r)) EXPECT_EQ(*i, i == &r.surfaceCollapse ? 1 : 0);
  EXPECT_EQ(r.repairStage, 0);
  EXPECT_EQ(r.outcome, 0);

  // The values 0.5 and 3 differ from every default, so a parameter that Reset skips shows up.
  for (double* d : Doubles(r)) *d = 0.5;
  for (int* i : Ints(r)) *i = 3;
  r.referenceNormal[2] = r.referencePoint[0] = r.referenceLength = 1.0;
  r.referenceVertex = 4;
  r.repairStage = kStageExhausted;
  r.outcome = kRemeshNotRepaired;
  const int key1 = 7, key3[3] = {1, 2, 3}, key5[5] = {1, 2, 3, 4, 5};
  ASSERT_NE(KeyTable1::FindOrInsert(r.touchedVertices, &key1), 0);
  ASSERT_NE(KeyTable1::FindOrInsert(r.steinerVertices, &key1), 0);
  ASSERT_EQ(r.RegisterTriedTriangle(1, 2, 3), 0);
  ASSERT_NE(KeyTable3Map::Insert(r.candidateTrianglePoints, key3, 9), 0);
  ASSERT_NE(KeyTable5Map::Insert(r.candidateEdgePoints, key5, 9), 0);
  ASSERT_NE(IntList::Append(r.flippedTriangles, 2), 0);
  ASSERT_NE(IntList::Append(r.failedTetras, 3), 0);
  // This start tetrahedron and the scratch entry after it are set so that the end of the test can
  // show that Reset leaves them alone.
  r.bundles[kBundleCollapse].startTetra = 5;
  ASSERT_NE(KeyTable1::FindOrInsert(r.scratchSets[kCollapseVisited], &key1), 0);

  r.Reset();
  for (double* d : Doubles(r)) EXPECT_EQ(*d, 0.0);
  for (int* i : Ints(r)) EXPECT_EQ(*i, i == &r.surfaceCollapse ? 1 : 0);
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(r.referenceNormal[c], 0.0);
    EXPECT_EQ(r.referencePoint[c], 0.0);
  }
  EXPECT_EQ(r.referenceLength, 0.0);
  EXPECT_EQ(r.referenceVertex, 0);
  EXPECT_EQ(r.repairStage, kStageOffsetPoint);
  EXPECT_EQ(r.outcome, kRemeshNone);
  // The tables are empty and findable-nothing, their storage kept.
  EXPECT_EQ(r.touchedVertices->count, 0);
  // A count of 0 does not prove the lookup is empty: buckets left uncleared could still lead to
  // the old entry, so the key is searched for as well.
  EXPECT_EQ(KeyTable1::Find(r.touchedVertices, &key1), 0);
  EXPECT_EQ(r.steinerVertices->count, 0);
  EXPECT_EQ(KeyTable1::Find(r.steinerVertices, &key1), 0);
  EXPECT_EQ(r.triedTriangles->count, 0);
  EXPECT_EQ(KeyTable3::Find(r.triedTriangles, key3), 0);
  EXPECT_EQ(r.candidateTrianglePoints->keyTable->count, 0);
  EXPECT_EQ(r.candidateEdgePoints->keyTable->count, 0);
  // Room for 30 entries after Reset shows that the table was emptied without giving up its
  // storage.
  EXPECT_GE(r.steinerVertices->capacity, 30);
  EXPECT_EQ(r.ListSize(), 0);
  EXPECT_EQ(r.SecondListSize(), 0);
  // Work contexts and scratch sets are the operators' business.
  EXPECT_EQ(r.bundles[kBundleCollapse].startTetra, 5);
  EXPECT_EQ(r.scratchSets[kCollapseVisited]->count, 1);
  // After Reset the tables work as new.
  ASSERT_EQ(r.RegisterTriedTriangle(3, 1, 2), 0);
  // The same three ids were registered before Reset, so a count of 1 means they went in as a new
  // entry, without an old one getting in the way.
  EXPECT_EQ(r.triedTriangles->count, 1);
}

// Items are counted from 1, and a position outside the list gives 0 rather than an error: with two
// entries, both item 0 and item 3 read 0.
TEST(LocalRemesher, ResultListsReadFailedTetrasThenFlippedTriangles) {
  PlaneLattice f(2);
  LocalRemesher r(f.k);
  for (int v : {11, 12}) ASSERT_NE(IntList::Append(r.failedTetras, v), 0);
  ASSERT_NE(IntList::Append(r.flippedTriangles, 21), 0);
  EXPECT_EQ(r.ListSize(), 2);
  EXPECT_EQ(r.ListItem(1), 11);
  EXPECT_EQ(r.ListItem(2), 12);
  EXPECT_EQ(r.ListItem(3), 0);
  EXPECT_EQ(r.ListItem(0), 0);
  EXPECT_EQ(r.SecondListSize(), 1);
  EXPECT_EQ(r.SecondListItem(1), 21);
  EXPECT_EQ(r.SecondListItem(2), 0);
}

// Every allocation the constructor makes through the kernel allocator may fail: it then
// throws std::bad_alloc and leaves nothing behind (the leak checker sees the rest).
TEST(LocalRemesher, ConstructionUnderAllocationFailures) {
  PlaneLattice f(2);
  int failures = 0;
  // Round k makes the k-th allocation fail. The first round that does not throw has gone past the
  // constructor's last allocation and ends the loop; the bound of 1000 only keeps a constructor
  // that never succeeds from looping forever.
  for (int k = 1; k < 1000; ++k) {
    bool threw = false;
    {
      ScopedAllocFailure fail(k);
      try {
        LocalRemesher r(f.k);
      } catch (const std::bad_alloc&) {
        threw = true;
      }
    }
    if (!threw) break;
    ++failures;
  }
  // Shows that the injected failures really reached the constructor; with none, the loop would end
  // at once and prove nothing.
  EXPECT_GT(failures, 20);
  // After all the failed attempts the same kernel must still accept a normal construction.
  LocalRemesher r(f.k);
  EXPECT_EQ(r.surfaceCollapse, 1);
}

// What one context costs: its cavity maps size their boundary tables per cavity, so a
// fresh context stays small.
TEST(LocalRemesher, MemoryOfOneContext) {
  PlaneLattice f(2);
  // Read after the lattice is built, so the mesh is not counted.
  const std::size_t before = AllocatedBytes();
  // The context is created on the heap so that the size of the object itself is part of the
  // reading, along with what it allocates.
  auto r = std::make_unique<LocalRemesher>(f.k);
  const std::size_t used = AllocatedBytes() - before;
  std::printf("one LocalRemesher context: %zu bytes (%.2f MB), of which the object itself %zu bytes\n", used,
              used / 1048576.0, sizeof(LocalRemesher));
  RecordProperty("LocalRemesherBytes", std::to_string(used));
  EXPECT_LT(used, 1000000u);
  // The first context is still alive, so it is in both readings and the difference belongs to the
  // second one alone.
  const std::size_t beforeWrap = AllocatedBytes();
  auto w = std::make_unique<NewWrap::OperatorContext>(f.k);
  const std::size_t wrapUsed = AllocatedBytes() - beforeWrap;
  std::printf("one NewWrap::OperatorContext: %zu bytes (%.2f MB)\n", wrapUsed, wrapUsed / 1048576.0);
  RecordProperty("WrapOperatorContextBytes", std::to_string(wrapUsed));
  EXPECT_LT(wrapUsed, 1000000u);
}

TEST(LocalRemesherHelpers, SignedLocalEdgeOfAPair) {
  const int tetra[4] = {10, 20, 30, 40};
  struct Case {
    int u, w, k;
  };
  // Edges 1 to 3 run around the first three corners, 1-2, 2-3 and 3-1; edges 4 to 6 run from the
  // fourth corner to the first, second and third. The reverse order gives the negative number, and
  // 0 means that an end is not in the tetrahedron or both ends are equal.
  const Case cases[] = {{10, 20, 1},  {20, 30, 2},  {30, 10, 3},  {40, 10, 4},  {40, 20, 5},  {40, 30, 6}, {20, 10, -1},
                        {30, 20, -2}, {10, 30, -3}, {10, 40, -4}, {20, 40, -5}, {30, 40, -6}, {10, 50, 0}, {10, 10, 0}};
  for (const Case& c : cases) {
    const int pair[2] = {c.u, c.w};
    EXPECT_EQ(TetEdgeOfPair(tetra, pair), c.k) << c.u << "-" << c.w;
  }
}

TEST(LocalRemesherHelpers, OrientLikeNeighbourMakesTheSharedSideRunBothWays) {
  struct Case {
    std::array<int, 3> t1, t2, out;
    int result;
  };
  // Neighbours agree in orientation when they run along the shared side in opposite directions.
  // (1, 2, 3) and (1, 2, 4) both go from 1 to 2, so the second becomes (1, 4, 2), which closes
  // from 2 back to 1. Three shared vertices count as the same triangle, even in reverse order, and
  // give 0.
  const Case cases[] = {
      {{1, 2, 3}, {2, 1, 4}, {2, 1, 4}, 1},                                        // already opposite along (1, 2)
      {{1, 2, 3}, {1, 2, 4}, {1, 4, 2}, 1},                                        // same direction: last two exchanged
      {{1, 2, 3}, {4, 1, 2}, {4, 2, 1}, 1}, {{1, 2, 3}, {4, 5, 6}, {0, 0, 0}, 0},  // no shared side
      {{1, 2, 3}, {3, 2, 1}, {0, 0, 0}, 0},                                        // the same triangle
  };
  for (const Case& c : cases) {
    // Filled with 9 so that the zeros expected on failure must have been written by the call.
    int out[3] = {9, 9, 9};
    EXPECT_EQ(OrientLikeNeighbour(c.t1.data(), c.t2.data(), out), c.result);
    EXPECT_EQ((std::array<int, 3>{out[0], out[1], out[2]}), c.out);
  }
}

TEST(LocalRemesherHelpers, AverageMetricOfScalarsAndTensors) {
  // One value per vertex is a scalar size, six are a symmetric tensor; the averaging has to follow
  // the size in the options.
  for (const int size : {1, 6}) {
    SCOPED_TRACE(size);
    PlaneLattice f(2);
    const int v = f.Id(1, 1, 1);
    const int ids[3] = {1, 2, 3};
    EXPECT_EQ(AverageMetric(f.k, v, ids, 3), -1) << "no metric array";
    // The size has to be set before the request, which provides the array that holds this many
    // values per vertex.
    f.k.mesh.options.metricSize = size;
    ASSERT_EQ(KernelMesh::RequestVertexMetric(f.k), 0);
    for (int i = 0; i < 3; ++i) {
      double m[6];
      // Vertex i holds (i + 1)(c + 1), and the mean of the factors 1, 2 and 3 is 2, so component c
      // averages to 2(c + 1). For c = 2 the values 3, 6 and 9 give 6.
      for (int c = 0; c < 6; ++c) m[c] = (i + 1) * (c + 1);
      ASSERT_EQ(KernelMesh::SetVertexMetric(f.k, ids[i], m), 0);
    }
    ASSERT_EQ(AverageMetric(f.k, v, ids, 3), 0);
    double* got = nullptr;
    ASSERT_EQ(KernelMesh::GetVertexMetric(f.k, v, &got), 0);
    for (int c = 0; c < size; ++c) EXPECT_NEAR(got[c], 2.0 * (c + 1), 1e-12);
    // An empty list is valid input: it overwrites the earlier average with zeros instead of
    // dividing by a count of 0.
    ASSERT_EQ(AverageMetric(f.k, v, ids, 0), 0);
    ASSERT_EQ(KernelMesh::GetVertexMetric(f.k, v, &got), 0);
    for (int c = 0; c < size; ++c) EXPECT_EQ(got[c], 0.0);
    EXPECT_EQ(AverageMetric(f.k, v, nullptr, 3), -1);
  }
}

TEST(WrapOperatorContext, BuildsItsContextsAndTheKernelWorkSets) {
  PlaneLattice f(4);
  NewWrap::OperatorContext c(f.k);
  EXPECT_EQ(c.kernel, &f.k);
  EXPECT_EQ(c.state, 0);
  EXPECT_TRUE(c.records.empty());
  EXPECT_GE(c.records.bucket_count(), 8u);
  EXPECT_EQ(c.records.max_load_factor(), 1.0f);
  EXPECT_EQ(c.bundle.kernel, &f.k);
  ASSERT_NE(c.shell, nullptr);
  ASSERT_NE(c.cavity, nullptr);
  EXPECT_EQ(c.shell->kernel, &f.k);
  // Work sets of 2 x max(n, 10) buckets: n = vertices / 100 + 10, edges / 10 + 10,
  // triangles / 100 + 10.
  const MeshStore& m = f.k.mesh;
  // Fatal checks, because the bucket counts are read through these pointers next.
  ASSERT_NE(m.workSets.vertices, nullptr);
  ASSERT_NE(m.workSets.edges, nullptr);
  ASSERT_NE(m.workSets.triangles, nullptr);
  // The divisions are integer divisions: 125 vertices, for example, give 125 / 100 + 10 = 11 and
  // so 22 buckets.
  EXPECT_EQ(m.workSets.vertices->bucketCount, 2 * (m.vertexCount / 100 + 10));
  EXPECT_EQ(m.workSets.edges->bucketCount, 2 * (m.edgeCount / 10 + 10));
  EXPECT_EQ(m.workSets.triangles->bucketCount, 2 * (m.triangleCount / 100 + 10));
  // Pair keys compare both ints, in order.
  c.records[{1, 2}].first.push_back(5);
  c.records[{1, 3}].second.push_back(6);
  // Indexing alone inserts an empty record. The size of 3 then shows that (2, 1) is a different
  // key from (1, 2).
  c.records[{2, 1}];
  EXPECT_EQ(c.records.size(), 3u);
  EXPECT_EQ(c.records.at({1, 2}).first, std::vector<int>{5});
  EXPECT_TRUE(c.records.at({1, 3}).first.empty());
}

TEST(WrapOperatorContext, AllocationFailureBecomesBadAlloc) {
  PlaneLattice f(2);
  int failures = 0;
  // The same scheme as for the remeshing context: the failing allocation moves back by one each
  // round until construction succeeds.
  for (int k = 1; k < 200; ++k) {
    bool threw = false;
    {
      ScopedAllocFailure fail(k);
      try {
        NewWrap::OperatorContext c(f.k);
      } catch (const std::bad_alloc&) {
        threw = true;
      }
    }
    if (!threw) break;
    ++failures;
  }
  // Several rounds must have thrown, otherwise the failures never reached the allocations of this
  // constructor.
  EXPECT_GT(failures, 5);
}

}  // namespace
}  // namespace kyt::kernel::remeshtest
