// The triangle generalised insertion, plain form, on the recovery harness: a kind-5
// vertex on a missing triangle collapsed away in a strict call, the nested spheres'
// triangles checked against the oracle, a surface vertex inside a triangle reported and
// never used, the second-pass commits of the T-junction and of a triangle whose half is
// an existing surface triangle, the Part's edge cases, and the piercing point.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/entity_creation.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/containers/allocator.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/geometry/orientation.hpp"
#include "foundation/geometry/triangle_measures.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/quality/measure_set_ops.hpp"
#include "kernel/operations/cavity/cavity_ops.hpp"
#include "kernel/operations/cavity/index_map.hpp"
#include "kernel/operations/location/tetra_lookups.hpp"
#include "support/insertion_helpers.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/recovery_checker.hpp"
#include "support/recovery_fixtures.hpp"
#include "support/recovery_setup.hpp"
#include "surface/insertion/backtracking/steiner_backtracking.hpp"
#include "surface/insertion/context/insertion_context.hpp"
#include "surface/insertion/context/insertion_enr_context.hpp"
#include "surface/insertion/context/recovery_params.hpp"
#include "surface/insertion/plain/boundary_edge_split.hpp"
#include "surface/insertion/plain/edge_enforcement.hpp"
#include "surface/insertion/plain/triangle_enforcement.hpp"
#include "surface/insertion/plain/triangle_generalised_insertion.hpp"
#include "surface/insertion/reports/surface_messages.hpp"

namespace kyt::surface {
namespace {

using kernel::Kernel;
using test::InsertNearCentroid;
using test::IsFace;
using test::LinesStartingWith;
using test::RecoveryRun;
using test::UseSideDomains;
namespace km = kernel::KernelMesh;

constexpr const char* kLogPrefix = "triangle generalised insertion : ";

// The parameters of the first change of a pass; resilientRound 1 in the second pass.
RecoveryParams PassParams(Kernel& k, bool secondPass) {
  RecoveryParams p = kRecoveryParamsTemplate;
  RecoveryIterationSettings s;
  Insertion::ChangeRecoveryParameters(k, p, s, 1, secondPass, {1, 1, 1});
  p.resilientRound = secondPass ? 1 : 0;
  return p;
}

// What the versioned start gives a run: the scaled resolution, and every level logged.
void PrepareRun(RecoveryRun& run) {
  Kernel& k = run.kernel();
  k.mesh.options.numericalResolution = run.input.resolution * run.scale;
  k.params.verbose.Set(kernel::kVerboseMaximal);
  ASSERT_EQ(km::BuildEdgeTriangleLists(k), 0);
}

// The input surface a strict call must leave alone.
struct SurfaceState {
  int triangles = 0;
  int deletedTriangles = 0;
  int surfaceVertices = 0;
  std::vector<int> splits;  // split vertex of every edge
  bool operator==(const SurfaceState&) const = default;
};
SurfaceState Surface(const Kernel& k) {
  SurfaceState s{k.mesh.triangleCount, k.mesh.deletedTriangleCount, km::CountVerticesOfKind(k, kernel::kKindSurface), {}};
  for (int e = 1; e <= k.mesh.edgeCount; ++e) s.splits.push_back(km::GetEdgeSplitVertex(k, e));
  return s;
}

// ------------------------------------------------------------------ a Steiner vertex on T

// The 3-2 flip's triangle with a kind-5 vertex at its centroid, inserted by the cavity of
// the recovery parameters (which keeps the surface edges, so T's sides stay mesh edges).
struct CentroidFixture {
  test::FlipFixture flip;
  RecoveryParams params;  // of the first pass
  int x = 0;
};
CentroidFixture BuildCentroidFixture() {
  CentroidFixture f{test::BuildThreeTwoFlip(false), {}, 0};
  Kernel& k = f.flip.run->kernel();
  f.params = PassParams(k, false);
  const RecoveryParams& p = f.params;
  const std::array<int, 3>& t = f.flip.triangle;
  f.x = km::AppendVertex(k, kernel::kKindFreePoint);
  double* x = k.mesh.coordinates + 3L * (f.x - 1);
  const test::RecoveryRun& run = *f.flip.run;
  for (int d = 0; d < 3; ++d) x[d] = (run.Point(t[0])[d] + run.Point(t[1])[d] + run.Point(t[2])[d]) / 3.0;
  kernel::IndexMap map(k, 111);
  map.vertex = f.x;
  int ok = 0;
  EXPECT_EQ(km::InsertVertex(k, map, &p.cavityOptions, &ok), 0);
  EXPECT_EQ(ok, 1);
  return f;
}

TEST(TriangleGeneralisedInsertionTest, ASteinerVertexOnTheTriangleIsCollapsedAwayAndTheTriangleIsAFace) {
  CentroidFixture f = BuildCentroidFixture();
  const RecoveryParams& p = f.params;
  RecoveryRun& run = *f.flip.run;
  Kernel& k = run.kernel();
  PrepareRun(run);
  const std::array<int, 3> t = f.flip.triangle;
  ASSERT_FALSE(IsFace(k, t.data()));
  for (int s = 0; s < 3; ++s) ASSERT_TRUE(test::IsMeshEdge(k, t[s], t[(s + 1) % 3])) << "side " << s;
  const SurfaceState before = Surface(k);
  Insertion::Context c(k);
  run.messages.Clear();

  EXPECT_TRUE(Insertion::InsertTriangleGeneralised(k, t.data(), &p, c));
  EXPECT_TRUE(IsFace(k, t.data()));
  EXPECT_TRUE(km::IsVertexDeleted(k, f.x) || f.x > k.mesh.vertexCount) << "x is retired";
  EXPECT_EQ(Surface(k), before) << "no triangle created, no kind change, no split";
  const std::vector<std::string> lines = LinesStartingWith(run, kLogPrefix);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].substr(0, lines[0].find("  inserted area")),
            std::string(kLogPrefix) + std::to_string(t[0]) + " " + std::to_string(t[1]) + " " + std::to_string(t[2]) + " : 1");
  EXPECT_NE(lines[0].find(" + 0  boundary non-conformity : 0  created and reused triangles : 0 (0 + 0 )"),
            std::string::npos)
      << lines[0];
  test::ExpectFilledAndConnected(run, "after the call");
  EXPECT_EQ(test::LooseSteinerVertices(k), 0);
}

