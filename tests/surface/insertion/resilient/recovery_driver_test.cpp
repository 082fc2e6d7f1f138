// The resilient recovery driver on the recovery harness: a mesh with nothing missing, the
// X-edges with ResilientInsertion off and on (the strategy switches and message 5501),
// the iteration caps of the efforts, the iteration line and the statistics block.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "foundation/errors/exceptions.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "support/recovery_checker.hpp"
#include "support/recovery_fixtures.hpp"
#include "support/recovery_setup.hpp"
#include "surface/insertion/containers/entity_set.hpp"
#include "surface/insertion/context/insertion_enr_context.hpp"
#include "surface/insertion/jobs/insertion_enr_jobs.hpp"
#include "surface/insertion/reports/surface_messages.hpp"
#include "surface/insertion/resilient/edge_recovery.hpp"
#include "surface/insertion/resilient/recovery_driver.hpp"

namespace kyt::surface {
namespace {

using kernel::Kernel;
using test::RecoveryRun;

// The texts of the run's messages, without their process prefix.
std::vector<std::string> Lines(const RecoveryRun& run) {
  std::vector<std::string> out;
  for (const std::string& d : run.messages.Descriptions()) {
    const std::size_t colon = d.rfind("pid - ", 0) == 0 ? d.find(" : ") : std::string::npos;
    out.push_back(colon == std::string::npos ? d : d.substr(colon + 3));
  }
  return out;
}

bool HasLine(const RecoveryRun& run, const std::string& text) {
  const std::vector<std::string> lines = Lines(run);
  return std::find(lines.begin(), lines.end(), text) != lines.end();
}

int CountStartingWith(const RecoveryRun& run, const std::string& prefix) {
  int n = 0;
  for (const std::string& line : Lines(run)) n += line.rfind(prefix, 0) == 0 ? 1 : 0;
  return n;
}

std::vector<test::CapturedMessage> WithCode(const RecoveryRun& run, int code) {
  std::vector<test::CapturedMessage> out;
  for (const test::CapturedMessage& m : run.messages.Messages()) {
    if (m.code == code) out.push_back(m);
  }
  return out;
}

TEST(ResilientRecoveryDriverTest, NothingMissingEndsBeforeTheFirstPassWithTheCollapse) {
  const std::unique_ptr<RecoveryRun> run = test::BuildLMesh();
  InsertionENR::Context c(run->kernel());
  c.strategy.iterationCap = 50;
  EXPECT_TRUE(InsertionENR::RecoverSurface(c));
  EXPECT_EQ(c.strategy.iteration, 0);
  EXPECT_EQ(CountStartingWith(*run, "  Surface recovery (iteration "), 1);
  EXPECT_TRUE(HasLine(*run, "  Surface recovery (iteration 0 0) : 0 missing edges and 0 missing faces"));
  EXPECT_EQ(CountStartingWith(*run, "  Surface recovery : Steiner Removed "), 1);
  EXPECT_TRUE(HasLine(*run, "  Surface recovery : 0 steiner vertices remain"));
  EXPECT_TRUE(WithCode(*run, kMissingEntitiesCode).empty());
  EXPECT_TRUE(test::CheckRecoveredMesh(*run).ok());
}

// The X-edges keep (C, D) missing: with ResilientInsertion off the strict iterations only
// flag it, the flags stay and 5501 is an error; with it on the iterations turn resilient
// at 4 (the marks cleared), where the crossing edges end as chains of pieces.
TEST(ResilientRecoveryDriverTest, TheStrategySwitchesAndTheEndFollowResilientInsertion) {
  for (const int resilient : {0, 1}) {
    SCOPED_TRACE(resilient);
    const test::XEdges x = test::BuildXEdges();
    Kernel& k = x.run->kernel();
    k.mesh.options.numericalResolution = x.run->input.resolution * x.run->scale;
    k.mesh.options.resilientInsertion = resilient;
    test::BuildRecoveryOwnerLists(k);
    InsertionENR::Context c(k);
    c.strategy.iterationCap = 8;
    const bool result = InsertionENR::RecoverSurface(c);
    EXPECT_EQ(result, resilient != 0);
    EXPECT_TRUE(HasLine(*x.run, "Backtrack is off for next iterations"));
    EXPECT_EQ(HasLine(*x.run, "Next iterations are resilients"), resilient != 0);
    // The wrappers come on at the end of iteration 8 when the run is still going then.
    const bool wrappers = resilient != 0 && c.strategy.iteration >= 8;
    EXPECT_EQ(HasLine(*x.run, "Polygon wrapper is on for next iterations"), wrappers);
    EXPECT_EQ(HasLine(*x.run, "Polyline wrapper is on for next iterations"), wrappers);
    EXPECT_EQ(c.strategy.polygonWrapper, wrappers ? 1 : 0);
    EXPECT_EQ(c.strategy.polylineWrapper, wrappers ? 1 : 0);
    EXPECT_EQ(c.strategy.backtrack, 0);
    const std::vector<test::CapturedMessage> missing = WithCode(*x.run, kMissingEntitiesCode);
    if (resilient == 0 || !test::FindMissingEntities(k).edges.empty()) {
      ASSERT_EQ(missing.size(), 1u);
      EXPECT_EQ(missing[0].severity, resilient != 0 ? 1 : 2);
      EXPECT_NE(missing[0].description.find(resilient != 0 ? kSomeEntitiesMissingText : kMissingEntitiesText),
                std::string::npos);
    }
    if (resilient != 0) {
      EXPECT_EQ(k.mesh.intersectingEdgeCount + k.mesh.intersectingTriangleCount, 0) << "the marks are cleared";
    }
    const test::InvariantReport report = test::CheckFilledAndConnected(*x.run);
    EXPECT_TRUE(report.ok()) << report.Text();
  }
}

// StopJob's body: a positive intersection counter left after the driver fails the step
// with "Intersecting elements remain"; without one it ends quietly.
TEST(ResilientRecoveryDriverTest, OnlyAnIntersectionCountedAfterTheDriverFailsTheStop) {
  for (const bool counted : {false, true}) {
    SCOPED_TRACE(counted);
    const std::unique_ptr<RecoveryRun> run = test::BuildLMesh();
    Kernel& k = run->kernel();
    InsertionENR::Context c(k);
    c.strategy.iterationCap = 8;
    ASSERT_TRUE(InsertionENR::RecoverSurface(c));
    if (counted) k.mesh.intersectingTriangleCount = 1;
    run->messages.Clear();
    if (counted) {
      EXPECT_THROW(InsertionENR::FinishKernel(k), SurfaceException);
    } else {
      EXPECT_NO_THROW(InsertionENR::FinishKernel(k));
    }
    EXPECT_EQ(HasLine(*run, kIntersectingElementsRemainText), counted);
  }
}

// The two ends of a pass other than success, on the plate (edges and triangles missing).
// A triangle pass over triangles that are all marked unrecoverable skips every entry: the
// shuffled walk goes round and the pass ends at its budget, max(111, 6 m + 1), with the
// mesh untouched. An edge pass in which every recovery fails (each walk starts without
// budget, so its only segment is forced) ends once the consecutive failures reach three
// times the m missing edges, well inside its budget.
TEST(ResilientRecoveryDriverTest, APassEndsAtItsBudgetWhenAllIsSkippedAndAfterThreeFailuresPerMissingEdge) {
  const std::unique_ptr<RecoveryRun> run = test::SetUpRecovery(test::PlateInput());
  Kernel& k = run->kernel();
  InsertionENR::Context c(k);
  c.strategy.iterationCap = 50;
  EntitySet::CollectMissing(c.missing);
  const int edges = c.missing.edges.count - c.missing.edges.removed;
  const int triangles = c.missing.triangles.count - c.missing.triangles.removed;
  ASSERT_GT(edges, 0);
  ASSERT_GT(triangles, 0);

  for (int p = 1; p <= c.missing.triangles.count; ++p) {
    const int t = c.missing.triangles.At(p);
    if (t > 0) TriangleFlags(k.mesh, t) |= kernel::kTriangleIntersecting;
  }
  const int tetrahedra = k.mesh.tetraCount;
  const InsertionENR::PassOutcome skipped = InsertionENR::RunRecoveryPass(c, false);
  EXPECT_EQ(skipped.tries, std::max(111, 6 * triangles + 1));
  EXPECT_EQ(skipped.successes, 0);
  EXPECT_EQ(skipped.failed, 0);
  EXPECT_DOUBLE_EQ(skipped.ratio, 1.0);
  EXPECT_EQ(c.missing.triangles.count - c.missing.triangles.removed, triangles);
  EXPECT_EQ(k.mesh.tetraCount, tetrahedra);

  InsertionENR::EdgeRecoveryProbe probe;
  probe.startBudget = 0;
  InsertionENR::SetEdgeRecoveryProbe(&probe);
  const InsertionENR::PassOutcome failing = InsertionENR::RunRecoveryPass(c, true);
  InsertionENR::SetEdgeRecoveryProbe(nullptr);
  EXPECT_EQ(failing.tries, 3 * edges);
  EXPECT_EQ(failing.failed, 3 * edges);
  EXPECT_EQ(failing.successes, 0);
  EXPECT_LT(failing.tries, failing.budget);
  EXPECT_DOUBLE_EQ(failing.ratio, -2.0);
  EXPECT_EQ(c.missing.edges.count - c.missing.edges.removed, edges);
}

TEST(ResilientRecoveryDriverTest, TheIterationCapFollowsTheEffort) {
  struct Row {
    int effort, cap;
  };
  for (const Row row : {Row{0, 8}, Row{1, 8}, Row{2, 50}, Row{3, 1111}, Row{4, 1111}}) {
    EXPECT_EQ(InsertionENR::IterationCapFor(row.effort), row.cap) << row.effort;
  }
}

TEST(ResilientRecoveryDriverTest, TheIterationLineShowsTheRatioOnlyInDebugModeAndWhenNotZero) {
  const std::unique_ptr<RecoveryRun> run = test::BuildLMesh();
  InsertionENR::Context c(run->kernel());
  c.strategy.iteration = 3;
  c.strategy.lastMode = 2;
  struct Row {
    int debug;
    double ratio;
    const char* tail;
  };
  for (const Row row : {Row{1, 0.5, ", recovery ratio 0.500000"}, Row{1, 0.0, ""}, Row{0, 0.5, ""}}) {
    run->messages.Clear();
    c.strategy.debug = row.debug;
    InsertionENR::LogIteration(c, row.ratio);
    EXPECT_TRUE(HasLine(*run, std::string("  Surface recovery (iteration 3 2) : 0 missing edges and 0 missing faces") +
                                  row.tail))
        << row.debug << " " << row.ratio;
  }
}

TEST(ResilientRecoveryDriverTest, TheStatisticsBlockPrintsItsLinesInOrderWithTheDeviations) {
  const std::unique_ptr<RecoveryRun> run = test::BuildLMesh();
  run->kernel().params.verbose.Set(kernel::kVerboseMaximal);
  InsertionENR::Statistics s(run->kernel());
  s.insertedTriangles = 2;
  s.recoveredTriangles = 1;
  s.planeDistance[0] = 1.0 + 3.0;
  s.planeDistance[1] = 1.0 + 9.0;
  s.maxPlaneDistance = 3.0;
  s.maxPlaneDistanceTriangle[0] = 4;
  s.maxPlaneDistanceTriangle[1] = 5;
  s.maxPlaneDistanceTriangle[2] = 6;
  s.lostOrientationTriangles = 7;
  run->messages.Clear();
  InsertionENR::LogStatistics(s);
  EXPECT_DOUBLE_EQ(s.planeDistance[2], 2.0);
  EXPECT_DOUBLE_EQ(s.planeDistance[3], 1.0);
  EXPECT_EQ(s.edgeLengthDiff[2], 0.0) << "no inserted edge";
  const std::vector<std::string> expected = {
      "---- Resilient Insertion Statistics : ----",
      "\tEdges Insertion : ",
      "\t\tFully recovered edges \\ inserted edges : 0 \\ 0",
      "\t\tGlobal max length diff to original edges : 0 (edge : 0 0)",
      "\t\tGlobal mean length diff to all original edges : 0 (sd : 0)",
      "\tTriangles Insertion : ",
      "\t\tFully recovered tri \\ inserted tri : 1 \\ 2",
      "\t\tGlobal max distance to original tri planes : 3 (tri : 4 5 6)",
      "\t\tGlobal mean distance to all original tri plane (Dist) : 2 (sd : 1)",
      "\t\tGlobal max diff area to original tri : 0 (tri : 0 0 0)",
      "\t\tGlobal mean diff area to all original tri (Area) : 0 (sd : 0)",
      "\tTrivia : ",
      "\t\tNbr of tri with lost orientations : 7",
      "\t\tNbr of polygons with non manifold init border : 0",
      "\t\tNbr of polygons with non manifold edges : 0",
  };
  EXPECT_EQ(Lines(*run), expected);
}

}  // namespace
}  // namespace kyt::surface
