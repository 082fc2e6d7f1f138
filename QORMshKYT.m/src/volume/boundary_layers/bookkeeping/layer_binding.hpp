#pragma once
// State 5 of the layer driver: every action bound to the layer points it extrudes (one
// per corner vertex and side of the surface), and every point to the actions that use
// it, in action-list order. Codes: 0, -1 (a null action, a vertex without layer vertex,
// a point missing where one is required), -5, or a kernel code passed on.
#include "foundation/containers/key_table.hpp"
#include "foundation/kernel/kernel_fwd.hpp"
#include "volume/boundary_layers/records/layer_context.hpp"

namespace kyt::volume {

// The side of the oriented triangle in a layer vertex's triangle sides (up to cyclic
// rotation only); 0 when none.
int FindSideOfTriangle(const kernel::KeyTable3Map* triangleSides, const int* triangle);
// The point of the side holding the oriented triangle at lv (null when none). -1 for a
// null layer vertex, else 0.
int FindPointForTriangle(kernel::Kernel& k, const LayerVertex* lv, const int* triangle, LayerPoint** out);
// Appends the action to the point's list (growing to 1.1 x capacity + 10). 0, -1 for a
// null point, -5.
int AppendPointAction(LayerPoint* point, LayerAction* action);
// The prism's three points from its oriented triangle at each vertex (a missing point
// leaves its slot empty). -1 for a vertex without layer vertex.
int BindPrismPoints(kernel::Kernel& k, LayerAction* prism, LayerContext* ctx);
int BindActionPoints(kernel::Kernel& k, LayerContext* ctx);

}  // namespace kyt::volume
