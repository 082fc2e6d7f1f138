#pragma once
// The driver's own vertex steps of the plain recovery: a pair of Steiner vertices placed
// on either side of a missing triangle, the sweep that takes Steiner vertices (kind 5)
// out of the mesh again by collapses, and vertex swap rounds on the vertices of the
// entities still missing.
//
// Every routine takes the kernel first, clears its out value on entry (the count of
// OptimiseMissingEntityVertices excepted, which it adds to) and returns 0, -1 for a null
// required argument, -5 when storage cannot grow, or the first non-zero code of a kernel
// operation unchanged. The parameter block is read, never written. Work structures from
// the context: cavity map 1 for the pair's cavities, the ball lists for the removals'
// balls (SwapVertexEdge rebuilds them too, so every step rebuilds before use), the
// candidate list for the vertices of the missing entities.
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::surface {

struct RecoveryParams;

namespace Insertion {
struct Context;

// Two kind-5 vertices at the apex offset from the triangle's centroid, one on each side,
// lifted by a normal draw around 0.5 whose spread (and the placement jitter's) grows with
// steinerSpread; up to three placements per side. `inserted` counts the vertices a cavity
// took (0 to 2). A side that inserted nothing retires its vertex.
int InsertSteinerPair(kernel::Kernel& k, const int* tri, const RecoveryParams* params, Context& context,
                      int* inserted);

// Passes over the live kind-5 vertices that have tetrahedra, in id order, each handed to
// RemoveSteinerPoint with probability steinerVertexProbability; floor(x) passes for x
// above 1, else one; a pass without a removal ends the sweep; x < 0 does nothing.
int RemoveSteinerVertices(kernel::Kernel& k, const RecoveryParams* params, Context& context);

// Collapses v onto any admissible ball vertex, preparing the collapse by vertex-centred
// swaps and moves of v, at most 21 attempts. removed = 1 when v was collapsed (and
// retired).
int RemoveSteinerPoint(kernel::Kernel& k, int v, const RecoveryParams* params, Context& context, int* removed);

// Rounds of SwapVertexEdge over the vertices (with tetrahedra, each once) of the missing
// edges, then of the missing triangles, of the context's missing-entity set, each vertex
// processed with probability aroundMissingProbability; at most vertexOptimisationRounds
// rounds, a round without a swap ending them. Adds the successful swaps to `count`.
int OptimiseMissingEntityVertices(kernel::Kernel& k, const RecoveryParams* params, Context& context, int* count);
}  // namespace Insertion

}  // namespace kyt::surface
