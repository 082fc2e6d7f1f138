// The resilient triangle generalised insertion on the recovery harness: strict calls over
// the plate and the nested spheres after their edges, the cases of one call as a table
// (a face already, a split side, a surface vertex met as apex, a surface edge across
// the triangle, a front closing on existing faces, a refused split), the polygon wrapper
// on fronts the cycles left open, and the intersecting spheres in resilient mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/entity_creation.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/containers/allocator.hpp"
#include "foundation/geometry/orientation.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/cavity/cavity_ops.hpp"
#include "kernel/operations/cavity/index_map.hpp"
#include "kernel/operations/location/tetra_lookups.hpp"
#include "support/insertion_helpers.hpp"
#include "support/per_test_folder.hpp"
#include "support/recovery_checker.hpp"
#include "support/recovery_fixtures.hpp"
#include "support/recovery_setup.hpp"
#include "surface/insertion/backtracking/steiner_backtracking.hpp"
#include "surface/insertion/context/insertion_enr_context.hpp"
#include "surface/insertion/context/recovery_params.hpp"
#include "surface/insertion/plain/boundary_edge_split.hpp"
#include "surface/insertion/reports/surface_messages.hpp"
#include "surface/insertion/resilient/edge_recovery.hpp"
#include "surface/insertion/resilient/triangle_generalised_insertion.hpp"

