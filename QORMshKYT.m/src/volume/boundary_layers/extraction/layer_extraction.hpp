#pragma once
// The extraction of a layer's elements (state 8 of the layer driver): every live action
// whose points were all inserted is judged by its shape and growth, and the ones that
// pass become complexes of the kernel mesh with the current layer as their priority: a
// prism (kind 2) or hexahedron (kind 3) volume complex, a quadrangle surface complex
// (kind 1); an edge imprint is satisfied once its side is a mesh edge. Every other live
// action is stopped, and a final pass takes back the complexes of the extracted actions
// that share a point with an action that failed.
#include "foundation/kernel/kernel_fwd.hpp"
#include "volume/boundary_layers/records/layer_context.hpp"

namespace kyt::volume {

// Gates of the extraction.
inline constexpr double kMandatoryGrowthLimit = 3.0;
inline constexpr double kGrowthLimit = 2.0;
inline constexpr double kStretchedEdgeRatio = 5.0;
inline constexpr double kMinElementQuality = 0.3;
inline constexpr double kQuadSideRatioLimit = 2.0;  // squared side over squared top/bottom
inline constexpr double kQuadGrowthLimit = 2.0;
inline constexpr double kQuadStretchedGrowthLimit = 1.5;
inline constexpr double kMinQuadQuality = 0.5;

// Every live, non-stopped action of the context in list order (null slots skipped):
// extracted (mark 2, with its complex id) or stopped (mark 4); then the undo pass over
// the live actions. 0; -5 when a complex cannot be created or the work objects cannot be
// made; else the first failing kernel code (shell search, ball, collapse). The inside
// stamp is not read: the balls of the edge imprints take every tetrahedron.
int ExtractLayerElements(kernel::Kernel& k, LayerContext* ctx, int insideStamp);

// The gates of one hexahedral action; marks it extracted with a kind-3 complex (priority
// the context's layer, 0 without a context) when they pass. 0 also when it is rejected (the
// caller stops an action that did not become extracted); -5 when the complex cannot be
// created; -1 for a null action or a missing point or half.
int ExtractHexaAction(kernel::Kernel& k, LayerAction* hexa, const LayerContext* ctx);

// For an action of kind 1, 2 or 4 that is not extracted: every live, non-stopped,
// extracted action of kind 1, 2 or 4 in the action lists of its points loses its complex
// and is stopped (it keeps its extracted mark, so that it does not undo its own
// neighbours before a later layer). Nothing for another kind or an extracted action. 0,
// -1 for a null action.
int UndoNeighbourExtractions(kernel::Kernel& k, LayerAction* action, const LayerContext* ctx);

}  // namespace kyt::volume
