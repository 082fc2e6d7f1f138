#pragma once
// The removal of the internal points of a tetrahedral mesh, for a caller that asked for
// a mesh without them: every vertex but the box corners and the surface vertices (and
// those of a tetrahedron in an infinite domain) is collapsed into a neighbour where it
// can be, helped by edge swaps, ball optimisation and random moves. The kernel's random
// generator decides the tries, so the same mesh and generator state remove the same
// vertices.
#include "foundation/connectivity/work_lists.hpp"
#include "foundation/kernel/kernel_fwd.hpp"
#include "kernel/operations/shells/shell_swapper.hpp"
#include "volume/cleaning/cleaning_schedule.hpp"

namespace kyt::volume {

// The state of one removal: the ball of the vertex being removed, the balls of the swap
// search, a shell swapper and the candidate and vertex lists. Throws std::bad_alloc.
class CleaningWork {
 public:
  explicit CleaningWork(kernel::Kernel& k);
  ~CleaningWork();
  CleaningWork(const CleaningWork&) = delete;
  CleaningWork& operator=(const CleaningWork&) = delete;

  // Up to maxAttempts - 1 attempts at collapsing v, each after swaps, an optimisation or
  // a move of its ball has changed it; true when v was removed (retired).
  bool TryRemoveVertex(int v, const CleaningRound& row);
  // Swaps around the ball just built for the vertex being removed; true when any edge
  // was swapped.
  bool SwapAroundBall(const CleaningRound& row);
  // One swap of an edge of w's ball; true when one was swapped.
  bool SwapOneEdge(int w, const CleaningRound& row);

  kernel::Kernel& kernel;
  kernel::KernelWorkLists ball{};
  kernel::KernelWorkLists swapBall{};
  kernel::ShellSwapper shells;
  kernel::IntList* candidates = nullptr;
  kernel::IntList* vertices = nullptr;

 private:
  bool BuildBallOf(kernel::KernelWorkLists& lists, int v, const kernel::BallOperatorCriteria* criteria);
};

// The factor of a random move: a normal draw of mean 0.75 and deviation 0.25 from the
// kernel's generator, kept in [1e-6, 0.999999].
double DrawMoveFactor(kernel::Kernel& k);

// Effort 0 returns at once. Otherwise logs "Removing internal points ...", then "Volume
// Cleaning : c / l vertices to remove" (candidates over vertices with a tetrahedron),
// runs the rounds of the effort and logs the candidates left, "r vertices remain".
// Needs the neighbours, the vertex -> tetrahedron links, the tetrahedron and vertex
// marks and an installed measure set.
void RemoveInternalPoints(CleaningWork& work, int effort);

// The step's preparation: the vertex grid freed, the byte stamps cleared, the default
// measures, the vertex marks (-5: std::bad_alloc, other failures KernelException "A KYT
// Legacy kernel error occurred").
void PrepareCleaning(kernel::Kernel& k);
// The step's work on the kernel's own effort (`options.internalPointsRemovalEffort`).
void CleanInternalPoints(kernel::Kernel& k);

}  // namespace kyt::volume
