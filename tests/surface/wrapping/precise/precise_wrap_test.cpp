// The precise wrap end to end on boxes of the wrap fixture classified by the voxel
// classification, and the optimizer's step schedule on wrap grids: budgets and patiences,
// the forced first third of step 1, empty sweeps, reproducibility, and what an allocation
// failure inside the wrap leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/containers/allocator.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "support/mesh_validator.hpp"
#include "support/message_capture.hpp"
#include "surface/wrapping/precise/precise_wrap_fixtures.hpp"
#include "surface/wrapping/precise/precise_wrap_seam.hpp"
#include "surface/wrapping/precise/surface_wrapper_optimizer.hpp"

namespace kyt::test {
namespace {

using kernel::PreciseWrapSeam;
using kernel::SurfaceWrapperCore;
using kernel::SurfaceWrapperEngine;
using kernel::NewWrap::PerformPreciseWrap;
namespace WrapTetraClass = kernel::WrapTetraClass;

// What the seam saw of one run.
struct Trace {
  struct Step {
    int budget = 0, patience = 0, iterations = 0, visitedIterations = 0;
    double objective = 0.0;
  };
  std::array<Step, 3> steps{};
  std::vector<std::array<double, 3>> sweeps;  // i, t, visited of step 1
  double finalObjective = -1.0;
  int code = 1;
  PreciseWrapSeam seam;