namespace kyt::surface {
namespace {

using kernel::Kernel;
using test::ExpectFilledAndConnected;
using test::IsFace;
using test::LinesStartingWith;
using test::LooseSteinerVertices;
using test::RecoveryRun;
using test::UseSideDomains;
namespace km = kernel::KernelMesh;

constexpr const char* kLogPrefix = "triangle generalised insertion : ";

// The scaled resolution, every level logged, the owner lists of the resilient steps.
void Prepare(RecoveryRun& run) {
  Kernel& k = run.kernel();
  k.mesh.options.numericalResolution = run.input.resolution * run.scale;
  k.params.verbose.Set(kernel::kVerboseMaximal);
  test::BuildRecoveryOwnerLists(k);
}

std::unique_ptr<RecoveryRun> PreparedSetUp(const test::RecoveryInput& input) {
  std::unique_ptr<RecoveryRun> run = test::SetUpRecovery(input);
  Prepare(*run);
  return run;
}


// Every live triangle from `first` on is a face of the mesh.
void ExpectCommittedFaces(Kernel& k, int first, const std::string& where) {
  for (int t = first; t <= k.mesh.triangleCount; ++t) {
    if (km::IsTriangleDeleted(k, t)) continue;
    EXPECT_TRUE(IsFace(k, test::TriangleIds(k, t).data())) << where << ": committed triangle " << t;
  }
}

// Recovers the missing edges by the resilient walk, three rounds.
void RecoverEdges(RecoveryRun& run, InsertionENR::Context& c) {
  Kernel& k = run.kernel();
  for (int round = 0; round < 3; ++round) {
    const std::vector<int> missing = test::FindMissingEntities(k).edges;
    if (missing.empty()) return;
    for (const int e : missing) {
      const std::array<int, 2> ab = test::EdgeEnds(k, e);
      InsertionENR::RecoverEdge(c, ab.data());
    }
  }
}

// A kind-5 vertex near the centroid of triangle t by the cavity of the first iteration's
// recovery parameters (test::InsertNearCentroid); the triangle leaves the mesh.
int InsertNearCentroid(Kernel& k, int t, double lift) {
  RecoveryParams p = kRecoveryParamsTemplate;
  RecoveryIterationSettings settings;
  Insertion::ChangeRecoveryParameters(k, p, settings, 1, false, {1, 1, 1});
  return test::InsertNearCentroid(k, t, lift, p);
}

struct ScopedProbe {
  ScopedProbe() { InsertionENR::SetTriangleInsertionProbe(&probe); }
  ~ScopedProbe() { InsertionENR::SetTriangleInsertionProbe(nullptr); }
  InsertionENR::TriangleInsertionProbe probe;
};

// ------------------------------------------------------------------ strict calls

// Strict calls over every missing triangle: true only with the triangle a face, the
// surface vertices and the split records as they were, no spare vertex left, the mesh
// filled and connected.
TEST(ResilientTriangleInsertionTest, StrictCallsOnThePlateAndTheNestedSpheresKeepTheSurface) {
  struct Named {
    const char* name;
    test::RecoveryInput input;
  };
  const Named inputs[] = {{"plate", test::PlateInput()}, {"nested", test::NestedSpheresInput()}};
  for (const Named& one : inputs) {
    SCOPED_TRACE(one.name);
    std::unique_ptr<RecoveryRun> run = PreparedSetUp(one.input);
    Kernel& k = run->kernel();
    // Steiner vertices on (and just off) every seventh triangle take those out of the mesh.
    const double lifts[] = {0.0, 1e-3, -2e-2};
    for (int t = 1, i = 0; t <= k.mesh.triangleCount; t += 7, ++i) InsertNearCentroid(k, t, lifts[i % 3]);
    InsertionENR::Context c(k);
    RecoverEdges(*run, c);
    const std::vector<int> missing = test::FindMissingEntities(k).triangles;
    const int surface = km::CountVerticesOfKind(k, kernel::kKindSurface);
    const int splits = test::CountSplitRecords(k);
    const int triangles = k.mesh.triangleCount;
    int recovered = 0;
    for (const int t : missing) {
      const std::array<int, 3> tv = test::TriangleIds(k, t);
      const bool result = InsertionENR::InsertTriangleGeneralised(c, tv[0], tv[1], tv[2]);
      recovered += result ? 1 : 0;
      ASSERT_EQ(result, IsFace(k, tv.data())) << "triangle " << t;
      ASSERT_EQ(km::CountVerticesOfKind(k, kernel::kKindSurface), surface) << "triangle " << t;
      ASSERT_EQ(test::CountSplitRecords(k), splits) << "triangle " << t;
      ASSERT_EQ(k.mesh.triangleCount, triangles) << "triangle " << t;
      ASSERT_EQ(LooseSteinerVertices(k), 0) << "triangle " << t;
    }
    EXPECT_FALSE(missing.empty());
    ExpectFilledAndConnected(*run, one.name);
    std::printf("[ strict ] %s: %d of %zu missing triangles recovered\n", one.name, recovered, missing.size());
  }
}

// ------------------------------------------------------------------ the cases of one call

// T = (a, b, c) of surface 2 in z = 0 with the midpoint d of (a, b), and the surface-1
// triangle S = (a, d, c) covering half of it; (a, b) split at d.
struct HalfCovered {
  std::unique_ptr<RecoveryRun> run;
  std::unique_ptr<InsertionENR::Context> context;
  std::array<int, 3> triangle;
  int id = 0;
  int half = 0;
};
HalfCovered BuildHalfCovered() {
  test::RecoveryInput in;
  in.name = "half covered";
  in.resolution = 1e-4;
  const int a = in.AddVertex(0, 0, 0), b = in.AddVertex(8, 0, 0), c = in.AddVertex(4, 6, 0);
  const int d = in.AddVertex(4, 0, 0);
  in.AddVertex(4, 2, 5, kernel::kKindVolume);
  in.AddVertex(4, 2, -5, kernel::kKindVolume);
  const int half = in.AddTriangle(a, d, c, 1);
  const int id = in.AddTriangle(a, b, c, 2);
  HalfCovered f{PreparedSetUp(in), nullptr, {a, b, c}, id, half};
  Kernel& k = f.run->kernel();
  f.context = std::make_unique<InsertionENR::Context>(k);
  const int ab[2] = {a, b};
  InsertionENR::SplitBoundaryEdge(*f.context, km::FindEdge(k, ab), d);
  UseSideDomains(k);
  return f;
}

// T = (a, b, c) in z = 0 and a surface vertex v inside it, on input edges to a and b.
struct VertexInTriangle {
  std::unique_ptr<RecoveryRun> run;
  std::array<int, 3> triangle;
  int v = 0;
};
VertexInTriangle BuildVertexInTriangle() {
  const test::VertexInTriangleInput in = test::BuildVertexInTriangleInput();
  return {PreparedSetUp(in.input), in.triangle, in.v};
}

// Debug mode writes the kernel's log under the test's folder.
class ResilientTriangleInsertionDebugTest : public test::PerTestFolder {
 protected:
  ResilientTriangleInsertionDebugTest() : PerTestFolder("resilient_triangle_insertion") {}
};

TEST_F(ResilientTriangleInsertionDebugTest, TheCasesOfOneCall) {
  struct Case {
    std::unique_ptr<RecoveryRun> run;
    std::unique_ptr<InsertionENR::Context> context;
    std::array<int, 3> triangle;
  };
  const auto halfCovered = [](bool face) {
    HalfCovered f = BuildHalfCovered();
    const std::array<int, 3> t = face ? test::TriangleIds(f.run->kernel(), f.half) : f.triangle;
    return Case{std::move(f.run), std::move(f.context), t};
  };
  const auto flip = [](bool pierced) {
    test::FlipFixture f = test::BuildThreeTwoFlip(pierced);
    Prepare(*f.run);
    auto context = std::make_unique<InsertionENR::Context>(f.run->kernel());
    return Case{std::move(f.run), std::move(context), f.triangle};
  };
  struct Row {
    const char* name;
    std::function<Case()> build;
    bool resilient;
    bool refuseSplits;
    bool expected;
    bool logged;         // the call got past its set-up: one line, its two last operation counts 0
    bool unchanged;      // the kernel dumps the same bytes afterwards
    int vertexReports;   // 5631 messages
    int edgeReports;     // 5623 messages
    bool faceAfter;      // the triangle is a face afterwards
  };
  const std::vector<Row> rows = {
      {"already a face", [&] { return halfCovered(true); }, false, false, true, false, true, 0, 0, true},
      {"already a face, resilient", [&] { return halfCovered(true); }, true, false, true, false, true, 0, 0, true},
      {"split side, strict", [&] { return halfCovered(false); }, false, false, false, false, true, 0, 0, false},
      {"surface vertex as apex, strict",
       [] {
         VertexInTriangle f = BuildVertexInTriangle();
         auto context = std::make_unique<InsertionENR::Context>(f.run->kernel());
         return Case{std::move(f.run), std::move(context), f.triangle};
       },
       false, false, false, true, false, 1, 0, false},
      {"surface edge across, strict", [&] { return flip(true); }, false, false, false, true, false, 0, 1, false},
      {"front closing on existing faces", [&] { return flip(false); }, false, false, true, true, false, 0, 0, true},
      {"split refused, resilient", [&] { return flip(true); }, true, true, false, true, false, 0, 0, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Case c = row.build();
    Kernel& k = c.run->kernel();
    k.params.debug.Set(true);
    k.params.debugPrefix.Set(PathOf("run"));
    c.context->strategy.resilient = row.resilient ? 1 : 0;
    const std::string before = test::DumpKernel(k);
    const int triangles = k.mesh.triangleCount;
    const int vertices = k.mesh.vertexCount - k.mesh.deletedVertexCount;
    const int surface = km::CountVerticesOfKind(k, kernel::kKindSurface);
    const int flagged = k.mesh.intersectingTriangleCount;
    const int id = km::FindTriangleOfSurfaceVertexArray(k, c.triangle.data());
    c.run->messages.Clear();
    ScopedProbe probe;
    probe.probe.refuseSplits = row.refuseSplits;
    const auto& t = c.triangle;

    EXPECT_EQ(InsertionENR::InsertTriangleGeneralised(*c.context, t[0], t[1], t[2]), row.expected);
    const std::vector<std::string> lines = LinesStartingWith(*c.run, kLogPrefix);
    ASSERT_EQ(lines.size(), row.logged ? 1u : 0u);
    if (row.logged) {
      EXPECT_NE(lines[0].find(" + 0 + 0  boundary non-conformity : "), std::string::npos) << lines[0];
    }
    if (row.unchanged) {
      EXPECT_EQ(test::DumpKernel(k), before);
    }
    EXPECT_EQ(test::CountMessages(*c.run, kTriangleVertexIntersectionCode), row.vertexReports);
    EXPECT_EQ(test::CountMessages(*c.run, kEdgeFaceIntersectionCode), row.edgeReports);
    const bool reported = row.vertexReports + row.edgeReports > 0;
    EXPECT_EQ(k.mesh.intersectingTriangleCount, flagged + (reported ? 1 : 0));
    if (reported) {
      EXPECT_NE(k.mesh.triangleFlags[id - 1] & kernel::kTriangleIntersecting, 0);
    }
    if (row.edgeReports > 0) {
      EXPECT_EQ(k.mesh.intersectingEdgeCount, 1);
      EXPECT_EQ(test::CountSplitRecords(k), 0) << "no point on the edge";
    }
    EXPECT_EQ(IsFace(k, t.data()), row.faceAfter);
    EXPECT_EQ(k.mesh.triangleCount, triangles) << "no surface triangle added";
    EXPECT_EQ(km::CountVerticesOfKind(k, kernel::kKindSurface), surface);
    EXPECT_LE(k.mesh.vertexCount - k.mesh.deletedVertexCount, vertices) << "the spare vertex stayed";
    EXPECT_EQ(LooseSteinerVertices(k), 0);
    if (row.refuseSplits) {
      EXPECT_EQ(probe.probe.remainingFrontEdges, probe.probe.frontEdgesAfterCycles);
    }
    ExpectFilledAndConnected(*c.run, row.name);
    k.params.debug.Set(false);
  }
}

// A split side in a resilient iteration: the front's triangles replace T, S reused with
// its side domains cleared, (d, b, c) created, T given up.
TEST(ResilientTriangleInsertionTest, AResilientCallCommitsTheFrontInThePlaceOfTheTriangle) {
  HalfCovered f = BuildHalfCovered();
  Kernel& k = f.run->kernel();
  f.context->strategy.resilient = 1;
  f.context->strategy.debug = 1;
  const int triangles = k.mesh.triangleCount;
  ASSERT_TRUE(InsertionENR::InsertTriangleGeneralised(*f.context, f.triangle[0], f.triangle[1], f.triangle[2]));
  EXPECT_TRUE(km::IsTriangleDeleted(k, f.id));
  EXPECT_EQ(EntitySet::FindTriangle(f.context->missing, f.id), 0);
  EXPECT_EQ(k.mesh.triangleSideDomains[0][f.half - 1], 0);
  EXPECT_EQ(k.mesh.triangleCount, triangles + 1);
  ExpectCommittedFaces(k, triangles + 1, "half covered");
  EXPECT_EQ(f.context->statistics.insertedTriangles, 1);
  EXPECT_EQ(f.context->statistics.lostOrientationTriangles, 1);
  test::InvariantReport report;
  test::CheckInputFaces(k, report);
  test::CheckVolumes(k, f.run->boxVolume, report);
  test::CheckNoOrphans(k, report);
  EXPECT_TRUE(report.ok()) << report.Text();
}

// The half-covered triangle with a free vertex x in its plane next to a, which is vertex
// 1: the front takes x in, the clean-up collapses x onto its nearest link vertex a, and
// the link triangles of x move to vertex 1 before the commit.
TEST(ResilientTriangleInsertionTest, ACollapseOntoVertexOneMovesTheLinkTrianglesToIt) {
  test::RecoveryInput in;
  in.name = "free vertex near a";
  in.resolution = 1e-4;
  const int a = in.AddVertex(0, 0, 0), b = in.AddVertex(8, 0, 0), c = in.AddVertex(4, 6, 0);
  const int d = in.AddVertex(4, 0, 0);
  in.AddVertex(4, 2, 5, kernel::kKindVolume);
  in.AddVertex(4, 2, -5, kernel::kKindVolume);
  const int x = in.AddVertex(0.6, 0.4, 0, kernel::kKindFreePoint);
  in.AddTriangle(a, d, c, 1);
  const int id = in.AddTriangle(a, b, c, 2);
  ASSERT_EQ(a, 1);
  std::unique_ptr<RecoveryRun> run = PreparedSetUp(in);
  Kernel& k = run->kernel();
  ASSERT_TRUE(test::IsMeshEdge(k, a, x)) << "x is a link neighbour of a";
  InsertionENR::Context context(k);
  const int ab[2] = {a, b};
  InsertionENR::SplitBoundaryEdge(context, km::FindEdge(k, ab), d);
  UseSideDomains(k);
  context.strategy.resilient = 1;
  const int first = k.mesh.triangleCount + 1;
  ScopedProbe probe;

  const bool result = InsertionENR::InsertTriangleGeneralised(context, a, b, c);
  const std::vector<int>& removals = probe.probe.removalResults;
  ASSERT_NE(std::find(removals.begin(), removals.end(), 1), removals.end()) << "x collapsed onto vertex 1";
  EXPECT_TRUE(km::IsVertexDeleted(k, x) || x > k.mesh.vertexCount);
  EXPECT_TRUE(result);
  EXPECT_TRUE(km::IsTriangleDeleted(k, id));
  for (int t = first; t <= k.mesh.triangleCount; ++t) {
    if (km::IsTriangleDeleted(k, t)) continue;
    const std::array<int, 3> tv = test::TriangleIds(k, t);
    EXPECT_EQ(std::count(tv.begin(), tv.end(), x), 0) << "triangle " << t;
  }
  ExpectCommittedFaces(k, first, "free vertex near a");
  test::InvariantReport report;
  test::CheckInputFaces(k, report);
  test::CheckVolumes(k, run->boxVolume, report);
  test::CheckNoOrphans(k, report);
  EXPECT_TRUE(report.ok()) << report.Text();
}

// ------------------------------------------------------------------ the resilient road

// The intersecting spheres with the kernel's ResilientInsertion on and the resilient,
// backtrack and polygon-wrapper flags set: the resilient edge walk over the missing
// edges, then this routine over the missing triangles in three rounds: every split and
// every bubble refused (an empty bubble is a failed wrap, never an exception), every
// split refused (fronts left open for the wrapper), and as they come. No exception; the triangles a
// call commits are faces, and one a later call destroys is listed missing again; a failing component leaves the front open and the call fails, a
// front wrapped without failure counts as closed; the mesh stays filled and connected.
TEST(ResilientTriangleInsertionTest, TheIntersectingSpheresInResilientModeWithThePolygonWrapper) {
  std::unique_ptr<RecoveryRun> run = PreparedSetUp(test::ReadCgalInput("spheres_intersecting.off", 1e-6));
  Kernel& k = run->kernel();
  k.mesh.options.resilientInsertion = 1;
  UseSideDomains(k);
  InsertionENR::Context c(k);
  c.strategy.resilient = 1;
  c.strategy.backtrack = 1;
  c.strategy.polygonWrapper = 1;
  c.strategy.iterationCap = 50;
  c.strategy.iteration = 8;
  RecoverEdges(*run, c);
  const int first = k.mesh.triangleCount + 1;
  int recovered = 0, calls = 0, wrapped = 0, failed = 0;
  struct Round {
    bool refuseSplits, refuseBubbles;
  };
  for (const Round round : {Round{true, true}, Round{true, false}, Round{false, false}}) {
    const std::vector<int> missing = test::FindMissingEntities(k).triangles;
    for (const int t : missing) {
      if (km::IsTriangleDeleted(k, t)) continue;
      const std::array<int, 3> tv = test::TriangleIds(k, t);
      ScopedProbe probe;
      probe.probe.refuseSplits = round.refuseSplits;
      probe.probe.refuseBubbles = round.refuseBubbles;
      bool result = false;
      const int before = k.mesh.triangleCount;
      ASSERT_NO_THROW(result = InsertionENR::InsertTriangleGeneralised(c, tv[0], tv[1], tv[2])) << t;
      ++calls;
      ExpectCommittedFaces(k, before + 1, "spheres_intersecting, the call's commit");
      recovered += result ? 1 : 0;
      const InsertionENR::TriangleInsertionProbe& p = probe.probe;
      if (p.failedComponents > 0) {
        ++failed;
        EXPECT_EQ(p.remainingFrontEdges, p.frontEdgesAfterCycles) << t;
        EXPECT_FALSE(result && !IsFace(k, tv.data())) << t;
      } else if (p.wrappedComponents > 0) {
        ++wrapped;
        EXPECT_EQ(p.remainingFrontEdges, 0) << t;
      }
      if (p.lostVertex) {
        EXPECT_FALSE(result && !IsFace(k, tv.data())) << t;
      }
      ASSERT_EQ(LooseSteinerVertices(k), 0) << t;
    }
  }
  // A later split of a committed side puts its triangles back on the missing list.
  for (int t = first; t <= k.mesh.triangleCount; ++t) {
    if (km::IsTriangleDeleted(k, t) || IsFace(k, test::TriangleIds(k, t).data())) continue;
    EXPECT_NE(EntitySet::FindTriangle(c.missing, t), 0) << "committed triangle " << t << " lost unlisted";
  }
  ExpectFilledAndConnected(*run, "spheres_intersecting");
  std::printf("[ resilient ] spheres_intersecting: %d of %d calls true, %d fronts wrapped, %d with a failed component\n",
              recovered, calls, wrapped, failed);
  EXPECT_GT(calls, 0);
  EXPECT_GT(failed, 0) << "no component failed";
  EXPECT_GT(wrapped, 0) << "no front was wrapped";
}

}  // namespace
}  // namespace kyt::surface
