#pragma once
// State 4 of the layer driver: the actions, the elements to grow in every layer. A prism
// per layered triangle and side, two hexahedra per quadrangle (a surface complex of two
// triangles, one per orientation), and with imprinting the imprints of the layer on the
// unlayered faces along concave ridges: an edge imprint where an unlayered ridge meets
// two layer borders, a quadrangle imprint on the unlayered triangle of a border edge.
// Each builder returns 0, -1 (no context, an empty layer-vertex slot) or -5; an action
// that cannot be appended is freed with its halves.
#include "foundation/kernel/kernel_fwd.hpp"
#include "volume/boundary_layers/records/layer_context.hpp"

namespace kyt::volume {

int BuildPrismActions(kernel::Kernel& k, LayerContext* ctx);
int BuildHexaActions(kernel::Kernel& k, LayerContext* ctx);
int BuildImprintEdgeActions(kernel::Kernel& k, LayerContext* ctx);
int BuildImprintQuadActions(kernel::Kernel& k, LayerContext* ctx);

// |(cB + nB) - (cA + nA)| / |cB - cA| for triangles A = (a0, a1, a2), B = (b0, b1, b2)
// with centroids c and unit normals n; the denominator is 1 when not positive. Below the
// ratio of the reversed triangles, the two faces close in on each other on the side
// their normals name: the ridge between them is concave there.
double CentroidOffsetRatio(const double* a0, const double* a1, const double* a2, const double* b0, const double* b1,
                           const double* b2);

}  // namespace kyt::volume
