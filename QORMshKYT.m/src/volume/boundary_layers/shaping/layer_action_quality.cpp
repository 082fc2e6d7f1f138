/*
 * Works out where the tops of a layer action would land and how good the element would be, without
 * changing mesh or points. LayerActionPositions gathers bottoms and targets, the prism and
 * hexahedron functions feed them to the shape measures, and MinQualityAroundAction takes the worst
 * result over the neighbouring actions. The targets follow the points' current directions and
 * heights, so a caller can alter a direction, ask again and compare. An element without a quality
 * is reported by a flag together with kOk, not as an error.
 */
#include "volume/boundary_layers/shaping/layer_action_quality.hpp"

#include <algorithm>

#include "foundation/errors/exceptions.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "volume/boundary_layers/bookkeeping/layer_predicates.hpp"
#include "volume/boundary_layers/measures/layer_element_measures.hpp"

namespace kyt::volume {

int LayerActionPositions(const kernel::Kernel& k, const LayerAction* action, int n, const double** bottom,
                         double (*target)[3], bool* hasTargets) {
  *hasTargets = false;
  if (action == nullptr) return kFailed;
  // All points are tested for null before a height is read, so a zero height on the first point
  // cannot hide a missing third one.
  for (int i = 0; i < n; ++i) {
    if (action->points[i] == nullptr) return kFailed;
  }
  for (int i = 0; i < n; ++i) {
    const LayerPoint* p = action->points[i];
    if (p->bottom < 1 || p->bottom > k.mesh.vertexCount) return kFailed;
    // One height of exactly zero is enough to end with kOk and no targets. The bottoms of later
    // points are then not range-checked, and neither output array has been written yet.
    if (p->height == 0.0) return kOk;
  }
  for (int i = 0; i < n; ++i) {
    const LayerPoint* p = action->points[i];
    bottom[i] = kernel::VertexPoint(k.mesh, p->bottom);
    // A zero direction leaves the target unwritten: the target is then the bottom.
    std::copy(bottom[i], bottom[i] + 3, target[i]);
    KYT_CHECK(LayerPointTarget(k, p, p->height, target[i]));
  }
  *hasTargets = true;
  return kOk;
}

int PrismLayerPositions(const kernel::Kernel& k, const LayerAction* prism, const double** bottom,
                        double (*target)[3], bool* hasTargets) {
  return LayerActionPositions(k, prism, 3, bottom, target, hasTargets);
}

int HexaLayerQuality(const kernel::Kernel& k, const LayerAction* hexa, double* quality, bool* hasQuality) {
  const double* b[4] = {};
  double t[4][3];
  KYT_CHECK(LayerActionPositions(k, hexa, 4, b, t, hasQuality));
  if (*hasQuality) {
    *quality = HexaShapeQuality(b[0], b[1], b[2], b[3], t[0], t[1], t[2], t[3], kLayerQualityWeights[0],
                                kLayerQualityWeights[1], kLayerQualityWeights[2]);
  }
  return kOk;
}

int LayerActionQuality(const kernel::Kernel& k, const LayerAction* action, const LayerContext& ctx, bool* mandatory,
                       double* quality, bool* hasQuality) {
  (void)ctx;
  *mandatory = false;
  *hasQuality = false;
  if (action == nullptr) return kFailed;
  const int n = ActionPointCount(action);
  // The marks are gathered before the kind is looked at, so *mandatory is also set for kinds that
  // get no quality.
  for (int i = 0; i < n; ++i) {
    if (action->points[i] == nullptr) return kFailed;
    if ((action->points[i]->marks & kPointMandatory) != 0) *mandatory = true;
  }
  if (action->kind == kExtrusionHexa) return HexaLayerQuality(k, action, quality, hasQuality);
  if (action->kind != kExtrusionPrism) return kOk;
  const double* b[3] = {};
  double t[3][3];
  KYT_CHECK(PrismLayerPositions(k, action, b, t, hasQuality));
  if (*hasQuality) {
    *quality = PrismShapeQuality(b[0], b[1], b[2], t[0], t[1], t[2], kLayerQualityWeights[0], kLayerQualityWeights[1],
                                 kLayerQualityWeights[2]);
  }
  return kOk;
}

int MinQualityAroundAction(const kernel::Kernel& k, const LayerAction* action, const LayerContext& ctx,
                           double* smallest, bool* found) {
  *found = false;
  if (action == nullptr) return kFailed;
  const int n = ActionPointCount(action);
  for (int i = 0; i < n; ++i) {
    const LayerPoint* p = action->points[i];
    // A null point is passed over here, while inside LayerActionQuality it gives kFailed.
    if (p == nullptr) continue;
    // An action that hangs on several of these points is measured once for each of them, which
    // leaves the minimum unchanged.
    for (int j = 0; j < p->actionCount; ++j) {
      const LayerAction* other = p->actions[j];
      if (other == nullptr || !IsActionLive(k, other) || (other->marks & (kActionStopped | kActionHalf)) != 0)
        continue;
      bool mandatory = false, has = false;
      double q = 0.0;
      KYT_CHECK(LayerActionQuality(k, other, ctx, &mandatory, &q, &has));
      if (!has) continue;
      *smallest = *found ? std::min(*smallest, q) : q;
      *found = true;
    }
  }
  return kOk;
}

}  // namespace kyt::volume