// ------------------------------------------------------------------ the nested spheres

// Recovers every edge it can by the light enforcement, three rounds.
void EnforceEdges(RecoveryRun& run, const RecoveryParams& p, Insertion::Context& c) {
  Kernel& k = run.kernel();
  for (int pass = 0; pass < 3 && !test::FindMissingEntities(k).edges.empty(); ++pass) {
    for (const int e : test::FindMissingEntities(k).edges) {
      const int ab[2] = {k.mesh.edgeVertices[2 * (e - 1)], k.mesh.edgeVertices[2 * (e - 1) + 1]};
      int done = 0;
      ASSERT_EQ(Insertion::EnforceEdge(k, ab, &p, c, &done), 0);
    }
  }
}

TEST(TriangleGeneralisedInsertionTest, StrictCallsOnTheNestedSpheresSucceedOnlyWithAFaceAndKeepTheSurface) {
  std::unique_ptr<RecoveryRun> run = test::SetUpRecovery(test::NestedSpheresInput());
  Kernel& k = run->kernel();
  PrepareRun(*run);
  const RecoveryParams p = PassParams(k, false);
  Insertion::Context c(k);
  // The Delaunay mesh of the spheres conforms: Steiner vertices on (and just off) every
  // seventh triangle take those triangles out of the mesh, keeping their sides.
  const double lifts[] = {0.0, 1e-3, -2e-2};
  for (int t = 1, i = 0; t <= k.mesh.triangleCount; t += 7, ++i) InsertNearCentroid(k, t, lifts[i % 3], p);
  EnforceEdges(*run, p, c);
  ASSERT_TRUE(test::FindMissingEntities(k).edges.empty()) << "all edges recovered";
  const std::vector<int> missing = test::FindMissingEntities(k).triangles;
  ASSERT_FALSE(missing.empty());
  const SurfaceState before = Surface(k);
  int successes = 0;
  for (const int t : missing) {
    const std::array<int, 3> tv = test::TriangleIds(k, t);
    const bool inserted = Insertion::InsertTriangleGeneralised(k, tv.data(), &p, c);
    if (inserted) ++successes;
    EXPECT_EQ(inserted, IsFace(k, tv.data())) << "triangle " << t;
    EXPECT_EQ(Surface(k), before) << "triangle " << t;
    EXPECT_EQ(test::LooseSteinerVertices(k), 0) << "triangle " << t;
  }
  test::ExpectFilledAndConnected(*run, "nested spheres");
  EXPECT_GT(successes, 0);
}

// ------------------------------------------------------------------ a surface vertex on T

// T = (a, b, c) in z = 0 and a surface vertex v inside it, on input edges to a and b.
struct VertexInTriangle {
  std::unique_ptr<RecoveryRun> run;
  std::array<int, 3> triangle;
  int v = 0;
};
VertexInTriangle BuildVertexInTriangle() {
  const test::VertexInTriangleInput in = test::BuildVertexInTriangleInput();
  return {test::SetUpRecovery(in.input), in.triangle, in.v};
}

