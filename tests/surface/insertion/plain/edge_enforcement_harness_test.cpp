// The missing edge enforcement on the recovery harness's inputs: the cube's missing
// edges all recovered without a new vertex, the crossing X-edges marked and reported
// once, the repairing walk leaving no orphan Steiner vertex, and an edge through a vertex
// ending at the step cap. The mesh stays valid (INV-V, INV-O) after every call.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "support/recovery_checker.hpp"
#include "support/recovery_fixtures.hpp"
#include "support/recovery_setup.hpp"
#include "surface/insertion/context/insertion_context.hpp"
#include "surface/insertion/context/recovery_params.hpp"
#include "surface/insertion/plain/edge_enforcement.hpp"

namespace kyt::surface {
namespace {

using kernel::Kernel;
using test::RecoveryRun;

// The parameters of the first change of the first pass.
RecoveryParams FirstIterationParams(Kernel& k, int missing) {
  // A copy of the template, so a test can change single fields afterwards without touching the
  // shared defaults.
  RecoveryParams p = kRecoveryParamsTemplate;
  RecoveryIterationSettings s;
  Insertion::ChangeRecoveryParameters(k, p, s, 1, false, {missing, missing, 0});
  return p;
}

void ExpectValid(const RecoveryRun& run, const std::string& where) {
  const test::InvariantReport report = test::CheckFilledAndConnected(run);
  EXPECT_TRUE(report.ok()) << where << "\n" << report.Text();
}

std::array<int, 2> EdgeVertices(const Kernel& k, int e) {
  // Edge ids start at 1 and each edge takes two entries, so edge 3 is read from entries 4 and 5.
  // The pair is returned by value and does not point into the mesh arrays while operators change
  // them.
  return {k.mesh.edgeVertices[2 * (e - 1)], k.mesh.edgeVertices[2 * (e - 1) + 1]};
}

TEST(EdgeEnforcementHarnessTest, TheCubeEdgesAreAllRecoveredBySwapsAlone) {
  std::unique_ptr<RecoveryRun> run = test::SetUpRecovery(test::ReadCgalInput("cube.off", 1e-6));
  Kernel& k = run->kernel();
  // Without a missing edge at the start the loops below would do nothing and the test would prove
  // nothing.
  ASSERT_GE(test::FindMissingEntities(k).edges.size(), 1u);
  const int vertices = k.mesh.vertexCount;
  RecoveryParams p = FirstIterationParams(k, static_cast<int>(test::FindMissingEntities(k).edges.size()));
  Insertion::Context c(k);
  // The list is taken anew for each pass, so an edge that a call left missing, or that a later
  // swap took out again, gets up to two more tries.
  for (int pass = 0; pass < 3 && !test::FindMissingEntities(k).edges.empty(); ++pass) {
    for (const int e : test::FindMissingEntities(k).edges) {
      const std::array<int, 2> ab = EdgeVertices(k, e);
      // The flag is not checked for a single call, because an edge may need another pass; only the
      // state after the loop decides.
      int done = 0;
      ASSERT_EQ(Insertion::EnforceEdge(k, ab.data(), &p, c, &done), 0);
      ExpectValid(*run, "edge " + std::to_string(e));
      EXPECT_EQ(k.mesh.vertexCount, vertices);
    }
  }
  EXPECT_TRUE(test::FindMissingEntities(k).edges.empty());
  // A cube with each of its six faces cut in two has 12 + 6 = 18 edges. All of them are looked up,
  // since a swap for one edge could have removed another that was there before.
  for (int e = 1; e <= 18; ++e) {
    const std::array<int, 2> ab = EdgeVertices(k, e);
    EXPECT_TRUE(test::IsMeshEdge(k, ab[0], ab[1])) << e;
  }
}

TEST(EdgeEnforcementHarnessTest, CrossingInputEdgesAreMarkedAndReportedOnce) {
  for (const int tolerance : {0, 1, 2}) {  // none, intersectionsTolerated, resilientRound
    SCOPED_TRACE(tolerance);
    // Built anew for each setting, because the call may set edge flags and raise the counter that
    // the next round compares.
    test::XEdges x = test::BuildXEdges();
    Kernel& k = x.run->kernel();
    RecoveryParams p = FirstIterationParams(k, 1);
    p.intersectionsTolerated = tolerance == 1;
    p.resilientRound = tolerance == 2;
    Insertion::Context c(k);
    // Messages from the set-up are dropped, so the count below covers the one call alone.
    x.run->messages.Clear();
    const int present = kernel::KernelMesh::FindEdgeOfSurfaceVertexArray(k, x.present.data());
    const int missing = kernel::KernelMesh::FindEdgeOfSurfaceVertexArray(k, x.missing.data());
    ASSERT_NE(present, 0);
    ASSERT_NE(missing, 0);
    const int counter = k.mesh.intersectingEdgeCount;
    // Started at 1, so that the 0 expected in the tolerant rounds has to be written by the call.
    int done = 1;
    ASSERT_EQ(Insertion::EnforceEdge(k, x.missing.data(), &p, c, &done), 0);
    std::vector<test::CapturedMessage> reports;
    for (const test::CapturedMessage& m : x.run->messages.Messages()) {
      if (m.code == 5622) reports.push_back(m);
    }
    // With either tolerance set, the crossing is neither reported nor marked: the edge just stays
    // missing and the call still returns 0.
    if (tolerance != 0) {
      EXPECT_EQ(done, 0);
      EXPECT_TRUE(reports.empty());
      EXPECT_EQ(k.mesh.intersectingEdgeCount, counter);
      EXPECT_EQ(k.mesh.edgeFlags[missing - 1] & kernel::kEdgeIntersecting, 0);
      continue;
    }
    EXPECT_NE(k.mesh.edgeFlags[present - 1] & kernel::kEdgeIntersecting, 0);
    EXPECT_NE(k.mesh.edgeFlags[missing - 1] & kernel::kEdgeIntersecting, 0);
    // Both edges were unmarked before, so the counter rises by two, one for each, although there
    // is a single message.
    EXPECT_EQ(k.mesh.intersectingEdgeCount, counter + 2);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].ints[0], x.missing[0]) << "the enforced edge first";
    EXPECT_EQ(reports[0].ints[1], x.missing[1]);
    ExpectValid(*x.run, "x-edges");
  }
}

