#pragma once
// The check of the layer tops before any top vertex is inserted: at the first layer the
// actions that would grow out of the domain are stopped and the hexahedral actions whose
// element would fold are split into prism actions; at every layer the directions of bad
// prism and hexahedral actions are repaired when that improves the worst element around
// them; and the bad and inverted actions are counted for the log.
#include "foundation/kernel/kernel_fwd.hpp"
#include "volume/boundary_layers/records/layer_context.hpp"
#include "volume/boundary_layers/records/layer_records.hpp"

namespace kyt::volume {

// Above this prospective quality an action's directions are left as they are; below it
// an action counts as bad (inverted when negative).
inline constexpr double kGoodLayerQuality = 0.5;

// Repairs the directions of a prism action whose prospective quality is at most 0.5:
// the base normal for all three points when it raises the smallest quality around the
// action above what it was and above 0; for an inverted element, else, the first blend
// of one point's direction toward the normal that makes that quality positive. At layer
// 1 first: *outside 1 (and nothing else) when the tetrahedron on the growth side of the
// triangle lies in an infinite domain. -1 for a null action, else the first failing code.
int SmoothPrismAction(kernel::Kernel& k, LayerAction* prism, const LayerContext& ctx, int* outside);
// The same for a hexahedral action (the outside test on each half's triangle, the first
// half's deciding; the mean normal of the quadrangle; no blending). -1 also for missing
// halves.
int SmoothHexaAction(kernel::Kernel& k, LayerAction* hexa, const LayerContext& ctx, int* outside);

struct LayerTopCounts {
  int outside = 0;   // actions stopped as growing out of the domain
  int split = 0;     // folded hexahedral actions split into prisms
  int bad = 0;       // quality in [0, 0.5)
  int inverted = 0;  // quality below 0
  int total = 0;     // actions with a quality
};

// The three passes over the context's actions: direction repair (and the outside stop at
// layer 1), the split of folded hexahedral actions at layer 1 (both actions of the
// quadrangle stopped, their halves appended as prism actions and mapped under their
// triangles, the quadrangle's surface complex deleted), and the census. Counts start at
// 0. 0; -1 for a folded quadrangle without its action on both sides or a missing point;
// -5 when the lists cannot grow; else the first failing code.
int CheckLayerTops(kernel::Kernel& k, LayerContext& ctx, LayerTopCounts* counts);

}  // namespace kyt::volume