TEST(TriangleGeneralisedInsertionTest, ASurfaceVertexInsideTheTriangleIsReportedNeverUsed) {
  VertexInTriangle f = BuildVertexInTriangle();
  RecoveryRun& run = *f.run;
  Kernel& k = run.kernel();
  PrepareRun(run);
  const std::array<int, 3> t = f.triangle;
  ASSERT_FALSE(IsFace(k, t.data()));
  ASSERT_TRUE(test::IsMeshEdge(k, f.v, t[0]) && test::IsMeshEdge(k, f.v, t[1]) && !test::IsMeshEdge(k, f.v, t[2]));
  const int id = km::FindTriangleOfSurfaceVertexArray(k, t.data());
  ASSERT_NE(id, 0);
  const RecoveryParams p = PassParams(k, false);
  Insertion::Context c(k);
  const int flaggedBefore = k.mesh.intersectingTriangleCount;
  run.messages.Clear();

  for (int call = 0; call < 2; ++call) {
    SCOPED_TRACE(call);
    EXPECT_FALSE(Insertion::InsertTriangleGeneralised(k, t.data(), &p, c));
    const kernel::IntList* joined = c.edgeWorkLists[0];
    for (int i = 1; i <= joined->count; ++i) EXPECT_NE(kernel::IntList::At(joined, i), f.v) << "v joined the front";
    test::ExpectFilledAndConnected(run, "after the call");
  }
  int reports = 0;
  for (const test::CapturedMessage& m : run.messages.Messages()) {
    if (m.code != kTriangleVertexIntersectionCode) continue;
    ++reports;
    EXPECT_EQ(m.ints, (std::vector<std::int32_t>{t[0], t[1], t[2], f.v}));
  }
  // The shell swap at v's piercing point starts a new cycle, whose apex pass meets v at
  // the last piercing point: one report, kept once over both calls.
  EXPECT_EQ(reports, 1);
  EXPECT_NE(k.mesh.triangleFlags[id - 1] & kernel::kTriangleIntersecting, 0);
  EXPECT_EQ(k.mesh.intersectingTriangleCount, flaggedBefore + 1);
  EXPECT_EQ(test::LooseSteinerVertices(k), 0);
}

// ------------------------------------------------------------------ second-pass commits

// Recovers the cube of the T-junction (edges, then triangles, by the light enforcements)
// and the free triangle's sides as the second pass does: its first edge split at the cube
// vertex, both halves enforced.
struct TJunction {
  std::unique_ptr<RecoveryRun> run;
  std::unique_ptr<Insertion::Context> context;
  std::array<int, 3> triangle;
  int id = 0;
};
TJunction BuildRecoveredTJunction() {
  TJunction f{test::SetUpRecovery(test::TJunctionInput()), nullptr, {}, 0};
  Kernel& k = f.run->kernel();
  PrepareRun(*f.run);
  f.context = std::make_unique<Insertion::Context>(k);
  const RecoveryParams p = PassParams(k, true);
  f.triangle = {test::kTJunctionEdge[0], test::kTJunctionEdge[1], 11};
  f.id = km::FindTriangleOfSurfaceVertexArray(k, f.triangle.data());
  EXPECT_NE(f.id, 0);
  const int e = km::FindEdge(k, test::kTJunctionEdge.data());
  EXPECT_NE(e, 0);
  EXPECT_EQ(Insertion::SplitBoundaryEdge(k, e, test::kTJunctionMiddle, *f.context), 0);
  EnforceEdges(*f.run, p, *f.context);
  const std::array<std::array<int, 2>, 4> sides = {
      {{test::kTJunctionEdge[0], test::kTJunctionMiddle}, {test::kTJunctionMiddle, test::kTJunctionEdge[1]},
       {test::kTJunctionEdge[1], 11}, {11, test::kTJunctionEdge[0]}}};
  for (const auto& s : sides) {
    int done = 0;
    if (!test::IsMeshEdge(k, s[0], s[1])) {
      EXPECT_EQ(Insertion::EnforceEdge(k, s.data(), &p, *f.context, &done), 0);
    }
  }
  for (int pass = 0; pass < 3; ++pass) {
    for (const int t : test::FindMissingEntities(k).triangles) {
      if (t == f.id) continue;
      const std::array<int, 3> tv = test::TriangleIds(k, t);
      int done = 0;
      EXPECT_EQ(Insertion::EnforceTriangle(k, tv.data(), &p, *f.context, &done), 0);
    }
  }
  UseSideDomains(k);
  return f;
}

