#pragma once
// The evening-out of the growth directions inside each action before a layer's tops are
// checked, so that the elements do not twist: each point's direction is blended with
// those of the other points of its action, by the inverse of the element's edge ratio.
#include "foundation/kernel/kernel_fwd.hpp"
#include "volume/boundary_layers/records/layer_context.hpp"
#include "volume/boundary_layers/records/layer_records.hpp"

namespace kyt::volume {

// Blends the directions of a prism action's points (those on a vertex with ridge edges
// keep theirs), each in turn with the others' current directions, weight 1 / edge ratio
// of the prospective prism. Nothing for a zero height or a zero ratio. *changed tells.
int SmoothPrismDirections(const kernel::Kernel& k, LayerAction* prism, const LayerContext& ctx, bool* changed);
// Blends the two directions of a quadrangle imprint, weight 1 / edge ratio of the
// quadrangle between their bottoms and targets (ridge vertices included).
int SmoothImprintQuadDirections(const kernel::Kernel& k, LayerAction* imprint, const LayerContext& ctx, bool* changed);

// At layer 1 the quadrangle imprints' directions are first laid into the plane of their
// unlayered triangle (factor 1); then every live, non-stopped action is examined and its
// directions blended. 0; -1 for a null action at layer 1; else the first failing code.
int SmoothLayerDirections(const kernel::Kernel& k, LayerContext& ctx, int* examined, int* smoothed);

}  // namespace kyt::volume
