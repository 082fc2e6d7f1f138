#pragma once
// The prospective shape of a layer action: the element between its points' bottom
// vertices and their targets at the current heights, judged before anything is built.
#include "foundation/kernel/kernel_fwd.hpp"
#include "volume/boundary_layers/records/layer_context.hpp"
#include "volume/boundary_layers/records/layer_records.hpp"

namespace kyt::volume {

// The shape weights of the prospective quality: no dihedral factor, corner angles and
// flatness at 0.5.
inline constexpr double kLayerQualityWeights[3] = {0.0, 0.5, 0.5};

// The bottom positions (into the mesh) and the target positions of the first n points of
// the action (3 for a prism, 4 for a hexahedral action). *hasTargets false when a point's
// height is exactly 0 (positions then not all written). -1 for a null action, a missing
// point or a bottom that is no vertex.
int LayerActionPositions(const kernel::Kernel& k, const LayerAction* action, int n, const double** bottom,
                         double (*target)[3], bool* hasTargets);
// The prism part of the above: three points.
int PrismLayerPositions(const kernel::Kernel& k, const LayerAction* prism, const double** bottom,
                        double (*target)[3], bool* hasTargets);

// The hexahedral action's HexaShapeQuality over its four bottom and target positions;
// *hasQuality false for a zero height. Codes as LayerActionPositions.
int HexaLayerQuality(const kernel::Kernel& k, const LayerAction* hexa, double* quality, bool* hasQuality);

// The prospective quality of a prism or hexahedral action (PrismShapeQuality or
// HexaShapeQuality with kLayerQualityWeights); no quality for another kind or a zero
// height. *mandatory tells whether one of its points carries the mandatory mark. -1 for
// a null action or a missing point, else 0.
int LayerActionQuality(const kernel::Kernel& k, const LayerAction* action, const LayerContext& ctx, bool* mandatory,
                       double* quality, bool* hasQuality);

// The smallest LayerActionQuality over the live, non-stopped, non-half actions of every
// point of the action; *found false when none has a quality. The first failing code.
int MinQualityAroundAction(const kernel::Kernel& k, const LayerAction* action, const LayerContext& ctx,
                           double* smallest, bool* found);

}  // namespace kyt::volume