  Trace() {
    seam.stepStarted = [this](int step, int budget, int patience, double objective) {
      steps[static_cast<std::size_t>(step - 1)] = {budget, patience, 0, 0, objective};
    };
    seam.iterationSwept = [this](int step, int i, double t, int visited) {
      Step& s = steps[static_cast<std::size_t>(step - 1)];
      ++s.iterations;
      s.visitedIterations += visited > 0 ? 1 : 0;
      if (step == 1) sweeps.push_back({static_cast<double>(i), t, static_cast<double>(visited)});
    };
    seam.optimized = [this](const SurfaceWrapperCore& context, int result) {
      finalObjective = context.objective;
      code = result;
    };
  }
};

TEST(WrapPreciseWrap, StepSchedule) {
  const auto steps = kernel::PreciseWrapSteps(1.0);
  const int budgets[3] = {50000, 200001, 100001}, patiences[3] = {16666, 20000, 10000};
  for (int s = 0; s < 3; ++s) {
    EXPECT_EQ(steps[static_cast<std::size_t>(s)].budget, budgets[s]) << s;
    EXPECT_EQ(steps[static_cast<std::size_t>(s)].patience, patiences[s]) << s;
  }
  // Small and huge efforts keep budgets of at least one iteration within the int range.
  EXPECT_EQ(kernel::PreciseWrapSteps(0.0)[1].budget, 1);
  EXPECT_EQ(kernel::PreciseWrapSteps(1e30)[2].budget, INT_MAX - 1);
}

TEST(WrapPreciseWrap, EffortZeroLeavesTheWrapContextAlone) {
  WrapModel model = VoxelBoxModel(8, 1, 0.25, 0.0);
  const std::vector<int> before = ClassesOf(*model.context);
  const int vertices = model.kernel->mesh.vertexCount, tetras = model.kernel->mesh.tetraCount;
  Trace trace;
  EXPECT_EQ(PerformPreciseWrap(*model.context, &trace.seam), 0);
  EXPECT_EQ(ClassesOf(*model.context), before);
  EXPECT_EQ(trace.steps[0].budget, 0) << "the optimizer ran";
  EXPECT_EQ(model.kernel->mesh.vertexCount, vertices);
  EXPECT_EQ(model.kernel->mesh.tetraCount, tetras);
}

// The closed box lies on lattice faces, so the voxel classes follow its triangles and no
// wrapped-surface face is free of them: the vertex list is empty.
TEST(WrapPreciseWrap, EmptySurfaceListStopsEachStepAtItsPatience) {
  WrapModel model = VoxelBoxModel(6, 0, 0.25, 1.0);
  const std::vector<int> before = ClassesOf(*model.context);
  Trace trace;
  ASSERT_EQ(PerformPreciseWrap(*model.context, &trace.seam), 0);
  const int budgets[3] = {50000, 200001, 100001}, patiences[3] = {16666, 20000, 10000};
  for (int s = 0; s < 3; ++s) {
    SCOPED_TRACE("step " + std::to_string(s + 1));
    const Trace::Step& step = trace.steps[static_cast<std::size_t>(s)];
    EXPECT_EQ(step.budget, budgets[s]);
    EXPECT_EQ(step.patience, patiences[s]);
    EXPECT_EQ(step.visitedIterations, 0);
    EXPECT_EQ(step.iterations, patiences[s] + 1);
  }
  EXPECT_EQ(trace.code, 0);
  EXPECT_EQ(trace.finalObjective, trace.steps[0].objective);
  const std::vector<int> after = ClassesOf(*model.context);
  EXPECT_EQ(std::vector<int>(after.begin() + 1, after.end()), std::vector<int>(before.begin() + 1, before.end()));
  EXPECT_EQ(after[0], WrapTetraClass::Unclassified);
}

// The optimizer's lines go out at verbosity 2 only: on the empty list every sweep logs,
// and the objective every 10000 iterations of each step.
TEST(WrapPreciseWrap, LogLinesAtVerbosityTwo) {
  for (const bool maximal : {false, true}) {
    SCOPED_TRACE(maximal ? "maximal" : "unset");
    WrapModel model = VoxelBoxModel(6, 0, 0.25, 1.0);
    MessageCapture capture;
    capture.Attach(*model.kernel);
    if (maximal) model.kernel->params.verbose.Set(kernel::kVerboseMaximal);
    Trace trace;
    ASSERT_EQ(PerformPreciseWrap(*model.context, &trace.seam), 0);
    int objectives = 0, sweeps = 0;
    std::vector<std::string> texts = capture.Texts();
    for (const std::string& text : texts) {
      objectives += text.rfind(" Surface wrapper objective : ", 0) == 0 ? 1 : 0;
      sweeps += text.rfind(" Surface wrapper performed ", 0) == 0 ? 1 : 0;
    }
    if (!maximal) {
      EXPECT_EQ(objectives + sweeps, 0);
      continue;
    }
    EXPECT_EQ(objectives, 2 + 3 + 2);
    EXPECT_EQ(sweeps, trace.steps[0].iterations + trace.steps[1].iterations + trace.steps[2].iterations);
    std::ostringstream first, sweep;
    first << " Surface wrapper objective : " << trace.steps[0].objective << " - 0 (step 1 / 3 iteration 0 / 50000 - 0)";
    sweep << " Surface wrapper performed 0 + 0 + 0 operations to optimize wrapped surface : 0 / "
          << trace.steps[0].objective << " - 0 (step 1 / 3 iteration 0 / 50000)";
    EXPECT_NE(std::find(texts.begin(), texts.end(), first.str()), texts.end()) << first.str();
    EXPECT_NE(std::find(texts.begin(), texts.end(), sweep.str()), texts.end()) << sweep.str();
  }
}

// A box whose top has a hole: the voxel classification closes it with a staircase of
// lattice faces that carry no triangle, which the optimizer works on.
TEST(WrapPreciseWrap, StaircaseWrapImprovesAndRepeats) {
  std::vector<int> first;
  std::vector<double> firstPoints;
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    WrapModel model = VoxelBoxModel(5, 1, 0.25, 0.01);
    kernel::Kernel& k = *model.kernel;
    k.mesh.options.rngState = 12345;
    k.mesh.options.wrapSmoothSurface = 1;
    Trace trace;
    ASSERT_EQ(PerformPreciseWrap(*model.context, &trace.seam), 0);
    EXPECT_EQ(trace.code, 0);
    EXPECT_GT(trace.steps[0].visitedIterations, 0) << "nothing to optimize";
    EXPECT_LE(trace.finalObjective, trace.steps[0].objective);
    EXPECT_MESH_VALID(k);
    EXPECT_TRUE(VerticesWithoutTetra(k).empty());
    EXPECT_EQ(model.context->tetraClassCount, k.mesh.tetraCount);
    std::vector<double> points(k.mesh.coordinates, k.mesh.coordinates + 3 * k.mesh.vertexCount);
    if (run == 0) {
      first = ClassesOf(*model.context);
      firstPoints = points;
    } else {
      EXPECT_EQ(ClassesOf(*model.context), first);
      EXPECT_EQ(points, firstPoints);
    }
  }
}

// With version 6 the first third of step 1 runs with t = 1 in the idealization and
// internal modes; mode 0 runs greedy there.
TEST(WrapPreciseWrap, FirstThirdOfStepOneIsForcedOnlyInTheInternalModes) {
  for (const int mode : {0, 2}) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    MoveGrid grid(5);
    grid.SetByCentroid([](const double* c) {
      return c[0] > 1 && c[0] < 4 && c[1] > 1 && c[1] < 4 && c[2] > 1 && c[2] < 4 ? WrapTetraClass::Domain
                                                                                  : WrapTetraClass::NonDomain;
    });
    auto ctx = grid.Context(SurfaceWrapperEngine::Newer, mode, [](kernel::SurfaceWrapperSource& s) {
      s.optimizationEffort = 0.001;
    });
    Trace trace;
    ctx->seam = &trace.seam;
    ASSERT_EQ(ctx->Optimize(), 0);
    int visited = 0, forced = 0;
    for (const auto& sweep : trace.sweeps) {
      if (sweep[0] > 16666 || sweep[2] == 0) continue;
      ++visited;
      forced += sweep[1] == 1.0 ? 1 : 0;
    }
    ASSERT_GT(visited, 0);
    EXPECT_EQ(forced, mode == 2 ? visited : 0);
    EXPECT_MESH_VALID(*grid.k);
  }
}