TEST(TriangleGeneralisedInsertionTest, TheTJunctionTriangleIsReplacedByCommittedTriangles) {
  TJunction f = BuildRecoveredTJunction();
  RecoveryRun& run = *f.run;
  Kernel& k = run.kernel();
  const std::array<int, 3> t = f.triangle;
  const test::MissingEntities missing = test::FindMissingEntities(k);
  ASSERT_TRUE(missing.edges.empty());
  ASSERT_EQ(missing.triangles, std::vector<int>{f.id});
  ASSERT_NE(EntitySet::FindTriangle(f.context->missing, f.id), 0) << "the split put T back on the list";
  const int topoFace = km::GetTriangleTopoFace(k, f.id);
  const double area = kernel::TriangleArea(run.Point(t[0]), run.Point(t[1]), run.Point(t[2]));
  const int triangles = k.mesh.triangleCount;
  const RecoveryParams p = PassParams(k, true);
  run.messages.Clear();

  ASSERT_TRUE(Insertion::InsertTriangleGeneralised(k, t.data(), &p, *f.context));
  EXPECT_TRUE(km::IsTriangleDeleted(k, f.id));
  EXPECT_EQ(EntitySet::FindTriangle(f.context->missing, f.id), 0);
  double committed = 0.0;
  int created = 0;
  for (int s = triangles + 1; s <= k.mesh.triangleCount; ++s) {
    if (km::IsTriangleDeleted(k, s)) continue;
    ++created;
    const std::array<int, 3> sv = test::TriangleIds(k, s);
    EXPECT_TRUE(IsFace(k, sv.data())) << "triangle " << s;
    EXPECT_EQ(km::GetTriangleTopoFace(k, s), topoFace);
    EXPECT_EQ(k.mesh.triangleSideDomains[0][s - 1], 1);
    EXPECT_EQ(k.mesh.triangleSideDomains[1][s - 1], 2);
    for (const int v : sv) EXPECT_EQ(km::VertexKind(k, v), kernel::kKindSurface);
    committed += kernel::TriangleArea(run.Point(sv[0]), run.Point(sv[1]), run.Point(sv[2]));
  }
  EXPECT_GE(created, 2);
  EXPECT_NEAR(committed, area, 1e-6 * area);
  test::InvariantReport report;
  test::CheckInputFaces(k, report);
  test::CheckRegions(k, test::ExpectedRegions(run), report);
  test::CheckVolumes(k, run.boxVolume, report);
  test::CheckNoOrphans(k, report);
  EXPECT_TRUE(report.ok()) << report.Text();
  const std::vector<std::string> lines = LinesStartingWith(run, kLogPrefix);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(" : 1  inserted area: "), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("  boundary non-conformity : 1  "), std::string::npos) << lines[0];
}

// T = (a, b, c) of surface 2 in z = 0 with the midpoint d of (a, b), and the surface-1
// triangle S = (a, d, c) covering half of it. After the split of (a, b) at d, the second
// pass replaces T by S (reused) and (d, b, c) (created).
struct HalfCovered {
  std::unique_ptr<RecoveryRun> run;
  std::unique_ptr<Insertion::Context> context;
  std::array<int, 3> triangle;
  int id = 0;
  int half = 0;  // S
  int d = 0;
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
  HalfCovered f{test::SetUpRecovery(in), nullptr, {a, b, c}, id, half, d};
  Kernel& k = f.run->kernel();
  PrepareRun(*f.run);
  f.context = std::make_unique<Insertion::Context>(k);
  const int ab[2] = {a, b};
  EXPECT_EQ(Insertion::SplitBoundaryEdge(k, km::FindEdge(k, ab), d, *f.context), 0);
  UseSideDomains(k);
  return f;
}

TEST(TriangleGeneralisedInsertionTest, AnExistingSurfaceTriangleIsReusedWithMergedTopologyAndNoSideDomains) {
  HalfCovered f = BuildHalfCovered();
  RecoveryRun& run = *f.run;
  Kernel& k = run.kernel();
  ASSERT_TRUE(IsFace(k, test::TriangleIds(k, f.half).data()));
  const int faceOfT = km::GetTriangleTopoFace(k, f.id), faceOfS = km::GetTriangleTopoFace(k, f.half);
  ASSERT_NE(faceOfT, faceOfS);
  const int triangles = k.mesh.triangleCount;
  const RecoveryParams p = PassParams(k, true);

  ASSERT_TRUE(Insertion::InsertTriangleGeneralised(k, f.triangle.data(), &p, *f.context));
  EXPECT_TRUE(km::IsTriangleDeleted(k, f.id));
  EXPECT_FALSE(km::IsTriangleDeleted(k, f.half));
  EXPECT_NE(km::GetTriangleTopoFace(k, f.half), faceOfS) << "S carries the composite of both faces";
  EXPECT_EQ(k.mesh.triangleSideDomains[0][f.half - 1], 0);
  EXPECT_EQ(k.mesh.triangleSideDomains[1][f.half - 1], 0);
  ASSERT_EQ(k.mesh.triangleCount, triangles + 1) << "(d, b, c) created";
  const std::array<int, 3> made = test::TriangleIds(k, triangles + 1);
  const std::array<int, 3> expected = {f.d, f.triangle[1], f.triangle[2]};
  EXPECT_TRUE(std::is_permutation(made.begin(), made.end(), expected.begin()));
  EXPECT_EQ(km::GetTriangleTopoFace(k, triangles + 1), faceOfT);
  EXPECT_TRUE(IsFace(k, made.data()));
  test::ExpectFilledAndConnected(run, "half covered");
  const std::vector<std::string> lines = LinesStartingWith(run, kLogPrefix);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("  created and reused triangles : 2 (1 + 1 )"), std::string::npos) << lines[0];
}

