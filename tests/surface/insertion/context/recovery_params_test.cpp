// The recovery parameter block and its change per iteration: the deterministic schedule
// of both passes, the Steiner cycle, the random set and its frequency, the budgets and the
// level-1 line, each read back from the block and the iteration settings.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "foundation/kernel/kernel_random.hpp"
#include "foundation/kernel/process_ids.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "support/message_capture.hpp"
#include "surface/insertion/context/recovery_params.hpp"

namespace kyt::surface {
namespace {

using kernel::Kernel;

// Shared set-up for changing one parameter block on one kernel. The block p starts as a copy of
// the template and both p and s carry over from one change to the next within a test, so a test
// that needs a fresh start resets them itself. The capture is declared after the kernel it is
// attached to and is therefore destroyed before it.
class RecoveryParamsTest : public ::testing::Test {
 protected:
  RecoveryParamsTest() {
    k.params.debug.Set(false);
    k.params.debugDeep.Set(false);
    kernel::KernelMesh::PushProcessId(k, 1);
    capture.Attach(k);
  }
  // A generator state whose first fraction is at most (deterministic) or above (random) f.
  static std::uint32_t StateFor(double f, bool random) {
    // The search draws on a scratch kernel, so the tested kernel's generator is untouched. It
    // returns the state before the draw, which makes the caller's first fraction the one examined
    // here. The loop has no upper limit: f must leave some fraction on the wanted side.
    Kernel scratch;
    for (std::uint32_t s = 1;; ++s) {
      scratch.mesh.options.rngState = s;
      const double r = kernel::KernelMesh::RandomFraction(scratch);
      // Equality belongs to the deterministic side, as it must in the call under test.
      if (random ? f < r : r <= f) return s;
    }
  }
  // Forces the deterministic set: the relaxation factor is the threshold for the first fraction,
  // and the state is chosen to stay at or below it. The default counts are all, edges and
  // triangles, with 600 + 400 = 1000.
  void Change(int iteration, bool secondPass, MissingCounts counts = {1000, 600, 400}) {
    const double f = Insertion::RelaxationFactor(iteration, secondPass);
    k.mesh.options.rngState = StateFor(f, false);
    Insertion::ChangeRecoveryParameters(k, p, s, iteration, secondPass, counts);
  }
  Kernel k;
  test::MessageCapture capture;
  RecoveryParams p = kRecoveryParamsTemplate;
  RecoveryIterationSettings s;
};

TEST_F(RecoveryParamsTest, TemplateHoldsTheOperatorDefaults) {
  const RecoveryParams& t = kRecoveryParamsTemplate;
  // Records are numbered from 1, so the last index is included.
  for (int r = 1; r <= kRecoveryRecordCount; ++r) EXPECT_EQ(RecordTolerance(t, r), 0.01) << r;
  EXPECT_EQ(t.crossingCavityOptions.qualityFactor, 0.01);
  EXPECT_EQ(t.crossingCavityOptions.maxCavitySize, 0);
  EXPECT_EQ(t.crossingCavityOptions.unused10, 2147483647);
  EXPECT_EQ(t.crossingCavityOptions.maxAdditions, 2147483647);
  EXPECT_EQ(t.crossingCavityOptions.maxBoundaryFaces, 0);
  EXPECT_EQ(t.crossingCavityOptions.options, 0x303F8u);
  EXPECT_EQ(t.cavityOptions.maxCavitySize, 2147483647);
  EXPECT_EQ(t.wideOptions4.maxBoundaryFaces, 2147483647);
  EXPECT_EQ(t.wideOptions4.qualityFactor, 1.01);
  EXPECT_EQ(t.wideOptions4.options, 0x303FCu);
  EXPECT_EQ(t.wideOptions6.options, 0x30098u);
  EXPECT_EQ(t.shellOptions.qualityFactor, 0.01);
  EXPECT_EQ(t.shellOptions.minRing, 3);
  EXPECT_EQ(t.shellOptions.maxRing, 7);
  EXPECT_EQ(t.shellOptions.flags, 0x301Eu);
  EXPECT_EQ(t.vertexShellOptions.qualityTarget, 0.1);
  EXPECT_EQ(t.vertexShellOptions.maxRing, 6);
  EXPECT_EQ(t.narrowOptions11.flags, 0x3012u);
  EXPECT_EQ(t.collapseOptions.options, 0xC3Fu);
  EXPECT_EQ(t.collapseOptions.maxCavitySize, 0);
  EXPECT_EQ(t.steinerBallOptions.qualityFactor, 1.01);
  EXPECT_EQ(t.wideOptions15.options, 0xC3Cu);
  EXPECT_EQ(t.aroundMissingProbability, 1.0);
  EXPECT_EQ(t.steinerBallRounds, 1.0);
  EXPECT_EQ(t.optimizeAroundTriangleProbability, 0.5);
  EXPECT_EQ(t.segmentSwapProbability, 1.0);
  EXPECT_EQ(t.vertexOptimisationRounds, 21);
  EXPECT_EQ(t.ballEdgeTries, 1);
  EXPECT_EQ(t.resilientRound, 0);
}

TEST_F(RecoveryParamsTest, DeterministicScheduleOfBothPasses) {
  // One expected outcome: the iteration, the pass and the resolution switch are the inputs, the
  // remaining columns are read back after the change.
  struct Row {
    int k;
    bool second;
    bool resolution;
    double tol, tol2;
    int minA;
    double fA;
    int minB;
    double fB, threshold;
    int aAll, bAll, aE, bE, aT, bT;
    double moves;
    double edgeRecovery, triangleInsertion, edgeEnforcement, triangleEnforcement;
  };
  // A budget is count x factor + 1, raised to its minimum. At k = 101 the B budgets are 1000 x 3 +
  // 1 = 3001 for all, while edges give 1801 and triangles 1201, both lifted to 2200. The
  // resolution switch changes only fA and its budgets in the second pass, and only the edge
  // recovery and triangle insertion scales in the first.
  const Row rows[] = {
      {1, false, false, 0.01, 0.01, 111, 0.001, 111, 3.0, 0.3, 111, 3001, 111, 1801, 111, 1201, 0, 0, 0, 0, 0},
      {3, false, false, 0.001, 0.001, 111, 0.002, 200, 3.0, 0.2, 111, 3001, 111, 1801, 111, 1201, 0, 0, 0, 0, 0},
      {5, false, false, 0.001, 0.0001, 111, 0.002, 200, 3.0, 0.2, 111, 3001, 111, 1801, 111, 1201, 0, 0, 0, 0, 0},
      {7, false, false, 0.001, 0, 111, 0.002, 200, 3.0, 0.2, 111, 3001, 111, 1801, 111, 1201, 0, 0, 0, 0, 0},
      {11, false, false, 0.0001, 0, 111, 0.1, 500, 3.0, 0.1, 111, 3001, 111, 1801, 111, 1201, 0.0001, 0.1, 0.1,
       0, 0},
      {101, false, false, 0.0001, 0, 111, 1.0, 2200, 3.0, 0.1, 1001, 3001, 601, 2200, 401, 2200, 0.01, 0.001,
       0.0001, 0.01, 0.01},
      {201, false, false, 0.0001, 0, 111, 3.0, 2200, 7.0, 0.01, 3001, 7001, 1801, 4201, 1201, 2801, 0.1, 0.001,
       0.0001, 0.01, 0.01},
      {1001, false, false, 1e-8, 0, 111, 3.0, 2200, 7.0, 0.01, 3001, 7001, 1801, 4201, 1201, 2801, 1.0, 0.001,
       0.0001, 0.01, 0.01},
      {1, true, false, 1e-8, 0, 21, 0.25, 101, 1.0, 0.5, 251, 1001, 151, 601, 101, 401, 0, 1, 1, 0, 0},
      {1, true, true, 1e-8, 0, 21, 2.0, 101, 1.0, 0.5, 2001, 1001, 1201, 601, 801, 401, 0, 1, 1, 0, 0},
      {1, false, true, 0.01, 0.01, 111, 0.001, 111, 3.0, 0.3, 111, 3001, 111, 1801, 111, 1201, 0, 1, 1, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("k = " + std::to_string(row.k) + (row.second ? " second pass" : " first pass") +
                 (row.resolution ? ", resolution on" : ""));
    // The kernel is shared by the rows, so the switch is written for each of them, off as well as
    // on.
    k.mesh.options.enforceNumericalResolution = row.resolution ? 1 : 0;
    // Both are reset because changes accumulate: without this the cycle would not be 1 and the
    // Steiner spread would grow past 0.01 from the second row on.
    p = kRecoveryParamsTemplate;
    s = {};
    Change(row.k, row.second);
    EXPECT_EQ(s.cycle, 1) << "a deterministic change";
    for (int r = 1; r <= kRecoveryRecordCount; ++r) {
      EXPECT_EQ(RecordTolerance(p, r), row.tol) << "record " << r;
      // Records without a second tolerance must keep the template's value, whatever the row says.
      const double second = HasSecondTolerance(r) ? row.tol2 : RecordSecondTolerance(kRecoveryParamsTemplate, r);
      EXPECT_EQ(RecordSecondTolerance(p, r), second) << "record " << r;
    }
    // These quality factors stay at 1.01 while the tolerances follow the row.
    EXPECT_EQ(p.wideOptions4.qualityFactor, 1.01);
    EXPECT_EQ(p.vertexShellOptions.qualityFactor, 1.01);
    EXPECT_EQ(p.narrowOptions9.qualityFactor, 1.01);
    EXPECT_EQ(p.steinerBallOptions.qualityFactor, 1.01);
    EXPECT_EQ(s.minA, row.minA);
    EXPECT_EQ(s.fA, row.fA);
    EXPECT_EQ(s.minB, row.minB);
    EXPECT_EQ(s.fB, row.fB);
    EXPECT_EQ(s.successThreshold, row.threshold);
    EXPECT_EQ(s.budgetAllA, row.aAll);
    EXPECT_EQ(s.budgetAllB, row.bAll);
    EXPECT_EQ(s.budgetEdgesA, row.aE);
    EXPECT_EQ(s.budgetEdgesB, row.bE);
    EXPECT_EQ(s.budgetTrianglesA, row.aT);
    EXPECT_EQ(s.budgetTrianglesB, row.bT);
    EXPECT_EQ(p.randomMoveRounds, row.moves);
    EXPECT_EQ(p.edgeRecoveryBudgetScale, row.edgeRecovery);
    EXPECT_EQ(p.triangleInsertionBudgetScale, row.triangleInsertion);
    EXPECT_EQ(p.edgeEnforcementBudgetScale, row.edgeEnforcement);
    EXPECT_EQ(p.triangleEnforcementBudgetScale, row.triangleEnforcement);
    EXPECT_EQ(p.optimizeAroundTriangleProbability, 0.0);
    EXPECT_DOUBLE_EQ(p.steinerSpread, 0.01);
  }
}

// With few entities missing the factors still decide: 100 x 0.25 + 1 = 26 lies above the minimum
// of 21, and 100 x 1 + 1 = 101 just equals the other minimum.
TEST_F(RecoveryParamsTest, SecondPassBudgetsOfAHundredMissing) {
  Change(1, true, {100, 60, 40});
  EXPECT_EQ(s.budgetAllA, 26);
  EXPECT_EQ(s.budgetAllB, 101);
  EXPECT_EQ(s.successThreshold, 0.5);
}

TEST_F(RecoveryParamsTest, TenDeterministicChangesWalkTheSteinerCycle) {
  struct Steiner {
    double ballRounds, pair, apex, vertex;
  };
  // Keyed by cycle position and sorted in the order the loop reaches them; positions in between
  // are not compared.
  const std::vector<std::pair<int, Steiner>> expected = {
      {1, {0.0, 0.0, 0.5, 1.0}}, {6, {0.01, 1.0, 0.1, 0.1}}, {9, {0.01, 1.0, 0.0, 1.0}}, {10, {0.01, 1.0, 0.0, 3.0}}};
  std::size_t next = 0;
  // Eleven changes, one more than the cycle is long, so the last shows the wrap from 10 back to 1.
  for (int iteration = 1; iteration <= 11; ++iteration) {
    Change(iteration, false);
    const int c = iteration <= 10 ? iteration : 1;
    ASSERT_EQ(s.cycle, c);
    EXPECT_EQ(p.vertexOptimisationProbability, 0.07);
    EXPECT_EQ(p.aroundMissingProbability, 0.1);
    // The size check comes first: at the eleventh change the position is 1 again, but the expected
    // rows are used up.
    if (next < expected.size() && expected[next].first == c) {
      SCOPED_TRACE(c);
      const Steiner& e = expected[next++].second;
      EXPECT_EQ(p.steinerBallRounds, e.ballRounds);
      EXPECT_EQ(p.steinerPairProbability, e.pair);
      EXPECT_EQ(p.apexSteinerProbability, e.apex);
      EXPECT_EQ(p.crossingSteinerProbability, e.apex);
      EXPECT_EQ(p.steinerVertexProbability, e.vertex);
    }
  }
  EXPECT_EQ(next, expected.size());
  // Each change adds 0.01 and the wrap does not reset it, so eleven give 0.11 up to rounding.
  EXPECT_NEAR(p.steinerSpread, 0.11, 1e-12);
}

TEST_F(RecoveryParamsTest, RandomSetDrawsSevenValuesAndKeepsTheSchedule) {
  // A deterministic change first, so there are schedule values that the random set can be seen to
  // keep.
  Change(201, false);
  const RecoveryIterationSettings before = s;
  const double steinerBallRounds = p.steinerBallRounds;

  // 0.1 is the relaxation factor at iteration 600, so this state leads to the random set.
  const std::uint32_t state = StateFor(0.1, true);
  // A second kernel started from the same state repeats the draws by hand and yields the expected
  // values. The order of the calls below is part of what is tested.
  Kernel replay;
  replay.mesh.options.rngState = state;
  kernel::KernelMesh::RandomFraction(replay);  // the relaxation draw
  double r[7];
  for (double& x : r) x = kernel::KernelMesh::RandomFraction(replay);
  const double swap = kernel::KernelMesh::RandomFraction(replay);
  // The accept call runs only when the swap fraction exceeds 0.1, so the number of draws depends
  // on the state.
  const double expectedSwap = swap > 0.1 ? (kernel::KernelMesh::RandomAccept(replay, 0.4) ? 0.05 : 0.001) : 1.0;

  k.mesh.options.rngState = state;
  Insertion::ChangeRecoveryParameters(k, p, s, 600, false, {500, 300, 200});
  EXPECT_EQ(k.mesh.options.rngState, replay.mesh.options.rngState) << "the same draws, in the same order";
  EXPECT_EQ(p.steinerPairProbability, r[0]);
  EXPECT_EQ(p.apexSteinerProbability, r[1]);
  EXPECT_EQ(p.crossingSteinerProbability, r[2]);
  EXPECT_EQ(p.steinerVertexProbability, 5.0 * r[3]);
  for (int rec = 1; rec <= kRecoveryRecordCount; ++rec) {
    EXPECT_EQ(RecordTolerance(p, rec), 0.0001) << rec;
    if (HasSecondTolerance(rec)) {
      EXPECT_EQ(RecordSecondTolerance(p, rec), 0.01 * r[4]) << rec;
    }
  }
  EXPECT_EQ(p.vertexOptimisationProbability, 0.3 * r[5]);
  EXPECT_EQ(p.aroundMissingProbability, r[6]);
  EXPECT_EQ(p.segmentSwapProbability, expectedSwap);
  EXPECT_EQ(p.steinerBallRounds, steinerBallRounds);
  EXPECT_EQ(s.cycle, before.cycle);
  EXPECT_EQ(s.minA, before.minA);
  EXPECT_EQ(s.fA, before.fA);
  EXPECT_EQ(s.minB, before.minB);
  EXPECT_EQ(s.fB, before.fB);
  EXPECT_EQ(s.successThreshold, before.successThreshold);
  EXPECT_EQ(s.budgetAllA, 1501);  // 500 x 3 + 1, from the kept factors
  EXPECT_EQ(s.budgetAllB, 3501);
  // 200 x 7 + 1 = 1401 falls short of the kept minimum, which applies instead.
  EXPECT_EQ(s.budgetTrianglesB, 2200);
  // Iteration 201 left 0.1 here, so this value does follow the new iteration even when the random
  // set is taken.
  EXPECT_EQ(p.randomMoveRounds, 1.0);
}

TEST_F(RecoveryParamsTest, TheChangeLineShowsIterationAndFactor) {
  k.params.verbose.Set(kernel::kVerboseNormal);
  Change(1, false);
  Change(600, false);
  EXPECT_EQ(capture.TextsOf("1"), (std::vector<std::string>{"  Surface recovery parameters change : 1 (1)",
                                                            "  Surface recovery parameters change : 600 (0.1)"}));
  // Cleared so that the two lines counted below come from a single change.
  capture.Clear();
  k.params.verbose.Set(kernel::kVerboseMaximal);
  Change(2, false);
  const std::vector<std::string> lines = capture.TextsOf("1");
  ASSERT_EQ(lines.size(), 2u);
  // Only the start of the line is compared; the values after it are free.
  EXPECT_EQ(lines[1].rfind("  Surface recovery parameters : 111 111 ", 0), 0u) << lines[1];
}

TEST_F(RecoveryParamsTest, LateIterationsTakeTheRandomSetNineTimesInTen) {
  k.params.verbose.Set(kernel::kVerboseMinimal);
  std::mt19937 states(20261229);
  int random = 0;
  for (int i = 0; i < 10000; ++i) {
    // The mask keeps the low 31 bits of the 32-bit output.
    k.mesh.options.rngState = states() & 0x7fffffffu;
    // Zero marks "not advanced": a deterministic change turns it into 1, and without the reset
    // later rounds could not be told apart.
    s.cycle = 0;
    Insertion::ChangeRecoveryParameters(k, p, s, 600, false, {10, 5, 5});
    if (s.cycle == 0) ++random;  // only the deterministic set advances the cycle
  }
  // With a chance of 0.9 the standard deviation over 10000 rounds is 30, so 100 is a little over
  // three of them. The fixed seed makes the count the same on each run.
  EXPECT_NEAR(random, 9000, 100);
}

}  // namespace
}  // namespace kyt::surface