// A kernel operator's code ends the optimizer: out of memory the wrap throws, any other
// code leaves the saved state as the result. The classes are definite, so nothing flips
// and the crease of the L of class 7 is left to the vertex-ball moves of step 2.
TEST(WrapPreciseWrap, OperatorCodesEndTheOptimizer) {
  for (const int failure : {-5, -1}) {
    SCOPED_TRACE("code " + std::to_string(failure));
    WrapModel model = HandWrapModel(
        4,
        [](const double* c) {
          return c[0] < 2 && c[2] < 2 ? WrapTetraClass::NonDomainDefinitely : WrapTetraClass::DomainDefinitely;
        },
        0.01);
    Trace trace;
    int calls = 0;
    trace.seam.replaceOperator = [&](kernel::BallOperator op, kernel::KernelWorkLists&, int& code, int& done) {
      if (op != kernel::BallOperator::Relocation) return false;
      ++calls;
      code = failure;
      done = 0;
      return true;
    };
    std::vector<int> saved;
    const auto report = trace.seam.optimized;
    trace.seam.optimized = [&](const SurfaceWrapperCore& context, int result) {
      report(context, result);
      saved.assign(context.saved.tetraClasses, context.saved.tetraClasses + context.tetraCount + 1);
    };
    if (failure == -5) {
      EXPECT_THROW(PerformPreciseWrap(*model.context, &trace.seam), std::bad_alloc);
    } else {
      EXPECT_EQ(PerformPreciseWrap(*model.context, &trace.seam), 0);
      const std::vector<int> after = ClassesOf(*model.context);
      ASSERT_EQ(after.size(), saved.size());
      EXPECT_EQ(std::vector<int>(after.begin() + 1, after.end()), std::vector<int>(saved.begin() + 1, saved.end()));
    }
    EXPECT_EQ(calls, 1) << "the optimizer went on after the failure";
    EXPECT_EQ(trace.code, failure);
    EXPECT_EQ(trace.steps[2].budget, 0) << "step 3 started";
    EXPECT_MESH_VALID(*model.kernel);
  }
}

// Every allocation of the wrap made to fail in turn: the wrap throws std::bad_alloc (it
// never reports success for a run cut short), and the mesh stays valid.
TEST(WrapPreciseWrap, AllocationFailureInsideTheWrapThrows) {
  int attempts = 0;
  {
    WrapModel model = VoxelBoxModel(5, 1, 0.25, 0.001);
    kernel::ScopedAllocFailure counting(INT_MAX);
    ASSERT_EQ(PerformPreciseWrap(*model.context), 0);
    attempts = kernel::AllocFailureInjector::Attempts();
  }
  ASSERT_GT(attempts, 0);
  for (int n = 1; n <= attempts; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    WrapModel model = VoxelBoxModel(5, 1, 0.25, 0.001);
    bool threw = false;
    int code = 0;
    {
      kernel::ScopedAllocFailure failure(n);
      try {
        code = PerformPreciseWrap(*model.context);
      } catch (const std::bad_alloc&) {
        threw = true;
      }
    }
    EXPECT_TRUE(threw) << "returned " << code;
    EXPECT_MESH_VALID(*model.kernel);
    EXPECT_TRUE(VerticesWithoutTetra(*model.kernel).empty());
  }
}

}  // namespace
}  // namespace kyt::test
