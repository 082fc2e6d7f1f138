#pragma once
// Where tests and benchmarks look into the precise wrap: what the optimizer reports per
// step and per iteration, the relocation fractions the vertex-ball move tries, and kernel
// operators of the vertex-ball move answered in their place. A context without a seam
// (the default) runs none of this.
#include <functional>

#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {

struct KernelWorkLists;
class SurfaceWrapperCore;

// The kernel operators of the vertex-ball move, in the order the move reaches them, and
// the edge split of the sharp-edge move (which is handed the context's work lists).
enum class BallOperator { Relocation, Smoothing, Swap, Split, Cavity, SharpEdgeSplit };

struct PreciseWrapSeam {
  // At the start of each step (1 to 3), after the objective of the saved state was computed.
  std::function<void(int step, int budget, int patience, double objective)> stepStarted;
  // After the sweep of iteration i: the direction t it ended with and how many vertices
  // it visited.
  std::function<void(int step, int i, double t, int visited)> iterationSwept;
  // Each relocation fraction the vertex-ball move evaluates.
  std::function<void(double lambda)> relocationTried;
  // Called in place of the operator: true skips the operator, `code` and `done` then
  // being taken as its result (for a relocation, the ball's failure list as it is left).
  std::function<bool(BallOperator op, KernelWorkLists& ball, int& code, int& done)> replaceOperator;
  // The context once the optimizer has returned, before its classes are copied out.
  std::function<void(const SurfaceWrapperCore& context, int code)> optimized;
};

}  // namespace kyt::kernel