TEST(EdgeEnforcementHarnessTest, TheRepairingWalkLeavesNoOrphanSteinerVertex) {
  struct Case {
    const char* name;
    test::RecoveryInput input;
  };
  const Case cases[] = {{"schonhardt", test::ReadCgalInput("schonhardt.off", 1e-6)}, {"plate", test::PlateInput()}};
  for (const Case& one : cases) {
    SCOPED_TRACE(one.name);
    std::unique_ptr<RecoveryRun> run = test::SetUpRecovery(one.input);
    Kernel& k = run->kernel();
    RecoveryParams p = FirstIterationParams(k, static_cast<int>(test::FindMissingEntities(k).edges.size()));
    p.apexSteinerProbability = 1.0;  // the Steiner phase runs whenever it is reached
    // Together with the probability above this makes added vertices likely to be tried, which the
    // check for leftovers below depends on.
    p.randomMoveRounds = 1.0;
    Insertion::Context c(k);
    for (int pass = 0; pass < 3; ++pass) {
      for (const int e : test::FindMissingEntities(k).edges) {
        const std::array<int, 2> ab = EdgeVertices(k, e);
        // The flag is left unchecked, as an edge may stay missing here; the test is about what the
        // call leaves behind, whether it succeeds or not.
        int done = 0;
        ASSERT_EQ(Insertion::EnforceEdgeRepairing(k, ab.data(), &p, c, &done), 0);
        for (int v = 1; v <= k.mesh.vertexCount; ++v) {
          // Ids of deleted vertices remain within the count and have to be skipped. Kind 5 is the
          // kind of the free points, the ones the walk may add; surface vertices are not looked
          // at.
          if (kernel::KernelMesh::IsVertexDeleted(k, v) || kernel::KernelMesh::VertexKind(k, v) != 5) continue;
          // A tetrahedron id of 0 means that the vertex belongs to no tetrahedron, so a vertex
          // that was created but never inserted, or lost its last tetrahedron, shows up here.
          EXPECT_NE(k.mesh.vertexTetra[v - 1], 0) << "Steiner vertex " << v << " after edge " << e;
        }
        ExpectValid(*run, std::string(one.name) + " edge " + std::to_string(e));
      }
    }
  }
}

TEST(EdgeEnforcementHarnessTest, AnEdgeThroughAVertexEndsAtTheStepCap) {
  std::unique_ptr<RecoveryRun> run = test::SetUpRecovery(test::TJunctionInput());
  Kernel& k = run->kernel();
  RecoveryParams p = FirstIterationParams(k, 1);
  Insertion::Context c(k);
  // Again started at 1, so the 0 below shows that the call wrote its result.
  int done = 1;
  // Failing to recover the edge is no error: the return code stays 0 and only the flag tells the
  // caller, with the mesh still valid afterwards.
  EXPECT_EQ(Insertion::EnforceEdge(k, test::kTJunctionEdge.data(), &p, c, &done), 0);
  EXPECT_EQ(done, 0);
  ExpectValid(*run, "t-junction");
}

}  // namespace
}  // namespace kyt::surface
