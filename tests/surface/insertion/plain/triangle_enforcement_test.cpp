// The missing triangle enforcement on the recovery harness's inputs: the 3-2 flip whose
// single piercing edge one shell swap removes (also through a crossing list of one
// record), the pierced form whose piercing input edge is marked and reported once, the
// early ways out, the push of a free end off the plane, and the cube's and the plate's
// triangles recovered by swaps alone. The mesh stays valid (INV-V, INV-O) throughout.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/location/tetra_lookups.hpp"
#include "support/recovery_checker.hpp"
#include "support/recovery_fixtures.hpp"
#include "support/recovery_setup.hpp"
#include "surface/insertion/context/insertion_context.hpp"
#include "surface/insertion/context/recovery_params.hpp"
#include "surface/insertion/driver/surface_recovery.hpp"
#include "surface/insertion/plain/edge_enforcement.hpp"
#include "surface/insertion/plain/triangle_enforcement.hpp"

namespace kyt::surface {
namespace {

using kernel::Kernel;
using test::RecoveryRun;

using Enforcement = int (*)(Kernel&, const int*, const RecoveryParams*, Insertion::Context&, int*);

struct Variant {
  const char* name;
  Enforcement run;
};
const Variant kVariants[] = {{"light", &Insertion::EnforceTriangle},
                             {"repairing", &Insertion::EnforceTriangleRepairing}};

// The parameters of the first change of the first pass, with no vertex swap rounds unless
// a test asks for them.
RecoveryParams FirstIterationParams(Kernel& k, int missing) {
  RecoveryParams p = kRecoveryParamsTemplate;
  RecoveryIterationSettings s;
  Insertion::ChangeRecoveryParameters(k, p, s, 1, false, {missing, 0, missing});
  p.vertexOptimisationProbability = 0.0;
  return p;
}

void ExpectValid(const RecoveryRun& run, const std::string& where) {
  const test::InvariantReport report = test::CheckFilledAndConnected(run);
  EXPECT_TRUE(report.ok()) << where << "\n" << report.Text();
}

bool IsFace(Kernel& k, const std::array<int, 3>& t) {
  int tet = 0;
  EXPECT_EQ(kernel::KernelMesh::CollectVertexBall(k, t[0], t[1], t[2], 0, &tet), 0);
  return tet != 0;
}

int SwapCount(const Kernel& k) { return k.mesh.counters.shellSwapTried + k.mesh.counters.faceSwapTried; }
int ShellBuilds(const Kernel& k) { return k.mesh.counters.shellBuildTried; }

std::vector<test::CapturedMessage> Reports(const RecoveryRun& run, int code) {
  std::vector<test::CapturedMessage> out;
  for (const test::CapturedMessage& m : run.messages.Messages()) {
    if (m.code == code) out.push_back(m);
  }
  return out;
}

// Signed distance of v from the plane of (t0, t1, t2), along (t1 - t0) x (t2 - t0).
double SignedDistance(const Kernel& k, int v, const std::array<int, 3>& t) {
  const double* x0 = k.mesh.coordinates + 3L * (t[0] - 1);
  const double* x1 = k.mesh.coordinates + 3L * (t[1] - 1);
  const double* x2 = k.mesh.coordinates + 3L * (t[2] - 1);
  const double* x = k.mesh.coordinates + 3L * (v - 1);
  const double e1[3] = {x1[0] - x0[0], x1[1] - x0[1], x1[2] - x0[2]};
  const double e2[3] = {x2[0] - x0[0], x2[1] - x0[1], x2[2] - x0[2]};
  const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
  const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  return ((x[0] - x0[0]) * n[0] + (x[1] - x0[1]) * n[1] + (x[2] - x0[2]) * n[2]) / length;
}

TEST(TriangleEnforcementTest, TheSinglePiercingEdgeGoesByOneShellSwap) {
  for (const Variant& variant : kVariants) {
    SCOPED_TRACE(variant.name);
    test::FlipFixture flip = test::BuildThreeTwoFlip(false);
    Kernel& k = flip.run->kernel();
    RecoveryParams p = FirstIterationParams(k, 1);
    Insertion::Context c(k);
    const int vertices = k.mesh.vertexCount;
    const int swapsDone = k.mesh.counters.shellSwapDone;
    ASSERT_FALSE(IsFace(k, flip.triangle));
    int done = 0;
    // The repairing variant works through a crossing list of the one record (a, b) of
    // weight 1.0: a pass must visit the list's last record for it to go.
    ASSERT_EQ(variant.run(k, flip.triangle.data(), &p, c, &done), 0);
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(IsFace(k, flip.triangle));
    EXPECT_EQ(k.mesh.counters.shellSwapDone, swapsDone + 1);
    EXPECT_EQ(k.mesh.vertexCount, vertices);
    EXPECT_FALSE(test::IsMeshEdge(k, flip.edge[0], flip.edge[1]));
    ExpectValid(*flip.run, variant.name);

    // Now a face: both variants answer at once, with no operation.
    for (const Variant& again : kVariants) {
      const int swaps = SwapCount(k), builds = ShellBuilds(k);
      done = 0;
      ASSERT_EQ(again.run(k, flip.triangle.data(), &p, c, &done), 0);
      EXPECT_EQ(done, 1) << again.name;
      EXPECT_EQ(SwapCount(k), swaps) << again.name;
      EXPECT_EQ(ShellBuilds(k), builds) << again.name;
    }
  }
}

TEST(TriangleEnforcementTest, EarlyWaysOut) {
  // resilientRound on an input triangle: nothing is tried by either variant.
  for (const Variant& variant : kVariants) {
    SCOPED_TRACE(variant.name);
    test::FlipFixture flip = test::BuildThreeTwoFlip(false);
    Kernel& k = flip.run->kernel();
    RecoveryParams p = FirstIterationParams(k, 1);
    p.resilientRound = 1;
    Insertion::Context c(k);
    const int swaps = SwapCount(k), builds = ShellBuilds(k);
    int done = 1;
    ASSERT_EQ(variant.run(k, flip.triangle.data(), &p, c, &done), 0);
    EXPECT_EQ(done, 0);
    EXPECT_FALSE(IsFace(k, flip.triangle));
    EXPECT_EQ(SwapCount(k), swaps);
    EXPECT_EQ(ShellBuilds(k), builds);
  }

  // A triangle none of whose sides is a mesh edge: the light variant returns at once.
  std::unique_ptr<RecoveryRun> run = test::SetUpRecovery(test::PlateInput());
  Kernel& k = run->kernel();
  std::array<int, 3> far{};
  bool found = false;
  for (int a = 1; a <= k.mesh.vertexCount && !found; ++a) {
    for (int b = a + 1; b <= k.mesh.vertexCount && !found; ++b) {
      if (test::IsMeshEdge(k, a, b)) continue;
      for (int d = b + 1; d <= k.mesh.vertexCount && !found; ++d) {
        if (test::IsMeshEdge(k, a, d) || test::IsMeshEdge(k, b, d)) continue;
        far = {a, b, d};
        found = true;
      }
    }
  }
  ASSERT_TRUE(found);
  RecoveryParams p = FirstIterationParams(k, 1);
  p.vertexOptimisationProbability = 1.0;  // the first iteration's corner swaps would run
  Insertion::Context c(k);
  const int swaps = SwapCount(k), builds = ShellBuilds(k);
  int done = 1;
  ASSERT_EQ(Insertion::EnforceTriangle(k, far.data(), &p, c, &done), 0);
  EXPECT_EQ(done, 0);
  EXPECT_EQ(SwapCount(k), swaps);
  EXPECT_EQ(ShellBuilds(k), builds);

  // Null arguments.
  EXPECT_EQ(Insertion::EnforceTriangle(k, far.data(), &p, c, nullptr), -1);
  EXPECT_EQ(Insertion::EnforceTriangleRepairing(k, nullptr, &p, c, &done), -1);
  EXPECT_EQ(Insertion::EnforceTriangle(k, far.data(), nullptr, c, &done), -1);
  int moved = 1;
  EXPECT_EQ(Insertion::PushEdgeOffTriangle(k, 1, 2, far[0], far[1], far[2], nullptr, c, &moved), -1);
  EXPECT_EQ(moved, 0);
}

TEST(TriangleEnforcementTest, APiercingInputEdgeIsMarkedAndReportedOnce) {
  for (const Variant& variant : kVariants) {
    for (const int tolerance : {0, 1, 2}) {  // none, intersectionsTolerated, resilientRound
      SCOPED_TRACE(std::string(variant.name) + " tolerance " + std::to_string(tolerance));
      test::FlipFixture flip = test::BuildThreeTwoFlip(true);
      Kernel& k = flip.run->kernel();
      RecoveryParams p = FirstIterationParams(k, 1);
      p.intersectionsTolerated = tolerance == 1;
      p.resilientRound = tolerance == 2;
      Insertion::Context c(k);
      flip.run->messages.Clear();
      const int edge = kernel::KernelMesh::FindEdgeOfSurfaceVertexArray(k, flip.edge.data());
      const int triangle = kernel::KernelMesh::FindTriangleOfSurfaceVertexArray(k, flip.triangle.data());
      ASSERT_NE(edge, 0);
      ASSERT_NE(triangle, 0);
      const int edges = k.mesh.intersectingEdgeCount, triangles = k.mesh.intersectingTriangleCount;
      int done = 1;
      ASSERT_EQ(variant.run(k, flip.triangle.data(), &p, c, &done), 0);
      const std::vector<test::CapturedMessage> reports = Reports(*flip.run, 5623);
      if (tolerance != 0) {
        EXPECT_EQ(done, 0);
        EXPECT_TRUE(reports.empty());
        EXPECT_EQ(k.mesh.edgeFlags[edge - 1] & kernel::kEdgeIntersecting, 0);
        EXPECT_EQ(k.mesh.triangleFlags[triangle - 1] & kernel::kTriangleIntersecting, 0);
        EXPECT_EQ(k.mesh.intersectingEdgeCount, edges);
        EXPECT_EQ(k.mesh.intersectingTriangleCount, triangles);
        continue;
      }
      EXPECT_NE(k.mesh.edgeFlags[edge - 1] & kernel::kEdgeIntersecting, 0);
      EXPECT_NE(k.mesh.triangleFlags[triangle - 1] & kernel::kTriangleIntersecting, 0);
      EXPECT_EQ(k.mesh.intersectingEdgeCount, edges + 1);
      EXPECT_EQ(k.mesh.intersectingTriangleCount, triangles + 1);
      ASSERT_EQ(reports.size(), 1u);
      ASSERT_EQ(reports[0].ints.size(), 5u);
      std::array<int, 2> ab = {reports[0].ints[0], reports[0].ints[1]};
      std::array<int, 2> expected = flip.edge;
      std::sort(ab.begin(), ab.end());
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(ab, expected);
      EXPECT_EQ(reports[0].ints[2], flip.triangle[0]);
      EXPECT_EQ(reports[0].ints[3], flip.triangle[1]);
      EXPECT_EQ(reports[0].ints[4], flip.triangle[2]);
      // A second call checks the pair again: no new mark, count or report.
      ASSERT_EQ(variant.run(k, flip.triangle.data(), &p, c, &done), 0);
      EXPECT_EQ(k.mesh.intersectingEdgeCount, edges + 1);
      EXPECT_EQ(k.mesh.intersectingTriangleCount, triangles + 1);
      EXPECT_EQ(Reports(*flip.run, 5623).size(), 1u);
      ExpectValid(*flip.run, "pierced");
    }
  }
}

TEST(TriangleEnforcementTest, PushEdgeOffTriangleMovesOnlyFreeEndsNearThePlane) {
  // Surface ends (the pierced flip) and ends far from the plane (the plain flip: 0.5
  // against 0.001 of a side of 6 sqrt 2) stay where they are.
  for (const bool pierced : {true, false}) {
    SCOPED_TRACE(pierced);
    test::FlipFixture flip = test::BuildThreeTwoFlip(pierced);
    Kernel& k = flip.run->kernel();
    RecoveryParams p = FirstIterationParams(k, 1);
    Insertion::Context c(k);
    const std::vector<double> before(k.mesh.coordinates, k.mesh.coordinates + 3L * k.mesh.vertexCount);
    int moved = 1;
    ASSERT_EQ(Insertion::PushEdgeOffTriangle(k, flip.edge[0], flip.edge[1], flip.triangle[0], flip.triangle[1],
                                             flip.triangle[2], &p, c, &moved),
              0);
    EXPECT_EQ(moved, 0);
    EXPECT_EQ(std::vector<double>(k.mesh.coordinates, k.mesh.coordinates + 3L * k.mesh.vertexCount), before);
  }

  // A free end 0.005 above the plane (within 0.001 L, L = 6 sqrt 2) is pushed up, away from
  // it; the other end, 0.5 below, stays. The target lies L^2 off the plane and the move's
  // smallest trial is 0.001 of the way: the coarse resolution keeps the triangle at about 68
  // kernel units, so that a step of 0.001 L^2 (about 4.6) fits in the ball.
  test::RecoveryInput in;
  in.name = "near plane";
  in.resolution = 0.1;
  const int t0 = in.AddVertex(0, 0, 0), t1 = in.AddVertex(6, 0, 0), t2 = in.AddVertex(0, 6, 0);
  const int a = in.AddVertex(2, 2, 0.005, kernel::kKindVolume), b = in.AddVertex(2, 2, -0.5, kernel::kKindVolume);
  in.AddTriangle(t0, t1, t2);
  std::unique_ptr<RecoveryRun> run = test::SetUpRecovery(in);
  Kernel& k = run->kernel();
  const std::array<int, 3> tri = {t0, t1, t2};
  RecoveryParams p = FirstIterationParams(k, 1);
  Insertion::Context c(k);
  const double da = SignedDistance(k, a, tri), db = SignedDistance(k, b, tri);
  ASSERT_GT(da, 0.0);
  int moved = 0;
  ASSERT_EQ(Insertion::PushEdgeOffTriangle(k, a, b, t0, t1, t2, &p, c, &moved), 0);
  EXPECT_EQ(moved, 1);
  EXPECT_GT(SignedDistance(k, a, tri), da);
  EXPECT_EQ(SignedDistance(k, b, tri), db);
  ExpectValid(*run, "near plane");
}

// The cube's triangles come with its edges; the plate keeps 70 triangles missing once its
// edges are enforced, and either variant recovers all of them. The light variant moves no
// vertex (it keeps the crossing weights of a whole run), with or without vertex swaps.
TEST(TriangleEnforcementTest, TheInputTrianglesAreAllRecoveredBySwapsAlone) {
  struct Case {
    const char* name;
    test::RecoveryInput input;
    const Variant* variant;
    double vertexSwaps;  // the vertex optimisation probability
  };
  const Case cases[] = {{"cube", test::ReadCgalInput("cube.off", 1e-6), &kVariants[0], 0.0},
                        {"plate", test::PlateInput(), &kVariants[0], 0.0},
                        {"plate with vertex swaps", test::PlateInput(), &kVariants[0], 0.5},
                        {"plate", test::PlateInput(), &kVariants[1], 0.0}};
  for (const Case& one : cases) {
    SCOPED_TRACE(std::string(one.name) + " " + one.variant->name);
    std::unique_ptr<RecoveryRun> run = test::SetUpRecovery(one.input);
    Kernel& k = run->kernel();
    const int vertices = k.mesh.vertexCount;
    Insertion::Context c(k);
    RecoveryParams p = FirstIterationParams(k, test::FindMissingEntities(k).Count());
    p.vertexOptimisationProbability = one.vertexSwaps;
    for (int pass = 0; pass < 3 && !test::FindMissingEntities(k).edges.empty(); ++pass) {
      for (const int e : test::FindMissingEntities(k).edges) {
        const int ab[2] = {k.mesh.edgeVertices[2 * (e - 1)], k.mesh.edgeVertices[2 * (e - 1) + 1]};
        int done = 0;
        ASSERT_EQ(Insertion::EnforceEdge(k, ab, &p, c, &done), 0);
      }
    }
    ASSERT_TRUE(test::FindMissingEntities(k).edges.empty());
    const std::vector<double> points(k.mesh.coordinates, k.mesh.coordinates + 3L * k.mesh.vertexCount);
    for (int round = 0; round < 3 && !test::FindMissingEntities(k).triangles.empty(); ++round) {
      for (const int t : test::FindMissingEntities(k).triangles) {
        const int* tv = k.mesh.triangleVertices + 3L * (t - 1);
        const int tri[3] = {tv[0], tv[1], tv[2]};
        int done = 0;
        ASSERT_EQ(one.variant->run(k, tri, &p, c, &done), 0);
        EXPECT_EQ(done, IsFace(k, {tri[0], tri[1], tri[2]}) ? 1 : 0);
      }
      ExpectValid(*run, "round " + std::to_string(round));
    }
    EXPECT_EQ(k.mesh.vertexCount, vertices);
    if (one.variant == &kVariants[0]) {
      EXPECT_TRUE(std::equal(points.begin(), points.end(), k.mesh.coordinates)) << "a vertex moved";
    }
    test::InvariantReport report;
    test::CheckInputFaces(k, report);
    test::CheckVolumes(k, run->boxVolume, report);
    test::CheckNoOrphans(k, report);
    test::CheckRegions(k, test::ExpectedRegions(*run), report);
    EXPECT_TRUE(report.ok()) << report.Text();
  }
}

// The light variant keeps the face test, the sides, their holders and their shells through
// the iterations that swapped nothing. With vertex swap rounds, which do swap now and then,
// the same calls on the same input make the same mesh with the same draws whether it keeps
// them or looks them up again on every iteration.
TEST(TriangleEnforcementTest, TheLightVariantKeepsOnlyWhatNoSwapChanged) {
  const test::RecoveryInput input = test::PlateInput();
  for (const double probability : {0.3, 0.7}) {
    SCOPED_TRACE(probability);
    struct Outcome {
      std::vector<int> done, tetras;
      std::uint32_t draws = 0;
      int swaps = 0;
    };
    const auto enforce = [&](bool reuse) {
      Insertion::SetTriangleEnforcementReuseForTesting(reuse);
      Outcome out;
      std::unique_ptr<RecoveryRun> run = test::SetUpRecovery(input);
      Kernel& k = run->kernel();
      Insertion::Context c(k);
      RecoveryParams p = FirstIterationParams(k, test::FindMissingEntities(k).Count());
      p.vertexOptimisationProbability = probability;
      for (int pass = 0; pass < 3 && !test::FindMissingEntities(k).edges.empty(); ++pass) {
        for (const int e : test::FindMissingEntities(k).edges) {
          const int ab[2] = {k.mesh.edgeVertices[2 * (e - 1)], k.mesh.edgeVertices[2 * (e - 1) + 1]};
          int done = 0;
          EXPECT_EQ(Insertion::EnforceEdge(k, ab, &p, c, &done), 0);
        }
      }
      const int before = k.mesh.counters.shellSwapDone;
      for (int round = 0; round < 3; ++round) {
        for (const int t : test::FindMissingEntities(k).triangles) {
          const int* tv = k.mesh.triangleVertices + 3L * (t - 1);
          const int tri[3] = {tv[0], tv[1], tv[2]};
          int done = 0;
          EXPECT_EQ(Insertion::EnforceTriangle(k, tri, &p, c, &done), 0);
          EXPECT_EQ(done, IsFace(k, {tri[0], tri[1], tri[2]}) ? 1 : 0);
          out.done.push_back(done);
        }
      }
      out.swaps = k.mesh.counters.shellSwapDone - before;
      for (int t = 1; t <= k.mesh.tetraCount; ++t) {
        if (kernel::IsTetraDeleted(k.mesh, t)) continue;
        out.tetras.insert(out.tetras.end(), k.mesh.tetraVertices + 4L * (t - 1), k.mesh.tetraVertices + 4L * t);
      }
      out.draws = k.mesh.options.rngState;
      ExpectValid(*run, "after the rounds");
      Insertion::SetTriangleEnforcementReuseForTesting(true);
      return out;
    };
    const Outcome kept = enforce(true);
    const Outcome fresh = enforce(false);
    EXPECT_GT(kept.swaps, 0);
    EXPECT_EQ(kept.done, fresh.done);
    EXPECT_EQ(kept.tetras, fresh.tetras);
    EXPECT_EQ(kept.draws, fresh.draws);
  }
  // The whole recovery of fandisk, whose missing triangles the light variant tries again
  // and again over many iterations of the driver.
  const test::RecoveryInput fandisk = test::ReadCgalInput("fandisk.off", 1e-6);
  std::vector<int> tetras[2];
  std::uint32_t draws[2] = {0, 0};
  for (const bool reuse : {true, false}) {
    Insertion::SetTriangleEnforcementReuseForTesting(reuse);
    std::unique_ptr<RecoveryRun> run = test::SetUpRecovery(fandisk);
    Kernel& k = run->kernel();
    Insertion::Context c(k);
    bool recovered = false;
    EXPECT_EQ(Insertion::RecoverSurface(k, c, &recovered), 0);
    EXPECT_TRUE(recovered);
    for (int t = 1; t <= k.mesh.tetraCount; ++t) {
      if (kernel::IsTetraDeleted(k.mesh, t)) continue;
      tetras[reuse].insert(tetras[reuse].end(), k.mesh.tetraVertices + 4L * (t - 1), k.mesh.tetraVertices + 4L * t);
    }
    draws[reuse] = k.mesh.options.rngState;
  }
  Insertion::SetTriangleEnforcementReuseForTesting(true);
  EXPECT_EQ(tetras[0], tetras[1]);
  EXPECT_EQ(draws[0], draws[1]);
}

}  // namespace
}  // namespace kyt::surface