TEST(TriangleGeneralisedInsertionTest, AMissingSideDomainArrayAtAReuseIsAKernelError) {
  HalfCovered f = BuildHalfCovered();
  Kernel& k = f.run->kernel();
  kernel::Allocator::Release(k.mesh.triangleSideDomains[1]);
  k.mesh.triangleSideDomains[1] = nullptr;
  const RecoveryParams p = PassParams(k, true);
  EXPECT_THROW(Insertion::InsertTriangleGeneralised(k, f.triangle.data(), &p, *f.context), kernel::KernelException);
}

// ------------------------------------------------------------------ the Part's edge cases

// ------------------------------------------------------------------ the Part's edge cases

TEST(TriangleGeneralisedInsertionTest, EdgeCases) {
  struct Case {
    std::unique_ptr<RecoveryRun> run;
    std::unique_ptr<Insertion::Context> context;
    std::array<int, 3> triangle;
  };
  // T of the half-covered fixture, or (face) its triangle S, which is a mesh face.
  const auto halfCovered = [](bool face) {
    HalfCovered f = BuildHalfCovered();
    const std::array<int, 3> t = face ? test::TriangleIds(f.run->kernel(), f.half) : f.triangle;
    return Case{std::move(f.run), std::move(f.context), t};
  };
  struct Row {
    const char* name;
    std::function<Case()> build;
    bool secondPass;
    bool expected;
    bool decided;    // the decision is reached: one log line, its fifth count 0
    bool unchanged;  // the kernel dumps the same bytes afterwards
  };
  const std::vector<Row> rows = {
      {"already a face, strict", [&] { return halfCovered(true); }, false, true, false, true},
      {"already a face, second pass", [&] { return halfCovered(true); }, true, true, false, true},
      {"split side, strict", [&] { return halfCovered(false); }, false, false, false, true},
      {"split side, second pass", [&] { return halfCovered(false); }, true, true, true, false},
      {"surface vertex inside, strict",
       [] {
         VertexInTriangle f = BuildVertexInTriangle();
         PrepareRun(*f.run);
         auto context = std::make_unique<Insertion::Context>(f.run->kernel());
         return Case{std::move(f.run), std::move(context), f.triangle};
       },
       false, false, true, false},
      {"marked side of a committed triangle",
       [&] {
         Case c = halfCovered(false);
         Kernel& k = c.run->kernel();
         EXPECT_EQ(km::RequestEdgeMarks(k), 0);
         const int bc[2] = {c.triangle[1], c.triangle[2]};
         k.mesh.edgeMarks[km::FindEdge(k, bc)] = 1;
         return c;
       },
       true, false, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Case c = row.build();
    Kernel& k = c.run->kernel();
    const RecoveryParams p = PassParams(k, row.secondPass);
    const std::string before = test::DumpKernel(k);
    const int triangles = k.mesh.triangleCount;
    c.run->messages.Clear();
    EXPECT_EQ(Insertion::InsertTriangleGeneralised(k, c.triangle.data(), &p, *c.context), row.expected);
    const std::vector<std::string> lines = LinesStartingWith(*c.run, kLogPrefix);
    ASSERT_EQ(lines.size(), row.decided ? 1u : 0u);
    if (row.decided) {
      EXPECT_NE(lines[0].find(" + 0  boundary non-conformity : "), std::string::npos) << lines[0];
    }
    if (row.unchanged) {
      EXPECT_EQ(test::DumpKernel(k), before);
    }
    const bool marked = k.mesh.edgeMarks != nullptr;
    EXPECT_EQ(c.run->messages.Has("", "Almost unexpected non-compatible edge"), marked);
    if (marked) {
      EXPECT_EQ(k.mesh.triangleCount, triangles) << "nothing committed";
      EXPECT_FALSE(km::IsTriangleDeleted(k, km::FindTriangleOfSurfaceVertexArray(k, c.triangle.data())));
    }
    test::ExpectFilledAndConnected(*c.run, row.name);
  }
}

// The line of the non-compatible edge passes the normal verbosity (level 1).
TEST(TriangleGeneralisedInsertionTest, TheNonCompatibleEdgeLineIsALevelOneLine) {
  HalfCovered f = BuildHalfCovered();
  Kernel& k = f.run->kernel();
  ASSERT_EQ(km::RequestEdgeMarks(k), 0);
  const int bc[2] = {f.triangle[1], f.triangle[2]};
  k.mesh.edgeMarks[km::FindEdge(k, bc)] = 7;
  k.params.verbose.Set(kernel::kVerboseNormal);
  const RecoveryParams p = PassParams(k, true);
  f.run->messages.Clear();
  EXPECT_FALSE(Insertion::InsertTriangleGeneralised(k, f.triangle.data(), &p, *f.context));
  EXPECT_TRUE(f.run->messages.Has("", "Almost unexpected non-compatible edge"));
}

// ------------------------------------------------------------------ the resolution form

// Strict calls of the resolution form on the nested spheres: true only when T is then a
// face, the input surface untouched, no Steiner vertex without a tetrahedron.
TEST(TriangleGeneralisedInsertionWithResolutionTest, StrictCallsSucceedOnlyWithAFaceAndKeepTheSurface) {
  std::unique_ptr<RecoveryRun> run = test::SetUpRecovery(test::NestedSpheresInput());
  Kernel& k = run->kernel();
  PrepareRun(*run);
  const RecoveryParams p = PassParams(k, false);
  Insertion::Context c(k);
  const double lifts[] = {0.0, 1e-3, -2e-2};
  for (int t = 1, i = 0; t <= k.mesh.triangleCount; t += 7, ++i) InsertNearCentroid(k, t, lifts[i % 3], p);
  EnforceEdges(*run, p, c);
  ASSERT_TRUE(test::FindMissingEntities(k).edges.empty()) << "all edges recovered";
  const std::vector<int> missing = test::FindMissingEntities(k).triangles;
  ASSERT_FALSE(missing.empty());
  const SurfaceState before = Surface(k);
  int successes = 0;
  for (const int t : missing) {
    const std::array<int, 3> tv = test::TriangleIds(k, t);
    const bool inserted = Insertion::InsertTriangleGeneralisedWithResolution(k, tv.data(), 0, c);
    if (inserted) ++successes;
    EXPECT_EQ(inserted, IsFace(k, tv.data())) << "triangle " << t;
    EXPECT_EQ(Surface(k), before) << "triangle " << t;
    EXPECT_EQ(test::LooseSteinerVertices(k), 0) << "triangle " << t;
  }
  test::ExpectFilledAndConnected(*run, "nested spheres");
  EXPECT_GT(successes, 0);
}

// The second pass: the T-junction's triangle is replaced by committed triangles; a
// triangle that is a face already returns true with no line (debug mode on) and no change.
TEST(TriangleGeneralisedInsertionWithResolutionTest, TheSecondPassCommitsAndAFaceIsLeftAlone) {
  {
    TJunction f = BuildRecoveredTJunction();
    Kernel& k = f.run->kernel();
    f.run->messages.Clear();
    ASSERT_TRUE(Insertion::InsertTriangleGeneralisedWithResolution(k, f.triangle.data(), 1, *f.context));
    EXPECT_TRUE(km::IsTriangleDeleted(k, f.id));
    EXPECT_EQ(EntitySet::FindTriangle(f.context->missing, f.id), 0);
    test::InvariantReport report;
    test::CheckInputFaces(k, report);
    test::CheckRegions(k, test::ExpectedRegions(*f.run), report);
    test::CheckVolumes(k, f.run->boxVolume, report);
    test::CheckNoOrphans(k, report);
    EXPECT_TRUE(report.ok()) << report.Text();
    EXPECT_TRUE(LinesStartingWith(*f.run, kLogPrefix).empty()) << "the line is for debug mode only";
  }
  HalfCovered f = BuildHalfCovered();
  Kernel& k = f.run->kernel();
  k.params.debug.Set(true);
  const std::array<int, 3> face = test::TriangleIds(k, f.half);
  const std::string before = test::DumpKernel(k);
  f.run->messages.Clear();
  for (const int pass : {0, 1}) {
    EXPECT_TRUE(Insertion::InsertTriangleGeneralisedWithResolution(k, face.data(), pass, *f.context));
  }
  EXPECT_TRUE(LinesStartingWith(*f.run, kLogPrefix).empty());
  EXPECT_TRUE(test::DumpKernel(k) == before);
  k.params.debug.Set(false);
}

// A second-pass call whose cycles spend budget without progress ends by its patience:
// every split refused and answered 1 by the backtracking (both through the seams), the
// passes run in exactly 22 cycles (the first sets the best to 0 and the patience to 21,
// the 23rd test ends them), and the spare vertex of the refused splits is retired.
TEST(TriangleGeneralisedInsertionWithResolutionTest, CyclesWithoutProgressEndByThePatience) {
  std::unique_ptr<RecoveryRun> run = test::SetUpRecovery(test::NestedSpheresInput());
  Kernel& k = run->kernel();
  PrepareRun(*run);
  const RecoveryParams p = PassParams(k, false);
  Insertion::Context c(k);
  // Steiner vertices well off the triangles' planes: their edges cross them.
  for (int t = 1; t <= k.mesh.triangleCount; t += 7) InsertNearCentroid(k, t, -2e-2, p);
  EnforceEdges(*run, p, c);
  ASSERT_TRUE(test::FindMissingEntities(k).edges.empty());
  const std::vector<int> missing = test::FindMissingEntities(k).triangles;
  ASSERT_FALSE(missing.empty());
  int patient = 0;
  for (const int t : missing) {
    const std::array<int, 3> tv = test::TriangleIds(k, t);
    Insertion::GeneralisedInsertionProbe probe;
    probe.refuseSplits = true;
    BacktrackProbe answers;
    answers.answer = 1;
    Insertion::SetGeneralisedInsertionProbe(&probe);
    SetBacktrackProbe(&answers);
    const int vertices = k.mesh.vertexCount - k.mesh.deletedVertexCount;
    const bool inserted = Insertion::InsertTriangleGeneralisedWithResolution(k, tv.data(), 1, c);
    SetBacktrackProbe(nullptr);
    Insertion::SetGeneralisedInsertionProbe(nullptr);
    EXPECT_FALSE(inserted && !IsFace(k, tv.data()));
    // Only the calls that tried splits and made no progress at all show the bare patience.
    if (probe.backtrackResults.empty() || probe.progress != 0) continue;
    ++patient;
    EXPECT_EQ(probe.cycles, 22) << "triangle " << t;
    for (const int r : probe.backtrackResults) EXPECT_EQ(r, 1);
    EXPECT_LE(k.mesh.vertexCount - k.mesh.deletedVertexCount, vertices) << "the spare vertex stayed";
    EXPECT_EQ(test::LooseSteinerVertices(k), 0);
  }
  EXPECT_GT(patient, 0) << "no call reached the split pass";
  test::ExpectFilledAndConnected(*run, "nested spheres");
}

// A committed triangle with a side between surface vertices that carries a mark: the
// resolution form says so at level 1 and commits all the same.
TEST(TriangleGeneralisedInsertionWithResolutionTest, ANonCompatibleEdgeIsLoggedAndTheCommitGoesOn) {
  HalfCovered f = BuildHalfCovered();
  Kernel& k = f.run->kernel();
  ASSERT_EQ(km::RequestEdgeMarks(k), 0);
  const int bc[2] = {f.triangle[1], f.triangle[2]};
  k.mesh.edgeMarks[km::FindEdge(k, bc)] = 7;
  k.params.verbose.Set(kernel::kVerboseNormal);
  f.run->messages.Clear();
  EXPECT_TRUE(Insertion::InsertTriangleGeneralisedWithResolution(k, f.triangle.data(), 1, *f.context));
  EXPECT_TRUE(f.run->messages.Has("", "Almost unexpected non-compatible edge"));
  EXPECT_TRUE(km::IsTriangleDeleted(k, f.id));
  EXPECT_EQ(test::LooseSteinerVertices(k), 0);
  EXPECT_EQ(Insertion::InsertTriangleGeneralisedWithResolution(k, nullptr, 1, *f.context), false);
}

TEST(TriangleGeneralisedInsertionTest, NullArgumentsReturnFalse) {
  HalfCovered f = BuildHalfCovered();
  Kernel& k = f.run->kernel();
  const RecoveryParams p = PassParams(k, true);
  EXPECT_FALSE(Insertion::InsertTriangleGeneralised(k, nullptr, &p, *f.context));
  EXPECT_FALSE(Insertion::InsertTriangleGeneralised(k, f.triangle.data(), nullptr, *f.context));
}

// ------------------------------------------------------------------ giving a triangle up

// One input triangle (p, q, r) and two more surface vertices s and u: t1 = (p, q, s) and
// t2 = (q, s, u) appended, so that (q, s) is an implicit side of both and (s, p) one of
// t1 alone, while (p, q) is an input edge.
TEST(TriangleGeneralisedInsertionTest, DroppingATriangleTakesOnlyItsOwnImplicitSidesOffTheList) {
  test::RecoveryInput in;
  in.name = "drop";
  in.resolution = 1e-4;
  const int p = in.AddVertex(0, 0, 0), q = in.AddVertex(4, 0, 0), r = in.AddVertex(0, 4, 0);
  const int s = in.AddVertex(2, -3, 1), u = in.AddVertex(5, -3, -1);
  in.AddTriangle(p, q, r);
  std::unique_ptr<RecoveryRun> run = test::SetUpRecovery(in);
  Kernel& k = run->kernel();
  PrepareRun(*run);
  int t1 = 0, t2 = 0;
  ASSERT_EQ(km::NewTriangleFromIds(k, p, q, s, &t1), 0);
  ASSERT_EQ(km::NewTriangleFromIds(k, q, s, u, &t2), 0);
  Insertion::Context c(k);
  const auto edgeOf = [&](int x, int y) {
    const int xy[2] = {x, y};
    return km::FindEdge(k, xy);
  };
  const int pq = edgeOf(p, q), qs = edgeOf(q, s), sp = edgeOf(s, p);
  ASSERT_EQ(k.mesh.edgeFlags[pq - 1] & kernel::kEdgeImplicit, 0);
  ASSERT_NE(k.mesh.edgeFlags[qs - 1] & kernel::kEdgeImplicit, 0);
  ASSERT_NE(k.mesh.edgeFlags[sp - 1] & kernel::kEdgeImplicit, 0);
  for (const int e : {pq, qs, sp}) EntitySet::AddMissingEdge(c.missing, e);
  EntitySet::AddMissingTriangle(c.missing, t1);

  EXPECT_EQ(Insertion::DropRecoveredTriangle(k, c.missing, t1), 0);
  EXPECT_TRUE(km::IsTriangleDeleted(k, t1));
  EXPECT_EQ(EntitySet::FindTriangle(c.missing, t1), 0);
  EXPECT_NE(EntitySet::FindEdge(c.missing, pq), 0) << "an input edge stays";
  EXPECT_NE(EntitySet::FindEdge(c.missing, qs), 0) << "an implicit side that t2 shares stays";
  EXPECT_EQ(EntitySet::FindEdge(c.missing, sp), 0);

  // A triangle off the list is still removed; a dead one is a kernel error, thrown by the
  // resilient wrapper.
  EXPECT_EQ(EntitySet::FindTriangle(c.missing, t2), 0);
  InsertionENR::Context resilient(k);
  InsertionENR::DropTriangle(resilient, t2);
  EXPECT_TRUE(km::IsTriangleDeleted(k, t2) || k.mesh.triangleCount < t2);
  EXPECT_NE(Insertion::DropRecoveredTriangle(k, c.missing, t1), 0);
  EXPECT_THROW(InsertionENR::DropTriangle(resilient, t1), kernel::KernelException);
}

// ------------------------------------------------------------------ the piercing point

class PiercePointTest : public ::testing::Test {
 protected:
  PiercePointTest() : owned(test::NewKernel()), k(*owned) {
    km::UseCheckedVolumeMeasures(k);
    a = test::AddVertex(k, 0, 0, 0);
    b = test::AddVertex(k, 4, 0, 0);
    c = test::AddVertex(k, 0, 4, 0);
  }
  int Vertex(double x, double y, double z) { return test::AddVertex(k, x, y, z); }
  const double* Point(int v) const { return VertexPoint(k.mesh, v); }
  std::unique_ptr<Kernel> owned;
  Kernel& k;
  int a = 0, b = 0, c = 0;
};

TEST_F(PiercePointTest, Table) {
  const double t = 1e-3;
  const int below = Vertex(1, 1.5, -2), above = Vertex(1.5, 1, 3);
  const int farBelow = Vertex(1, 1, -50), slightlyAbove = Vertex(1, 1, 0.5 * t), wellAbove = Vertex(1, 1, 2 * t);
  const int outside = Vertex(10, 10, 1), outsideBelow = Vertex(10, 10, -1);
  // The exact crossing of (below, above) with z = 0.
  const double s = 2.0 / 5.0;
  const double crossing[3] = {1 + s * 0.5, 1.5 - s * 0.5, 0};
  const double diameter = std::sqrt(32.0);
  struct Row {
    const char* name;
    int p, q;
    int result;
    const double* point;  // expected X, null when not checked
  };
  const Row rows[] = {
      {"through the interior", below, above, 0, crossing},
      {"reversed", above, below, 1, nullptr},
      {"corner first, far below", a, farBelow, 0, Point(a)},
      {"corner first, within t above", b, slightlyAbove, 0, Point(b)},
      {"corner first, beyond t above", c, wellAbove, 1, nullptr},
      {"corner second, far below", farBelow, a, 0, Point(a)},
      {"both corners", a, b, 1, nullptr},
      {"outside the box", outsideBelow, outside, 1, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const int tri[3] = {a, b, c}, edge[2] = {row.p, row.q};
    if (row.result == 0 && row.point == crossing) {
      ASSERT_LT(k.measures.volume(k, a, b, c, row.p), 0.0);
      ASSERT_GT(k.measures.volume(k, a, b, c, row.q), 0.0);
    }
    double X[3] = {-1, -1, -1};
    EXPECT_EQ(EdgeTrianglePiercePoint(k, tri, edge, X, t), row.result);
    if (row.point == nullptr) continue;
    for (int d = 0; d < 3; ++d) EXPECT_NEAR(X[d], row.point[d], 1e-12 * diameter) << d;
  }
}

}  // namespace
}  // namespace kyt::surface
