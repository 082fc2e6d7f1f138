#pragma once
// The recovery of a layer's complexes in the tetrahedral mesh (state 9 of the layer
// driver): the quadrangles become pairs of surface triangles and the prisms and
// hexahedra groups of tetrahedra, by the complex insertion engines on the current
// layer's priority and the previous one's; and, with imprinting, the optimisation of the
// faces that carry imprinted quadrangles (state 10).
#include <vector>

#include "foundation/kernel/kernel_fwd.hpp"
#include "volume/boundary_layers/records/layer_context.hpp"

namespace kyt::volume {

// A pass stops repeating once it inserts less than this percentage of what it tried.
inline constexpr double kRepeatProgress = 5.0;

// One pass of an engine as InsertLayerComplexes ran it: 'S' the surface pass, 'V' the
// volume engine.
struct LayerPass {
  char engine;
  int priority;
  int strategy;
  double progress;
};

// The surface passes S(L, 0), S(L, 1) while they progress, then S(L - 1, 2) and S(L, 2)
// together while either progresses; the tetrahedra stamped again; V(L, 0) and the
// volume engine's strategy 1 on L - 1; then for p = L and L - 1, V(p, 2) while it
// progresses and V(p, 3) with V(p, 1) while either does. L is the context's layer (0
// without a context); no pass runs on a priority below 1, and every pass works on the
// inside-stamped tetrahedra. Returns 0: the engines report failures by their exceptions
// (std::bad_alloc, kernel::KernelException), which leave the call. `passes`, when given,
// receives every pass run.
int InsertLayerComplexes(kernel::Kernel& k, LayerContext* ctx, int insideStamp, int outsideStamp,
                         std::vector<LayerPass>* passes = nullptr);

// The density, sliver and short-edge, and quality passes of the surface-volume
// optimisation on the topological faces of the context's imprint_quad actions. 0, -1
// for a null action slot, -5 when memory runs out, or the first non-zero code of the
// passes; the optimisation context is freed on every exit.
int OptimizeImprintedFaces(kernel::Kernel& k, LayerContext* ctx);

}  // namespace kyt::volume
