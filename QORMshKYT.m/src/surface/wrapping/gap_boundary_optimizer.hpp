#pragma once
// The gap-boundary optimizer. The gap passes leave a ragged border between the gap
// triangles (OptimizedGap, Gap) and the others; the optimizer shortens the border, the
// summed length of the gap-boundary edges of its context, by a randomised search over
// edge and vertex moves on the working state, with a perturbation schedule, commits of
// every gain and restarts from the best state. Its draws come from the kernel generator
// in a fixed order, so the committed result is reproducible from the generator's state.
// A triangle leaving the gap becomes PotentiallyGap, one entering it OptimizedGap; a Gap
// triangle never leaves it. Then isolated PotentiallyGap patches are reset to NotGap.
#include <functional>

#include "foundation/kernel/kernel_fwd.hpp"
#include "surface/wrapping/model/gap_boundary_context.hpp"
#include "surface/wrapping/model/wrap_context.hpp"

namespace kyt::kernel::NewWrap {

// The optimizer's iterations and vertex moves as they happen, for the tests that follow
// its schedule; either function may be empty.
struct GapBoundaryObserver {
  std::function<void(int iteration, double perturbation)> iterationStart;
  std::function<void(int iteration, int vertex)> vertexMove;
};

// Whether a move from boundary length `oldLength` to `newLength` is taken: with the
// perturbation T = 0 exactly when it shortens; else also a lengthening, with probability
// (old / new)^2 (one draw of KernelMesh::RandomAccept).
bool AcceptLengthChange(GapBoundaryContext& context, double oldLength, double newLength, double perturbation);

// The moves across working-boundary edge e (moves applied: 0 or 1) and around vertex v
// (triangles flipped), with perturbation T and flip preference f (true: out of the gap).
// They need the kernel's edge-to-triangle lists; the vertex move also its vertex-to-edge
// lists and the triangle marks.
int GapBoundaryEdgeMove(GapBoundaryContext& context, int e, double perturbation, bool preferOut);
int GapBoundaryVertexMove(GapBoundaryContext& context, int v, double perturbation, bool preferOut);

// The whole search; the committed state of the context is its result. Builds the
// edge-to-triangle lists (freed at the end) and the vertex-to-edge lists (left built), a
// failure of either ending nothing. Always 0; KernelException "No default for version",
// "No default for debug" or "No default for debug deep" when those are unset.
int OptimizeGapBoundary(GapBoundaryContext& context, const GapBoundaryObserver* observer = nullptr);

// Every patch of PotentiallyGap triangles (whole-triangle classes of the wrap context)
// that touches, across edges between surface vertices, no live triangle of class
// OptimizedGap or Gap becomes NotGap. 0, or the edge-to-triangle list build's code (lists
// then freed); std::bad_alloc when the patch list or the triangle marks cannot be had.
int ResetIsolatedPotentialGaps(WrapContext& context);

}  // namespace kyt::kernel::NewWrap
