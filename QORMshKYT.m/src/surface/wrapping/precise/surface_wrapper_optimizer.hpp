#pragma once
// The precise wrap of one mode run: the surface wrapper context built on the wrap
// context's kernel, its optimizer run, and the best state found copied back.
//
// The optimizer (SurfaceWrapperCore::Optimize, a stochastic local search) sweeps over the
// active wrapped-surface vertices in three steps. Each iteration visits the vertices that
// the previous moves touched: region flips around the vertex, the vertex-ball move and
// the sharp-edge split (vertex_ball_moves.hpp), with the moves a step allows. Greedy
// sweeps (t = 0) alternate with perturbed ones (t != 0 lets one class flip even when the
// objective rises); the best state is kept in `saved`, and a step restarts from it when
// it stagnates. Every draw comes from the kernel's generator, so a run repeats exactly
// from the same random state. Optimize returns 0 or the first non-zero code of a kernel
// operator or move (the context then keeps its saved state); std::bad_alloc;
// KernelException "No default for version" without a kernel version (newer engine).
#include <array>

#include "surface/wrapping/precise/precise_wrap_seam.hpp"
#include "surface/wrapping/surface_wrapper_context.hpp"

namespace kyt::kernel {

// The settings of one optimizer step.
struct PreciseWrapStep {
  int budget;    // N: iterations at most
  int patience;  // P: iterations without improvement
  int scheduleStart, scheduleEnd;  // S0, Smax of the perturbation schedule
  double flipProbability;
  double vertexBallProbability;
  double splitProbability;
  double restartProbability;
};

// The three steps for an optimization effort: budgets 50000, floor(effort x 200000) + 1
// and floor(effort x 100000) + 1 (kept within the int range), patiences 16666 and a tenth
// of the budget.
std::array<PreciseWrapStep, 3> PreciseWrapSteps(double effort);

namespace NewWrap {
class WrapContext;

// With an optimization effort above 0: the optimizer on a context built from `wrap`, the
// wrap context's class arrays grown to the kernel (a non-zero code of the growth is
// returned, nothing copied), then every class 0 to the kernel's tetrahedron count taken
// from the saved state (1 for id 0 and past the context's count). An effort of 0 or less
// leaves the wrap context untouched. 0 or the growth's code; the optimizer's other codes
// end it early and its saved state is still the result. std::bad_alloc, also when the
// optimizer ran out of memory (its -5); KernelException without a kernel version.
int PerformPreciseWrap(WrapContext& wrap, const PreciseWrapSeam* seam = nullptr);
}  // namespace NewWrap

}  // namespace kyt::kernel
