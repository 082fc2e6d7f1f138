// The plain recovery driver on the recovery harness's set-ups: its passes, caps and
// cut-offs, the state successions, the flagged triangles, the resilient second pass, the
// progress lines, the removal at a walk position, and the two small routines beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "foundation/diagnostics/log.hpp"
#include "foundation/diagnostics/recovery_messages.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/cavity/cavity_ops.hpp"
#include "kernel/operations/cavity/index_map.hpp"
#include "surface/insertion/context/insertion_context.hpp"
#include "surface/insertion/jobs/insertion_jobs.hpp"
#include "surface/insertion/context/recovery_params.hpp"
#include "surface/insertion/containers/entity_set.hpp"
#include "surface/insertion/driver/recovery_states.hpp"
#include "surface/insertion/driver/surface_recovery.hpp"
#include "support/cgal_meshes.hpp"
#include "support/mesh_validator.hpp"
#include "support/recovery_checker.hpp"
#include "support/recovery_fixtures.hpp"
#include "support/recovery_setup.hpp"

namespace kyt::test {
namespace {

using kernel::Kernel;
namespace Insertion = surface::Insertion;
using Insertion::RecoveryState;
namespace KernelMesh = kernel::KernelMesh;

// The texts of the run's messages, without their process prefix.
std::vector<std::string> Lines(const RecoveryRun& run) {
  std::vector<std::string> out;
  for (const std::string& d : run.messages.Descriptions()) {
    const std::size_t colon = d.rfind("pid - ", 0) == 0 ? d.find(" : ") : std::string::npos;
    out.push_back(colon == std::string::npos ? d : d.substr(colon + 3));
  }
  return out;
}

// The number in the first group of every line that matches `pattern`, in order.
std::vector<int> NumbersOfLines(const RecoveryRun& run, const std::regex& pattern) {
  std::vector<int> out;
  for (const std::string& line : Lines(run)) {
    std::smatch m;
    if (std::regex_match(line, m, pattern)) out.push_back(std::stoi(m[1]));
  }
  return out;
}

// The iterations of the parameter changes logged ("  Surface recovery parameters change : k").
std::vector<int> IterationsOf(const RecoveryRun& run) {
  static const std::regex change("  Surface recovery parameters change : (\\d+) .*");
  return NumbersOfLines(run, change);
}

// The state of every step line, in order.
std::vector<int> StatesOf(const RecoveryRun& run) {
  static const std::regex step("  Surface recovery \\(iteration \\d+, (\\d+), \\d+\\): .*");
  return NumbersOfLines(run, step);
}

std::vector<CapturedMessage> WithCode(const RecoveryRun& run, int code) {
  std::vector<CapturedMessage> out;
  for (const CapturedMessage& m : run.messages.Messages()) {
    if (m.code == code) out.push_back(m);
  }
  return out;
}

bool HasLine(const RecoveryRun& run, const std::string& text) {
  const std::vector<std::string> lines = Lines(run);
  return std::find(lines.begin(), lines.end(), text) != lines.end();
}

void SetCopies(Kernel& k, int resilient, int resolution, int effort) {
  Insertion::WriteKernelCopies(k, Insertion::KernelCopies{resilient, resolution, effort});
}

// One RecoverSurface call on the run's kernel with a fresh context.
int Recover(RecoveryRun& run, bool* recovered) {
  Insertion::Context context(run.kernel());
  return Insertion::RecoverSurface(run.kernel(), context, recovered);
}

// ---------------------------------------------------------------- the driver's table

TEST(SurfaceRecoveryDriver, NothingMissingIsRecoveredAtIterationZeroWithoutAMessage) {
  const std::unique_ptr<RecoveryRun> run = BuildLMesh();
  bool recovered = false;
  ASSERT_EQ(Recover(*run, &recovered), 0);
  EXPECT_TRUE(recovered);
  EXPECT_TRUE(HasLine(*run, "  Surface recovery complexity (high level iterations) : 0"));
  EXPECT_TRUE(HasLine(*run, "  Surface recovery : 0 steiner vertices remain"));
  EXPECT_TRUE(WithCode(*run, 5501).empty());
  EXPECT_TRUE(IterationsOf(*run).empty());
  EXPECT_TRUE(CheckRecoveredMesh(*run).ok());
}

// The intersection cut-off ends the first pass at the start of iteration 12 (efforts 0
// and 1) or 22 (2 to 4): the last parameter change is for iteration 11 or 21.
TEST(SurfaceRecoveryDriver, WithIntersectionsTheCutOffEndsTheFirstPass) {
  for (int effort = 0; effort <= 4; ++effort) {
    SCOPED_TRACE(effort);
    const std::unique_ptr<RecoveryRun> run = SetUpRecovery(ReadCgalInput("tetra_intersected_by_triangle.off", 1e-6));
    SetCopies(run->kernel(), 0, 0, effort);
    bool recovered = true;
    ASSERT_EQ(Recover(*run, &recovered), 0);
    EXPECT_FALSE(recovered);
    const std::vector<int> iterations = IterationsOf(*run);
    ASSERT_FALSE(iterations.empty());
    EXPECT_EQ(iterations.back(), effort <= 1 ? 11 : 21);
    EXPECT_GT(run->kernel().mesh.intersectingEdgeCount + run->kernel().mesh.intersectingTriangleCount, 0);
    ASSERT_EQ(WithCode(*run, 5501).size(), 1u);
  }
}

// Without intersections effort 0 stops at the cap: at most 12 iterations.
TEST(SurfaceRecoveryDriver, EffortZeroRunsAtMostTwelveIterationsWithoutIntersections) {
  const std::unique_ptr<RecoveryRun> run = SetUpRecovery(ReadCgalInput("schonhardt.off", 1e-6));
  SetCopies(run->kernel(), 0, 0, 0);
  bool recovered = false;
  ASSERT_EQ(Recover(*run, &recovered), 0);
  const std::vector<int> iterations = IterationsOf(*run);
  ASSERT_FALSE(iterations.empty());
  EXPECT_LE(iterations.back(), 12);
  EXPECT_EQ(run->kernel().mesh.intersectingEdgeCount, 0);
  EXPECT_EQ(Insertion::RecoveryCapsFor(0, false, false).cap, 11);
}

TEST(SurfaceRecoveryDriver, TheCapsFollowTheEffortThePassAndTheResolution) {
  struct Row {
    int effort;
    int first, secondOff, secondOn, cutOff;
  };
  for (const Row& r : {Row{0, 11, 3, 3, 11}, Row{1, 111, 3, 3, 11}, Row{2, 1111, 7, 21, 21},
                       Row{3, 2111, 21, 101, 21}, Row{4, 3111, 1111, 11111, 21}, Row{7, 1111, 7, 21, 21}}) {
    SCOPED_TRACE(r.effort);
    EXPECT_EQ(Insertion::RecoveryCapsFor(r.effort, false, false).cap, r.first);
    EXPECT_EQ(Insertion::RecoveryCapsFor(r.effort, true, false).cap, r.secondOff);
    EXPECT_EQ(Insertion::RecoveryCapsFor(r.effort, true, true).cap, r.secondOn);
    EXPECT_EQ(Insertion::RecoveryCapsFor(r.effort, false, true).intersectionCutOff, r.cutOff);
  }
}

// With EnforceNumericalResolution off the budget scales of states 4 to 7 are 0 through
// iteration 10: those passes make no try, although entities are missing.
TEST(SurfaceRecoveryDriver, StatesFourToSevenMakeNoTryInTheFirstTenIterations) {
  const std::unique_ptr<RecoveryRun> run = SetUpRecovery(PlateInput());
  Kernel& k = run->kernel();
  Insertion::Context c(k);
  surface::EntitySet::CollectMissing(c.missing);
  ASSERT_GT(Insertion::MissingEdgeCount(c), 0);
  ASSERT_GT(Insertion::MissingTriangleCount(c), 0);
  Insertion::PassState pass;
  for (int iteration = 1; iteration <= 10; ++iteration) {
    surface::MissingCounts n{Insertion::MissingEdgeCount(c) + Insertion::MissingTriangleCount(c),
                             Insertion::MissingEdgeCount(c), Insertion::MissingTriangleCount(c)};
    surface::Insertion::ChangeRecoveryParameters(k, pass.params, pass.settings, iteration, false, n);
    for (int state = 4; state <= 7; ++state) {
      SCOPED_TRACE(std::to_string(iteration) + " / " + std::to_string(state));
      ASSERT_EQ(Insertion::RunEntityPass(k, c, pass, static_cast<RecoveryState>(state)), 0);
      EXPECT_EQ(pass.tries, 0);
    }
  }
  // The first pass of state 2 does try.
  ASSERT_EQ(Insertion::RunEntityPass(k, c, pass, RecoveryState::kEnforceEdges), 0);
  EXPECT_GT(pass.tries, 0);
}

// A triangle with a side flagged intersecting is flagged once and counted once; the
// triangle passes skip it (the try counts), while its unflagged twin is recovered.
TEST(SurfaceRecoveryDriver, ATriangleWithAnIntersectingSideIsCountedOnceAndNeverTried) {
  for (const bool flagged : {false, true}) {
    SCOPED_TRACE(flagged ? "flagged" : "plain");
    const FlipFixture f = BuildThreeTwoFlip(false);
    Kernel& k = f.run->kernel();
    Insertion::Context c(k);
    surface::EntitySet::CollectMissing(c.missing);
    ASSERT_EQ(Insertion::MissingTriangleCount(c), 1);
    if (flagged) k.mesh.edgeFlags[1] |= kernel::kEdgeIntersecting;
    for (int round = 0; round < 3; ++round) Insertion::MarkUnrecoverableTriangles(k, c);
    EXPECT_EQ(k.mesh.intersectingTriangleCount, flagged ? 1 : 0);
    EXPECT_EQ((k.mesh.triangleFlags[0] & kernel::kTriangleIntersecting) != 0, flagged);
    Insertion::PassState pass;
    surface::Insertion::ChangeRecoveryParameters(k, pass.params, pass.settings, 1, false, {1, 0, 1});
    for (int round = 0; round < 3; ++round) {
      ASSERT_EQ(Insertion::RunEntityPass(k, c, pass, RecoveryState::kEnforceTriangles), 0);
    }
    EXPECT_EQ(Insertion::MissingTriangleCount(c), flagged ? 1 : 0);
    EXPECT_EQ(FindMissingEntities(k).triangles.size(), flagged ? 1u : 0u);
  }
}

// Only an edge missing, no triangle: state 3 has nothing to try and hands over to 4, so
// the call ends at the cut-off instead of looping between 2 and 3.
TEST(SurfaceRecoveryDriver, OnlyAnEdgeMissingStateThreeHandsOverToFour) {
  const XEdges x = BuildXEdges();
  SetCopies(x.run->kernel(), 0, 0, 2);
  bool recovered = true;
  ASSERT_EQ(Recover(*x.run, &recovered), 0);
  EXPECT_FALSE(recovered);
  const std::vector<int> states = StatesOf(*x.run);
  int threes = 0;
  for (std::size_t i = 0; i + 1 < states.size(); ++i) {
    if (states[i] != 3) continue;
    ++threes;
    EXPECT_EQ(states[i + 1], 4) << "step " << i + 1;
  }
  EXPECT_GT(threes, 0);
  // The crossing is reported once and ends the pass at the cut-off of effort 2.
  EXPECT_EQ(WithCode(*x.run, 5622).size(), 1u);
  EXPECT_EQ(IterationsOf(*x.run).back(), 21);
  const std::vector<CapturedMessage> missing = WithCode(*x.run, 5501);
  ASSERT_EQ(missing.size(), 1u);
  EXPECT_EQ(missing[0].severity, 2);
  EXPECT_EQ(missing[0].ints, std::vector<std::int32_t>{1});
}

// ResilientInsertion on: the "Detected" line, the second pass with its own caps, and
// message 5501 as a warning; the call still returns 0.
TEST(SurfaceRecoveryDriver, WithResilientInsertionASecondPassRunsAndWarns) {
  const XEdges x = BuildXEdges();
  SetCopies(x.run->kernel(), 1, 0, 0);
  bool recovered = true;
  ASSERT_EQ(Recover(*x.run, &recovered), 0);
  EXPECT_FALSE(recovered);
  EXPECT_TRUE(HasLine(*x.run, "Detected 2 edges and 0 faces involved in surface intersections"));
  const std::vector<std::string> lines = Lines(*x.run);
  const auto enforce = std::count(lines.begin(), lines.end(), "  Surface recovery : 2 edges and 0 faces to enforce");
  EXPECT_EQ(enforce, 2);
  // Effort 0: the second pass's iterations 1 to 4 (cap 3) after the first pass's 1 to 11.
  const std::vector<int> iterations = IterationsOf(*x.run);
  ASSERT_GE(iterations.size(), 2u);
  const auto restart = std::find(iterations.begin() + 1, iterations.end(), 1);
  ASSERT_NE(restart, iterations.end());
  EXPECT_EQ(*(restart - 1), 11);
  EXPECT_EQ(iterations.back(), 4);
  const std::vector<CapturedMessage> missing = WithCode(*x.run, 5501);
  ASSERT_EQ(missing.size(), 1u);
  EXPECT_EQ(missing[0].severity, 1);
  EXPECT_NE(missing[0].description.find("Some intersecting surface entities are missing"), std::string::npos);
  EXPECT_EQ(missing[0].ints, std::vector<std::int32_t>{1});
}

// A list of 2500 missing edges going down: "Remaining missing edges : " at 2000 and 1000.
// The entries are present mesh edges, listed several times, so that every try succeeds.
TEST(SurfaceRecoveryDriver, ALongMissingEdgeListLogsItsRemainderEveryThousand) {
  const std::unique_ptr<RecoveryRun> run = SetUpRecovery(ReadCgalInput("sphere.off", 1e-6));
  Kernel& k = run->kernel();
  k.params.verbose.Set(2);
  ASSERT_TRUE(FindMissingEntities(k).edges.empty());
  Insertion::Context c(k);
  for (int i = 0; i < 2500; ++i) surface::EntitySet::AddMissingEdge(c.missing, 1 + i % k.mesh.edgeCount);
  bool recovered = false;
  ASSERT_EQ(Insertion::RecoverSurface(k, c, &recovered), 0);
  EXPECT_TRUE(HasLine(*run, "Remaining missing edges : 2000"));
  EXPECT_TRUE(HasLine(*run, "Remaining missing edges : 1000"));
  EXPECT_FALSE(HasLine(*run, "Remaining missing edges : 1999"));
}

// ---------------------------------------------------------------- fakes the oracle rejects

// A fake recovery that puts a Steiner vertex at the midpoint of a side of every missing
// triangle and of every missing edge and then claims that none remains: the triangles get
// a vertex on their side (INV-F) and the claim is false (INV-S).
TEST(SurfaceRecoveryFakes, TheMidpointFakeFailsTheFaceAndSteinerChecks) {
  const std::unique_ptr<RecoveryRun> run = SetUpRecovery(ReadCgalInput("cube.off", 1e-6));
  Kernel& k = run->kernel();
  const MissingEntities before = FindMissingEntities(k);
  ASSERT_FALSE(before.triangles.empty());
  std::vector<std::array<int, 2>> sides;
  for (const int t : before.triangles) {
    const int* tv = k.mesh.triangleVertices + 3 * (t - 1);
    sides.push_back({tv[0], tv[1]});
  }
  for (const int e : before.edges) sides.push_back({k.mesh.edgeVertices[2 * (e - 1)], k.mesh.edgeVertices[2 * (e - 1) + 1]});
  kernel::IndexMap map(k, 100);
  int inserted = 0;
  for (const auto& [a, b] : sides) {
    const int s = KernelMesh::AppendVertex(k, kernel::kKindFreePoint);
    ASSERT_GT(s, 0);
    for (int c = 0; c < 3; ++c) {
      k.mesh.coordinates[3 * (s - 1) + c] = 0.5 * (run->Point(a)[c] + run->Point(b)[c]);
    }
    kernel::IndexMap::Clear(map);
    map.vertex = s;
    map.startTetra = k.mesh.vertexTetra[a - 1];
    int ok = 0;
    ASSERT_EQ(KernelMesh::BuildCavityDefault(k, map, &surface::kRecoveryParamsTemplate.cavityOptions, &ok), 0);
    if (ok == 0) {
      KernelMesh::RetireVertex(k, s);
      continue;
    }
    int starred = 0;
    ASSERT_EQ(KernelMesh::StarCavity(k, map, &starred), 0);
    inserted += starred;
  }
  ASSERT_GT(inserted, 0);
  kernel::Log(k, 1, "  Surface recovery : 0 steiner vertices remain");
  InvariantReport faces, steiner;
  CheckInputFaces(k, faces);
  CheckSteinerVertices(k, run->messages, steiner);
  EXPECT_GT(faces.Count("INV-F"), 0);
  EXPECT_GT(steiner.Count("INV-S"), 0);
}

// A fake of swaps only (the edge and triangle enforcements, five iterations) that reports
// what it leaves: Schonhardt's polyhedron cannot be had without Steiner vertices, so it
// sends 5501, and the oracle finds the same entities missing. (The enforcements' vertex
// swap rounds recover the plate by swaps alone.)
TEST(SurfaceRecoveryFakes, TheSwapOnlyFakeSends5501OnSchonhardt) {
  for (const RecoveryInput& in : {ReadCgalInput("schonhardt.off", 1e-6)}) {
    SCOPED_TRACE(in.name);
    const std::unique_ptr<RecoveryRun> run = SetUpRecovery(in);
    Kernel& k = run->kernel();
    Insertion::Context c(k);
    Insertion::PassState pass;
    surface::EntitySet::CollectMissing(c.missing);
    for (int iteration = 1; iteration <= 5; ++iteration) {
      const int edges = Insertion::MissingEdgeCount(c), triangles = Insertion::MissingTriangleCount(c);
      Insertion::ChangeRecoveryParameters(k, pass.params, pass.settings, iteration, false,
                                          {edges + triangles, edges, triangles});
      ASSERT_EQ(Insertion::RunEntityPass(k, c, pass, RecoveryState::kEnforceEdges), 0);
      ASSERT_EQ(Insertion::RunEntityPass(k, c, pass, RecoveryState::kEnforceTriangles), 0);
    }
    surface::EntitySet::CollectMissing(c.missing);
    const int missing = Insertion::MissingEdgeCount(c) + Insertion::MissingTriangleCount(c);
    if (missing > 0) {
      surface::RaiseMessageWithPid(k, 5501, kernel::Severity::Error, "Missing intersecting surface entities", missing);
    }
    const std::vector<CapturedMessage> five = WithCode(*run, 5501);
    ASSERT_EQ(five.size(), 1u);
    EXPECT_EQ(five[0].ints, std::vector<std::int32_t>{FindMissingEntities(k).Count()});
    EXPECT_EQ(CheckRecoveredMesh(*run).Count("INV-F") + CheckRecoveredMesh(*run).Count("INV-E"), missing);
    EXPECT_EQ(kernel::KernelMesh::CountVerticesOfKind(k, kernel::kKindFreePoint), 0);
  }
}

// ---------------------------------------------------------------- the routines beside it

TEST(SurfaceRecoveryDriver, RemoveAtClearsOnePositionAndKeepsTheIndexOfALaterDuplicate) {
  const std::unique_ptr<RecoveryRun> run = SetUpRecovery(ReadCgalInput("cube.off", 1e-6));
  surface::EntitySet s(run->kernel());
  for (const int id : {5, 7, 5, 9}) surface::EntitySet::AddMissingEdge(s, id);
  EXPECT_EQ(surface::EntitySet::FindEdge(s, 5), 3);  // builds the index: the later 5
  surface::EntitySet::RemoveEdgeAt(s, 1);            // the earlier 5
  EXPECT_EQ(s.edges.removed, 1);
  EXPECT_EQ(surface::EntitySet::FindEdge(s, 5), 3);
  surface::EntitySet::RemoveEdgeAt(s, 1);  // cleared already
  surface::EntitySet::RemoveEdgeAt(s, 0);
  surface::EntitySet::RemoveEdgeAt(s, 5);
  EXPECT_EQ(s.edges.removed, 1);
  surface::EntitySet::RemoveEdgeAt(s, 3);
  EXPECT_EQ(surface::EntitySet::FindEdge(s, 5), 0);
  EXPECT_EQ(surface::EntitySet::FindEdge(s, 9), 4);
  surface::EntitySet::RemoveTriangleAt(s, 1);  // an empty list
  EXPECT_EQ(s.triangles.removed, 0);
}

TEST(SurfaceRecoveryDriver, TheMissingAreaRatioWeighsTheListedTriangles) {
  const std::unique_ptr<RecoveryRun> run = SetUpRecovery(ReadCgalInput("cube.off", 1e-6));
  Kernel& k = run->kernel();
  Insertion::Context c(k);
  EXPECT_DOUBLE_EQ(Insertion::MissingSurfaceAreaRatio(k, c), 0.0);
  // The twelve triangles of the cube have equal areas.
  for (const int t : {1, 2, 3}) surface::EntitySet::AddMissingTriangle(c.missing, t);
  EXPECT_DOUBLE_EQ(Insertion::MissingSurfaceAreaRatio(k, c), 0.25);
  // A removed slot counts in neither.
  k.mesh.triangleFlags[11] |= kernel::kTriangleDeleted;
  EXPECT_DOUBLE_EQ(Insertion::MissingSurfaceAreaRatio(k, c), 3.0 / 11.0);
  for (int t = 0; t < 12; ++t) k.mesh.triangleFlags[t] |= kernel::kTriangleDeleted;
  EXPECT_DOUBLE_EQ(Insertion::MissingSurfaceAreaRatio(k, c), 1.0);
}

// With EnforceNumericalResolution on, states 6 and 7 hand over to their resolution twins:
// the prism, which no tetrahedralisation of its six vertices recovers, comes out whole.
TEST(SurfaceRecoveryDriver, WithEnforceNumericalResolutionSchonhardtIsRecovered) {
  const std::unique_ptr<RecoveryRun> run = SetUpRecovery(ReadCgalInput("schonhardt.off", 1e-6));
  Kernel& k = run->kernel();
  SetCopies(k, 0, 1, 2);
  bool recovered = false;
  ASSERT_EQ(Recover(*run, &recovered), 0);
  EXPECT_TRUE(recovered);
  EXPECT_TRUE(WithCode(*run, 5501).empty());
  const InvariantReport report = CheckRecoveredMesh(*run);
  EXPECT_TRUE(report.ok()) << report.Text();
  EXPECT_MESH_VALID(k);
}

}  // namespace
}  // namespace kyt::test
