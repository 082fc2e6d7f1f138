// The two repairs of the volume optimizer: the edge-length sweeps on perturbed lattices
// and the split of over-constrained tetrahedra on planted meshes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/containers/allocator.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/mesh_validator.hpp"
#include "support/operation_fixtures.hpp"
#include "volume/volume_fixtures.hpp"
#include "optimization/volume_optimizer.hpp"

namespace kyt::volume {
namespace {

using kernel::Kernel;
using test::Lattice;
namespace KernelMesh = kernel::KernelMesh;

// Gathers the edges of live tetrahedra only, each stored with its smaller vertex first, so an edge
// shared by several tetrahedra appears once. A tetrahedron 7, 2, 9, 4 gives (2,7), (7,9), (4,7),
// (2,9), (2,4) and (4,9). Lookups in the set must order their pair the same way.
std::set<std::pair<int, int>> TetraEdges(const Kernel& k) {
  std::set<std::pair<int, int>> out;
  for (int t = 1; t <= k.mesh.tetraCount; ++t) {
    if (KernelMesh::IsTetraDeleted(k, t)) continue;
    // Tetrahedron and vertex numbers start at 1 but the arrays at 0: tetrahedron 3 owns entries 8
    // to 11.
    const int* tv = &k.mesh.tetraVertices[4 * (t - 1)];
    for (int i = 0; i < 4; ++i) {
      for (int j = i + 1; j < 4; ++j) out.insert({std::min(tv[i], tv[j]), std::max(tv[i], tv[j])});
    }
  }
  return out;
}

bool BothSurface(const Kernel& k, int a, int b) {
  return KernelMesh::VertexKind(k, a) == kernel::kKindSurface && KernelMesh::VertexKind(k, b) == kernel::kKindSurface;
}

// Inner edges (not a mesh edge between two surface vertices) longer than sqrt(max2).
int InnerEdgesAbove(const Kernel& k, double max2) {
  int n = 0;
  for (const auto& [a, b] : TetraEdges(k)) {
    const int pair[2] = {a, b};
    // Both conditions are needed: a segment joining two surface vertices without being a stored
    // edge runs through the volume and still counts as inner.
    if (BothSurface(k, a, b) && KernelMesh::FindEdge(k, pair) != 0) continue;
    double d2 = 0.0;
    for (int i = 0; i < 3; ++i) {
      const double d = k.mesh.coordinates[3 * (a - 1) + i] - k.mesh.coordinates[3 * (b - 1) + i];
      d2 += d * d;
    }
    // Compares squares, so callers pass the squared bound: 0.64 for a length of 0.8. An edge
    // exactly at the bound is not counted.
    if (d2 > max2) ++n;
  }
  return n;
}

// Every stored edge between two surface vertices is still an edge of the tetrahedra.
void ExpectSurfaceEdgesKept(const Kernel& k) {
  const auto edges = TetraEdges(k);
  for (int e = 1; e <= k.mesh.edgeCount; ++e) {
    if (KernelMesh::IsEdgeDeleted(k, e)) continue;
    const int a = k.mesh.edgeVertices[2 * (e - 1)], b = k.mesh.edgeVertices[2 * (e - 1) + 1];
    if (!BothSurface(k, a, b)) continue;
    EXPECT_EQ(edges.count({std::min(a, b), std::max(a, b)}), 1u) << "edge " << a << "-" << b;
  }
}

// vertexCount still includes the slots of deleted vertices, so the raw count alone would not show
// a collapse.
int LiveVertices(const Kernel& k) { return k.mesh.vertexCount - k.mesh.deletedVertexCount; }

// The options hold each bound and its square as separate fields, so both must change together. The
// tests pass 0 to leave a bound unset.
void SetEdgeBounds(Kernel& k, double lower, double upper) {
  k.mesh.options.volumeMinEdgeLength = lower;
  k.mesh.options.volumeMinEdgeLength2 = lower * lower;
  k.mesh.options.volumeMaxEdgeLength = upper;
  k.mesh.options.volumeMaxEdgeLength2 = upper * upper;
}

// One sweep's message: done and failed belong to that sweep, total and totalFailed accumulate over
// the sweeps of the call.
struct SweepLine {
  int done = 0, failed = 0, total = 0, totalFailed = 0;
};

// The format must hold exactly four %d. sscanf returns 4 only when the literal words up to the
// fourth number match, so a "Collapsed" message read with the split format stops at its first
// letter and is passed over.
std::vector<SweepLine> SweepLines(const Lattice& l, const char* format) {
  std::vector<SweepLine> out;
  for (const std::string& text : test::Texts(l.capture)) {
    SweepLine s;
    if (std::sscanf(text.c_str(), format, &s.done, &s.failed, &s.total, &s.totalFailed) == 4) out.push_back(s);
  }
  return out;
}
constexpr const char* kSplitLine = "Splitted %d oversized edges, failed for %d (total : %d, failed for %d)";
constexpr const char* kCollapseLine = "Collapsed %d undersized edges, failed for %d (total : %d, failed for %d)";

TEST(SplitAndCollapseEdgesTest, LongEdgesAreSplitForAtMostThreeSweeps) {
  Lattice l;
  Kernel& k = l.k();
  SetEdgeBounds(k, 0.0, 0.8);
  const int vertices = LiveVertices(k);
  const int above = InnerEdgesAbove(k, 0.64);
  ASSERT_GT(above, 0);
  VolumeOptimizer optimizer(k);
  // No count can be negative, so -1 reveals an output that was never written.
  int done = -1, failed = -1;
  EXPECT_EQ(optimizer.SplitAndCollapseEdges(0, 0, 0, &PassRepair, &done, &failed), 0);
  const std::vector<SweepLine> lines = SweepLines(l, kSplitLine);
  ASSERT_FALSE(lines.empty());
  EXPECT_LE(lines.size(), 3u);
  // Rebuilds the running total: sweeps that split 5 and then 3 edges must report totals of 5 and
  // 8.
  int sum = 0;
  for (const SweepLine& s : lines) {
    sum += s.done;
    EXPECT_EQ(s.total, sum);
  }
  EXPECT_TRUE(SweepLines(l, kCollapseLine).empty());  // no minimum bound
  EXPECT_EQ(done, lines.back().total);
  EXPECT_GE(failed, 0);
  // Each split adds one vertex and no collapse runs here, so the vertex growth must equal the last
  // reported total.
  EXPECT_EQ(LiveVertices(k), vertices + lines.back().total);
  EXPECT_LT(InnerEdgesAbove(k, 0.64), above);
  EXPECT_GT(InnerEdgesAbove(k, 0.64), 0);  // new edges of a sweep's splits wait for the next sweep
  ExpectSurfaceEdgesKept(k);
  EXPECT_MESH_VALID(k);
  test::ExpectAllPositive(k);
}

TEST(SplitAndCollapseEdgesTest, WithoutInsertionShortEdgesStillCollapse) {
  Lattice l;
  Kernel& k = l.k();
  // The bounds overlap on purpose: an edge of length 1 is both over 0.8 and under 1.2. Only the
  // cleared insertion bit then explains why no split line appears.
  SetEdgeBounds(k, 1.2, 0.8);
  const int vertices = k.mesh.vertexCount;
  const int live = LiveVertices(k);
  // Works on a copy because the other tests pass PassRepair itself.
  VolumePassSettings s = PassRepair;
  s.passOptions &= ~kPassInsert;
  VolumeOptimizer optimizer(k);
  EXPECT_EQ(optimizer.SplitAndCollapseEdges(0, 0, 0, &s, nullptr, nullptr), 0);
  EXPECT_TRUE(SweepLines(l, kSplitLine).empty());
  const std::vector<SweepLine> collapses = SweepLines(l, kCollapseLine);
  ASSERT_FALSE(collapses.empty());
  EXPECT_LE(k.mesh.vertexCount, vertices);
  // A collapse removes one vertex, and the last line carries the total over all sweeps.
  EXPECT_EQ(LiveVertices(k), live - collapses.back().total);
  ExpectSurfaceEdgesKept(k);
  EXPECT_MESH_VALID(k);
  test::ExpectAllPositive(k);
}

TEST(SplitAndCollapseEdgesTest, UnsetBoundsDoNothing) {
  for (const bool stable : {false, true}) {
    Lattice l;
    Kernel& k = l.k();
    SetEdgeBounds(k, 0.0, 0.0);
    const auto before = test::TetraPositions(k, 0);
    VolumePassSettings s = PassRepair;
    if (stable) s.passOptions |= kPassNoCompression;
    VolumeOptimizer optimizer(k);
    // Drops the messages of the setup, so the emptiness check below speaks only for the two calls.
    l.capture.Clear();
    int done = -1, failed = -1;
    // Either count may be null on its own; the two calls leave out one each.
    EXPECT_EQ(optimizer.SplitAndCollapseEdges(0, 0, 0, &s, &done, nullptr), 0);
    EXPECT_EQ(optimizer.SplitAndCollapseEdges(0, 0, 0, &s, nullptr, &failed), 0);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(test::TetraPositions(k, 0), before);
    EXPECT_TRUE(test::Texts(l.capture).empty());
    // Missing settings are an error even when unset bounds leave nothing to do.
    EXPECT_EQ(optimizer.SplitAndCollapseEdges(0, 0, 0, nullptr, &done, &failed), -1);
  }
}

TEST(SplitAndCollapseEdgesTest, TheMarkAndTheStampSelectTheCandidates) {
  Lattice l;
  Kernel& k = l.k();
  SetEdgeBounds(k, 0.0, 0.8);
  ASSERT_EQ(KernelMesh::RequestTetraByteMarks(k), 0);
  ASSERT_EQ(KernelMesh::RequestTetraByteStamps(k), 0);
  // All tetrahedra start alike, stamp 1 and mark 3, so each call below selects either all of them
  // or none.
  for (int t = 1; t <= k.mesh.tetraCount; ++t) {
    k.mesh.tetraByteStamps[t] = 1;
    k.mesh.tetraByteMarks[t] = 3;
  }
  VolumePassSettings s = PassRepair;
  s.passOptions |= kPassNoCompression;
  VolumeOptimizer optimizer(k);
  const auto before = test::TetraPositions(k, 1);
  int done = -1;
  // Marks below the lowest mark, or another stamp: no candidate.
  EXPECT_EQ(optimizer.SplitAndCollapseEdges(0, 4, 9, &s, &done, nullptr), 0);
  // Every mark is 3, one short of the lowest mark 4 asked for.
  EXPECT_EQ(done, 0);
  EXPECT_EQ(optimizer.SplitAndCollapseEdges(2, 0, 9, &s, &done, nullptr), 0);
  // The lowest mark 0 admits every tetrahedron here, so stamp 2 against the stored 1 is what
  // excludes them.
  EXPECT_EQ(done, 0);
  EXPECT_EQ(test::TetraPositions(k, 1), before);
  // The new tetrahedra carry the stamp and the new mark.
  EXPECT_EQ(optimizer.SplitAndCollapseEdges(1, 3, 9, &s, &done, nullptr), 0);
  // The lowest mark is inclusive: 3 selects tetrahedra marked 3.
  EXPECT_GT(done, 0);
  int marked = 0;
  for (int t = 1; t <= k.mesh.tetraCount; ++t) {
    if (KernelMesh::IsTetraDeleted(k, t)) continue;
    EXPECT_EQ(k.mesh.tetraByteStamps[t], 1);
    // Adds 1 per tetrahedron marked 9. Untouched ones may keep 3, so the test asks for some, not
    // all.
    marked += k.mesh.tetraByteMarks[t] == 9;
  }
  EXPECT_GT(marked, 0);
  EXPECT_MESH_VALID(k);
}

// ---- the constrained tetrahedra

struct Planted {
  // Declared before the capture, so it is destroyed after it and outlives what is attached to it.
  std::unique_ptr<Kernel> kernel = test::NewQuietKernel();
  test::MessageCapture capture;
  Planted() {
    kernel->params.version.Set(6);
    capture.Attach(*kernel);
  }
  // Call after the mesh is built and before the optimizer runs, since the hull triangles are
  // derived from the tetrahedra present.
  void Finish() {
    test::PrepareOperatorArrays(*kernel);
    test::AddHullTriangles(*kernel);
  }
  Kernel& k() { return *kernel; }
};

TEST(SplitConstrainedTetrasTest, AnInnerEdgeBetweenSurfaceVerticesIsSplit) {
  // One cube of six tetrahedra around its main diagonal, every vertex on the surface.
  Planted p;
  test::BuildLatticeMesh(p.k(), 1, 0.0);
  p.Finish();
  VolumeOptimizer optimizer(p.k());
  int total = -1, failed = -1;
  EXPECT_EQ(optimizer.SplitConstrainedTetras(0, 0, 0, &PassRepair, 1, 0, &total, &failed), 0);
  EXPECT_GE(total, 1);
  EXPECT_EQ(failed, 0);
  // Each split inserts one vertex into the cube's original 8.
  EXPECT_EQ(p.k().mesh.vertexCount, 8 + total);
  const auto edges = TetraEdges(p.k());
  EXPECT_EQ(edges.count({1, 8}), 0u);  // the diagonal is gone
  const std::vector<std::string> lines = test::Texts(p.capture);
  ASSERT_GE(lines.size(), 2u);  // a sweep that split, then one that found nothing left
  EXPECT_EQ(lines.back(), "Splitted 0 constrained tetra (total : " + std::to_string(total) + ", failed for 0 tetra)");
  EXPECT_MESH_VALID(p.k());
  test::ExpectAllPositive(p.k());
}

TEST(SplitConstrainedTetrasTest, AnIsolatedTetrahedronGetsItsCentroidUnderFaceModeOnly) {
  // Only face mode without edge mode inserts a point; with edge mode on, face mode 2 has no effect
  // on this mesh.
  const struct {
    int edgeMode, faceMode, total;
  } cases[] = {{0, 2, 1}, {1, 0, 0}, {1, 2, 0}, {0, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.edgeMode) + " " + std::to_string(c.faceMode));
    Planted p;
    test::BuildSingleTetra(p.k(), kernel::kKindSurface);
    p.Finish();
    VolumeOptimizer optimizer(p.k());
    int total = -1, failed = -1;
    EXPECT_EQ(optimizer.SplitConstrainedTetras(0, 0, 0, &PassRepair, c.edgeMode, c.faceMode, &total, &failed), 0);
    EXPECT_EQ(total, c.total);
    EXPECT_EQ(failed, 0);  // every edge is a surface edge: nothing tried under edge mode
    EXPECT_EQ(p.k().mesh.vertexCount, 4 + c.total);
    // The centroid joined to the four faces replaces one tetrahedron by four.
    EXPECT_EQ(test::LiveTetraCount(p.k()), c.total == 1 ? 4 : 1);
    EXPECT_MESH_VALID(p.k());
  }
}

TEST(SplitConstrainedTetrasTest, WithoutSettingsNothingChanges) {
  Planted p;
  test::BuildLatticeMesh(p.k(), 1, 0.0);
  p.Finish();
  VolumeOptimizer optimizer(p.k());
  p.capture.Clear();
  int total = -1, failed = -1;
  EXPECT_EQ(optimizer.SplitConstrainedTetras(0, 0, 0, nullptr, 1, 2, &total, &failed), -1);
  // A rejected call leaves the outputs untouched, so the starting -1 survives.
  EXPECT_EQ(total, -1);
  EXPECT_EQ(failed, -1);
  EXPECT_EQ(p.k().mesh.vertexCount, 8);
  EXPECT_TRUE(test::Texts(p.capture).empty());
}

TEST(SplitConstrainedTetrasTest, TheWrappingCallRuns) {
  // The wrapping's settings: one cavity record, everything else 0.
  Planted p;
  test::BuildLatticeMesh(p.k(), 2, 0.2);
  p.Finish();
  Kernel& k = p.k();
  ASSERT_EQ(KernelMesh::RequestTetraByteStamps(k), 0);
  // Stamps every tetrahedron with the value passed as the first argument below, making the whole
  // lattice eligible.
  for (int t = 1; t <= k.mesh.tetraCount; ++t) k.mesh.tetraByteStamps[t] = 5;
  VolumePassSettings s{};
  s.insertion = kernel::BallOperatorCriteria{
      .minVolume = 1e-8, .unused10 = 2147483647, .maxRemovals = 2147483647, .maxAdditions = 2147483647,
      .options = 0x303f8};
  VolumeOptimizer optimizer(k);
  k.params.verbose.Set(0);
  p.capture.Clear();
  EXPECT_EQ(optimizer.SplitConstrainedTetras(5, 0, 0, &s, 1, 0, nullptr, nullptr), 0);
  EXPECT_TRUE(test::Texts(p.capture).empty());  // verbosity 0: no sweep line
  EXPECT_MESH_VALID(k);
  test::ExpectAllPositive(k);
}

// ---- memory exhaustion

// Each failing allocation in turn: the routine returns -5 (or 0 when the failure was
// absorbed, the mesh then valid), never crashes or leaks.
TEST(VolumeRepairsMemoryTest, AFailingAllocationEndsEachRoutineWithMinusFive) {
  const struct {
    const char* name;
    // The lambdas capture nothing, so they convert to plain function pointers.
    int (*run)(VolumeOptimizer&);
  } routines[] = {
      {"band", [](VolumeOptimizer& o) { return o.OptimizeQualityBand(0, 0.0, 0.5, 0.1, 1.0, 3.0, &PassBand); }},
      {"edges", [](VolumeOptimizer& o) { return o.SplitAndCollapseEdges(0, 0, 0, &PassRepair, nullptr, nullptr); }},
      {"constrained",
       [](VolumeOptimizer& o) { return o.SplitConstrainedTetras(0, 0, 0, &PassRepair, 1, 2, nullptr, nullptr); }},
  };
  for (const auto& r : routines) {
    SCOPED_TRACE(r.name);
    int failures = 0;
    // Fails the n-th allocation, one later each round, until a run finishes with fewer than n.
    // With 40 allocations, round 41 misses, must return 0 and ends the loop.
    for (int n = 1; n < 3000; ++n) {
      // A fresh lattice each round, since a failed run may leave the mesh partly changed. It is
      // built before the failure is armed, so setup allocations are not counted.
      Lattice l(1, 0.0);
      SetEdgeBounds(l.k(), 0.0, 0.6);
      VolumeOptimizer optimizer(l.k());
      int code = 0;
      bool hit = false;
      {
        kernel::ScopedAllocFailure fail(n);
        code = r.run(optimizer);
        // Read inside the scope, while the injector still counts for this run.
        hit = kernel::AllocFailureInjector::Attempts() >= n;
      }
      if (!hit) {
        EXPECT_EQ(code, 0);
        break;
      }
      EXPECT_TRUE(code == 0 || code == -5) << "allocation " << n << ": " << code;
      if (code == -5) ++failures;
    }
    // Absorbed failures also return 0, so at least one -5 is required to prove that errors reach
    // the caller.
    EXPECT_GT(failures, 0);
  }
}

}  // namespace
}  // namespace kyt::volume
