// The Steiner vertex steps of the plain recovery on the harness's cube set-up: the prepared
// removal of one free vertex (collapse at once, no tetrahedron, no candidates, work sets,
// the attempt budget), the Steiner pair beside a missing triangle, the sweep over all
// Steiner vertices and the swap rounds on the vertices of the missing entities. The mesh
// stays valid (INV-V, INV-O and the validator) after every call.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "foundation/connectivity/work_sets.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/kernel/kernel_random.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/ball_operator_criteria.hpp"
#include "kernel/operations/cavity/cavity_ops.hpp"
#include "kernel/operations/cavity/index_map.hpp"
#include "support/operation_fixtures.hpp"
#include "support/mesh_validator.hpp"
#include "support/recovery_checker.hpp"
#include "support/recovery_fixtures.hpp"
#include "support/recovery_setup.hpp"
#include "surface/insertion/context/insertion_context.hpp"
#include "surface/insertion/context/recovery_params.hpp"
#include "surface/insertion/plain/crossing_predicates.hpp"
#include "surface/insertion/plain/steiner_points.hpp"
#include "surface/insertion/plain/steiner_vertex_removal.hpp"

namespace kyt::surface {
namespace {

using kernel::Kernel;
using test::RecoveryRun;

RecoveryParams FirstIterationParams(Kernel& k) {
  RecoveryParams p = kRecoveryParamsTemplate;
  RecoveryIterationSettings s;
  Insertion::ChangeRecoveryParameters(k, p, s, 1, false, {10, 5, 5});
  return p;
}

void ExpectValid(const RecoveryRun& run, const std::string& where) {
  const test::InvariantReport report = test::CheckFilledAndConnected(run);
  EXPECT_TRUE(report.ok()) << where << "\n" << report.Text();
  EXPECT_MESH_VALID(run.kernel());
}

int LiveVertices(const Kernel& k) { return k.mesh.vertexCount - k.mesh.deletedVertexCount; }

// A kind-5 vertex at x inserted by the plain Delaunay cavity; 0 when refused (and retired).
int InsertFreePoint(Kernel& k, const std::array<double, 3>& x) {
  return test::InsertPlainPoint(k, x, kernel::kKindFreePoint);
}

std::array<double, 3> Point(const Kernel& k, int v) {
  const double* x = k.mesh.coordinates + 3L * (v - 1);
  return {x[0], x[1], x[2]};
}

// The point (1 - t) a + t b.
std::array<double, 3> Between(const Kernel& k, int a, int b, double t) {
  const std::array<double, 3> x = Point(k, a), y = Point(k, b);
  return {(1 - t) * x[0] + t * y[0], (1 - t) * x[1] + t * y[1], (1 - t) * x[2] + t * y[2]};
}

// The centre of the cube (its eight vertices are 1 to 8).
int CubeCentre(Kernel& k) {
  std::array<double, 3> c{0, 0, 0};
  for (int v = 1; v <= 8; ++v) {
    for (int i = 0; i < 3; ++i) c[i] += Point(k, v)[i] / 8;
  }
  return InsertFreePoint(k, c);
}

std::unique_ptr<RecoveryRun> CubeRun() { return test::SetUpRecovery(test::ReadCgalInput("cube.off", 1e-6)); }

// The cube's corners lie by fours on circles, so a point next to a corner gets a link face
// in one of the corner's cube faces and its first collapse onto the corner is refused. The
// collapse at once is shown on a set-up in general position whose vertices 1 and 2 are free.
TEST(SteinerVertexRemovalTest, AVertexNextToItsFirstCandidateCollapsesAtOnce) {
  for (const int target : {1, 2}) {
    SCOPED_TRACE(target);
    test::RecoveryInput in;
    in.name = "general position";
    in.resolution = 1e-6;
    in.AddVertex(0.31, 0.42, 0.27, kernel::kKindVolume);
    in.AddVertex(0.71, 0.35, 0.58, kernel::kKindVolume);
    const int t0 = in.AddVertex(0.1, 0.12, 0.93), t1 = in.AddVertex(0.91, 0.21, 0.86), t2 = in.AddVertex(0.43, 0.9, 0.8);
    in.AddTriangle(t0, t1, t2);
    std::unique_ptr<RecoveryRun> run = test::SetUpRecovery(in);
    Kernel& k = run->kernel();
    const int v = InsertFreePoint(k, Between(k, target, 3 - target, 0.02));
    ASSERT_NE(v, 0);
    RecoveryParams p = FirstIterationParams(k);
    Insertion::Context c(k);
    const int steiner = kernel::KernelMesh::CountVerticesOfKind(k, kernel::kKindFreePoint);
    const auto counters = k.mesh.counters;
    const int candidates[2] = {3 - target, target};  // taken from last to first
    int out = 0;
    ASSERT_EQ(Insertion::RemoveSteinerVertex(k, v, candidates, 2, nullptr, 0, 0, 0, 111, &p, c, &out), 0);
    EXPECT_EQ(out, target);
    EXPECT_TRUE(k.mesh.vertexCount < v || kernel::KernelMesh::IsVertexDeleted(k, v));
    EXPECT_EQ(kernel::KernelMesh::CountVerticesOfKind(k, kernel::kKindFreePoint), steiner - 1);
    EXPECT_EQ(k.mesh.counters.shellSwapTried, counters.shellSwapTried);
    EXPECT_EQ(k.mesh.counters.faceSwapTried, counters.faceSwapTried);
    EXPECT_EQ(k.mesh.counters.ballCollapseTried, counters.ballCollapseTried + 1);
    ExpectValid(*run, "collapse");
  }
}

TEST(SteinerVertexRemovalTest, EdgeCasesOfTheRemoval) {
  std::unique_ptr<RecoveryRun> run = CubeRun();
  Kernel& k = run->kernel();
  RecoveryParams p = FirstIterationParams(k);
  Insertion::Context c(k);
  int out = 7;
  // Null arguments.
  EXPECT_EQ(Insertion::RemoveSteinerVertex(k, 1, nullptr, 0, nullptr, 1, 1, 0, 111, &p, c, nullptr), -1);
  EXPECT_EQ(Insertion::RemoveSteinerVertex(k, 1, nullptr, 0, nullptr, 1, 1, 0, 111, nullptr, c, &out), -1);
  EXPECT_EQ(Insertion::RemoveSteinerVertexWithResolution(k, 1, nullptr, 0, nullptr, 1, 1, 0, 111, c, nullptr), -1);

  // Vertices without tetrahedra: retired once, out = -1; the last slot just drops.
  ASSERT_EQ(kernel::KernelMesh::ReserveVertices(k, 2), 0);
  const int lone = kernel::KernelMesh::AppendVertex(k, kernel::kKindFreePoint);
  const int last = kernel::KernelMesh::AppendVertex(k, kernel::kKindFreePoint);
  const int deleted = k.mesh.deletedVertexCount;
  for (int twice = 0; twice < 2; ++twice) {
    ASSERT_EQ(Insertion::RemoveSteinerVertex(k, lone, nullptr, 0, nullptr, 1, 1, 0, 111, &p, c, &out), 0);
    EXPECT_EQ(out, -1);
    EXPECT_EQ(k.mesh.deletedVertexCount, deleted + 1);
  }
  ASSERT_EQ(Insertion::RemoveSteinerVertexWithResolution(k, last, nullptr, 0, nullptr, 1, 1, 0, 111, c, &out), 0);
  EXPECT_EQ(out, -1);
  EXPECT_EQ(k.mesh.vertexCount, last - 1);
  EXPECT_EQ(k.mesh.deletedVertexCount, deleted + 1);

  const int centre = CubeCentre(k);
  ASSERT_NE(centre, 0);
  // No candidate and no allowed set: no collapse is tried and the vertex stays.
  {
    const int tried = k.mesh.counters.ballCollapseTried;
    ASSERT_EQ(Insertion::RemoveSteinerVertex(k, centre, nullptr, 0, nullptr, 1, 1, 0, 111, &p, c, &out), 0);
    EXPECT_EQ(out, 0);
    EXPECT_EQ(k.mesh.counters.ballCollapseTried, tried);
    EXPECT_FALSE(kernel::KernelMesh::IsVertexDeleted(k, centre));
    ExpectValid(*run, "no candidates");
  }
  // Every collapse refused (v itself the only candidate) with rounds = 3: at most 4 phase-1
  // rounds and 3 phase-2 attempts; no split with maxSplits = 0.
  for (const bool resolution : {false, true}) {
    SCOPED_TRACE(resolution);
    const int tried = k.mesh.counters.ballCollapseTried;
    const int vertices = k.mesh.vertexCount;
    const int candidates[1] = {centre};
    const int rc = resolution
                       ? Insertion::RemoveSteinerVertexWithResolution(k, centre, candidates, 1, nullptr, 1, 1, 0, 3,
                                                                      c, &out)
                       : Insertion::RemoveSteinerVertex(k, centre, candidates, 1, nullptr, 1, 1, 0, 3, &p, c, &out);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(out, 0);
    EXPECT_LE(k.mesh.counters.ballCollapseTried - tried, (3 + 1) + 3);
    EXPECT_GE(k.mesh.counters.ballCollapseTried - tried, 1);
    EXPECT_LE(k.mesh.vertexCount, vertices);
    ExpectValid(*run, "refused collapses");
  }
  // The same with one edge split allowed: at most one new vertex, of kind 5, in the mesh.
  {
    const int vertices = k.mesh.vertexCount;
    const int candidates[1] = {centre};
    ASSERT_EQ(Insertion::RemoveSteinerVertex(k, centre, candidates, 1, nullptr, 1, 1, 1, 111, &p, c, &out), 0);
    EXPECT_LE(k.mesh.vertexCount, vertices + 1);
    for (int v = vertices + 1; v <= k.mesh.vertexCount; ++v) {
      EXPECT_EQ(kernel::KernelMesh::VertexKind(k, v), kernel::kKindFreePoint);
    }
    ExpectValid(*run, "one split");
  }
}

TEST(SteinerVertexRemovalTest, WorkSetEntitiesAreNeverSwappedOrSplit) {
  std::unique_ptr<RecoveryRun> run = CubeRun();
  Kernel& k = run->kernel();
  const int centre = CubeCentre(k);
  ASSERT_NE(centre, 0);
  RecoveryParams p = FirstIterationParams(k);
  Insertion::Context c(k);
  // Every mesh edge among the cube's corners and the centre's neighbours is protected, so
  // the protected vertices are all the centre's neighbours.
  kernel::KernelMesh::ClearWorkSets(k);
  std::vector<std::array<int, 2>> protectedEdges;
  for (int a = 1; a <= k.mesh.vertexCount; ++a) {
    for (int b = a + 1; b <= k.mesh.vertexCount; ++b) {
      if (a == centre || b == centre || !test::IsMeshEdge(k, a, b)) continue;
      if (!test::IsMeshEdge(k, a, centre) || !test::IsMeshEdge(k, b, centre)) continue;
      const int pair[2] = {a, b};
      ASSERT_EQ(kernel::KernelMesh::AddWorkSetEdge(k, pair), 0);
      protectedEdges.push_back({a, b});
    }
  }
  ASSERT_FALSE(protectedEdges.empty());
  const int vertices = k.mesh.vertexCount;
  const int candidates[1] = {centre};  // refused: the whole preparation runs
  int out = 0;
  ASSERT_EQ(Insertion::RemoveSteinerVertex(k, centre, candidates, 1, nullptr, 1, 1, 11, 111, &p, c, &out), 0);
  EXPECT_EQ(out, 0);
  EXPECT_EQ(k.mesh.vertexCount, vertices) << "a protected vertex was the far end of a split";
  for (const std::array<int, 2>& e : protectedEdges) EXPECT_TRUE(test::IsMeshEdge(k, e[0], e[1])) << e[0] << "-" << e[1];
  ExpectValid(*run, "work sets");
  kernel::KernelMesh::ClearWorkSets(k);
}

TEST(SteinerPointsTest, TheSteinerPairSitsAtTheApexOffsetOnBothSides) {
  test::FlipFixture flip = test::BuildThreeTwoFlip(false);
  Kernel& k = flip.run->kernel();
  RecoveryParams p = FirstIterationParams(k);
  p.steinerSpread = 0.0;
  Insertion::Context c(k);
  double centre[3], h[3];
  ASSERT_EQ(TriangleApexOffset(k, flip.triangle.data(), centre, h), 0);
  const int first = k.mesh.vertexCount + 1;
  int inserted = 0;
  ASSERT_EQ(Insertion::InsertSteinerPair(k, flip.triangle.data(), &p, c, &inserted), 0);
  ASSERT_EQ(inserted, 2);
  for (int side = 0; side < 2; ++side) {
    const double sigma = side == 0 ? 1.0 : -1.0;
    const std::array<double, 3> x = Point(k, first + side);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(x[i], centre[i] + sigma * 0.5 * h[i]) << side << " " << i;
    EXPECT_EQ(kernel::KernelMesh::VertexKind(k, first + side), kernel::kKindFreePoint);
  }
  ExpectValid(*flip.run, "pair");

  // Every cavity refused: nothing inserted, and no orphan left behind.
  test::FlipFixture again = test::BuildThreeTwoFlip(false);
  Kernel& k2 = again.run->kernel();
  RecoveryParams q = FirstIterationParams(k2);
  q.cavityOptions.minCavitySize = INT_MAX;
  Insertion::Context c2(k2);
  const int live = LiveVertices(k2);
  ASSERT_EQ(Insertion::InsertSteinerPair(k2, again.triangle.data(), &q, c2, &inserted), 0);
  EXPECT_EQ(inserted, 0);
  EXPECT_EQ(LiveVertices(k2), live);
  ExpectValid(*again.run, "refused pair");
  EXPECT_EQ(Insertion::InsertSteinerPair(k2, nullptr, &q, c2, &inserted), -1);
  EXPECT_EQ(Insertion::InsertSteinerPair(k2, again.triangle.data(), &q, c2, nullptr), -1);
}

TEST(SteinerPointsTest, TheSweepRemovesEverySteinerVertex) {
  std::unique_ptr<RecoveryRun> run = CubeRun();
  Kernel& k = run->kernel();
  // 50 random points inside the box around the cube.
  int placed = 0;
  for (int i = 0; i < 200 && placed < 50; ++i) {
    std::array<double, 3> x;
    for (int d = 0; d < 3; ++d) {
      const double t = 0.05 + 0.9 * kernel::KernelMesh::RandomFraction(k);
      x[d] = k.mesh.boxMin[d] + t * (k.mesh.boxMax[d] - k.mesh.boxMin[d]);
    }
    if (InsertFreePoint(k, x) != 0) ++placed;
  }
  ASSERT_EQ(placed, 50);
  ASSERT_EQ(kernel::KernelMesh::CountVerticesOfKind(k, kernel::kKindFreePoint), 50);
  // A Steiner vertex without tetrahedra in the middle of the array is left alone.
  ASSERT_EQ(kernel::KernelMesh::ReserveVertices(k, 1), 0);
  const int lone = kernel::KernelMesh::AppendVertex(k, kernel::kKindFreePoint);
  ASSERT_NE(InsertFreePoint(k, Between(k, 1, 7, 0.5)), 0);
  RecoveryParams p = FirstIterationParams(k);
  p.steinerVertexProbability = 3.0;
  Insertion::Context c(k);
  ASSERT_EQ(Insertion::RemoveSteinerVertices(k, &p, c), 0);
  EXPECT_EQ(kernel::KernelMesh::CountVerticesOfKind(k, kernel::kKindFreePoint), 1) << "only the lone vertex stays";
  EXPECT_FALSE(kernel::KernelMesh::IsVertexDeleted(k, lone));
  for (int v = 1; v <= k.mesh.vertexCount; ++v) {
    if (kernel::KernelMesh::VertexKind(k, v) == kernel::kKindFreePoint && v != lone) {
      EXPECT_TRUE(kernel::KernelMesh::IsVertexDeleted(k, v)) << v;
    }
  }
  kernel::KernelMesh::RetireVertex(k, lone);
  ExpectValid(*run, "sweep");
  EXPECT_EQ(Insertion::RemoveSteinerVertices(k, nullptr, c), -1);
}

TEST(SteinerPointsTest, TheCheckersSeeVerticesDeletedWithoutACollapse) {
  std::unique_ptr<RecoveryRun> run = CubeRun();
  Kernel& k = run->kernel();
  const int v = CubeCentre(k);
  ASSERT_NE(v, 0);
  // Not the last slot, so the record is marked deleted (the checkers read every live slot).
  ASSERT_NE(InsertFreePoint(k, Between(k, 1, 7, 0.3)), 0);
  kernel::KernelMesh::RetireVertex(k, v);  // the record goes, its tetrahedra stay
  test::InvariantReport report;
  test::CheckNoOrphans(k, report);
  const test::ValidationReport validation = test::ValidateMesh(k);
  EXPECT_FALSE(report.ok() && validation.ok());
}

TEST(SteinerPointsTest, SwapRoundsVisitEachVertexOfTheMissingEntitiesOnce) {
  std::unique_ptr<RecoveryRun> run = CubeRun();
  Kernel& k = run->kernel();
  Insertion::Context c(k);
  const test::MissingEntities missing = test::FindMissingEntities(k);
  ASSERT_FALSE(missing.triangles.empty());
  for (const int e : missing.edges) EntitySet::AddMissingEdge(c.missing, e);
  for (const int t : missing.triangles) EntitySet::AddMissingTriangle(c.missing, t);
  RecoveryParams p = FirstIterationParams(k);

  p.aroundMissingProbability = 0.0;
  int count = 5;
  ASSERT_EQ(Insertion::OptimiseMissingEntityVertices(k, &p, c, &count), 0);
  EXPECT_EQ(count, 5);

  p.aroundMissingProbability = 1.0;
  count = 0;
  const int swaps = k.mesh.counters.shellSwapDone;
  ASSERT_EQ(Insertion::OptimiseMissingEntityVertices(k, &p, c, &count), 0);
  EXPECT_EQ(count, k.mesh.counters.shellSwapDone - swaps);
  std::vector<int> expected;
  for (const int e : missing.edges) {
    for (int j = 0; j < 2; ++j) {
      const int v = k.mesh.edgeVertices[2L * (e - 1) + j];
      if (std::find(expected.begin(), expected.end(), v) == expected.end()) expected.push_back(v);
    }
  }
  for (const int t : missing.triangles) {
    for (int j = 0; j < 3; ++j) {
      const int v = k.mesh.triangleVertices[3L * (t - 1) + j];
      if (std::find(expected.begin(), expected.end(), v) == expected.end()) expected.push_back(v);
    }
  }
  std::vector<int> listed(c.candidateList->data, c.candidateList->data + c.candidateList->count);
  std::sort(expected.begin(), expected.end());
  std::vector<int> sorted = listed;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, expected) << "each vertex of the missing entities once";
  ExpectValid(*run, "swap rounds");
  EXPECT_EQ(Insertion::OptimiseMissingEntityVertices(k, &p, c, nullptr), -1);
}

}  // namespace
}  // namespace kyt::surface
