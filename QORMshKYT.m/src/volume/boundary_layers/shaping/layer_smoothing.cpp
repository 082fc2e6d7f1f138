/*
 * Evens out growth directions in place, action by action, in the order of the context's list. Each
 * smoother measures the element between the bottoms and the current targets, turns its edge ratio
 * into a weight and blends the points' directions with it. A point can belong to several actions,
 * so the changes made through one action are the input of the next and the result depends on the
 * list order. At layer 1 the projection of the imprints has to come before the blending.
 */
#include "volume/boundary_layers/shaping/layer_smoothing.hpp"

#include <algorithm>

#include "foundation/errors/exceptions.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/geometry/orientation.hpp"
#include "foundation/geometry/vector3.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "volume/boundary_layers/bookkeeping/layer_predicates.hpp"
#include "volume/boundary_layers/measures/layer_element_measures.hpp"
#include "volume/boundary_layers/shaping/layer_action_quality.hpp"

namespace kyt::volume {

namespace {

bool HasRidgeEdges(const LayerContext& ctx, int v) {
  const LayerVertex* lv = ctx.LayerVertexOf(v);
  return lv != nullptr && lv->ridgeEdges != nullptr && lv->ridgeEdges->count > 0;
}

// d = (1 - w) d + w e, normalised.
void Blend(double* d, const double* e, double w) {
  // With w = 0.25, d = (1, 0, 0) and e = (0, 1, 0) this gives (0.75, 0.25, 0) before the length is
  // restored.
  for (int c = 0; c < 3; ++c) d[c] = (1.0 - w) * d[c] + w * e[c];
  kernel::Vector3Normalize(d);
}

// At the first layer: each imprint's direction projected into the plane of its
// unlayered triangle.
int ProjectImprintDirections(const kernel::Kernel& k, LayerContext& ctx) {
  for (int i = 0; i < ctx.actionCount; ++i) {
    LayerAction* a = ctx.actions[i];
    if (a == nullptr) return kFailed;
    if (a->kind != kImprintQuad || !IsActionLive(k, a) || (a->marks & kActionStopped) != 0) continue;
    const int* t = a->unlayeredTriangle;
    double n[3];
    kernel::TriangleUnitNormal(kernel::VertexPoint(k.mesh, t[0]), kernel::VertexPoint(k.mesh, t[1]),
                               kernel::VertexPoint(k.mesh, t[2]), n);
    for (int j = 0; j < 2; ++j) {
      LayerPoint* p = a->points[j];
      if (p == nullptr) continue;
      // The projection starts from the initial direction, not the current one, so it does not
      // build on an earlier result; for a point of two imprints the later one decides. With n =
      // (0, 0, 1) and d0 = (0, 0.6, 0.8), s is 0.8 and the direction becomes (0, 1, 0).
      const double* d0 = p->initialDirection;
      const double s = kernel::Dot3(d0, n);
      for (int c = 0; c < 3; ++c) p->direction[c] = d0[c] - s * n[c];
      kernel::Vector3Normalize(p->direction);
      p->factor = 1.0;
    }
  }
  return kOk;
}

}  // namespace

int SmoothPrismDirections(const kernel::Kernel& k, LayerAction* prism, const LayerContext& ctx, bool* changed) {
  const double* b[3] = {};
  double t[3][3];
  bool has = false;
  // This also rejects a null prism or a null point, which is why the loops below use the points
  // unchecked.
  KYT_CHECK(PrismLayerPositions(k, prism, b, t, &has));
  if (!has) return kOk;
  const double r = PrismEdgeRatio(b[0], b[1], b[2], t[0], t[1], t[2]);
  if (r == 0.0) return kOk;
  const double w = 1.0 / r;
  for (int i = 0; i < 3; ++i) {
    LayerPoint* p = prism->points[i];
    // A point on a ridge keeps its direction, but that direction still pulls on the other points.
    if (HasRidgeEdges(ctx, p->base)) continue;
    for (int j = 0; j < 3; ++j) {
      // The blends are chained in place: point 1 already sees the new direction of point 0. With a
      // ratio of 2 the weight is 0.5, so of two other points the second one blended counts more.
      if (j != i) Blend(p->direction, prism->points[j]->direction, w);
    }
    *changed = true;
  }
  return kOk;
}

int SmoothImprintQuadDirections(const kernel::Kernel& k, LayerAction* imprint, const LayerContext& ctx,
                                bool* changed) {
  (void)ctx;
  if (imprint == nullptr) return kFailed;
  const double* b[2] = {};
  double t[2][3];
  for (int i = 0; i < 2; ++i) {
    const LayerPoint* p = imprint->points[i];
    if (p == nullptr) return kFailed;
    if (p->height == 0.0) return kOk;
    if (p->bottom < 1 || p->bottom > k.mesh.vertexCount) return kFailed;
    b[i] = kernel::VertexPoint(k.mesh, p->bottom);
    std::copy(b[i], b[i] + 3, t[i]);
    KYT_CHECK(LayerPointTarget(k, p, p->height, t[i]));
  }
  // The corners are passed in the order round the quadrangle: up one side, across the targets and
  // down the other.
  const double r = QuadEdgeRatio(b[0], t[0], t[1], b[1]);
  if (r == 0.0) return kOk;
  const double w = 1.0 / r;
  double* d1 = imprint->points[0]->direction;
  double* d2 = imprint->points[1]->direction;
  Blend(d1, d2, w);
  // d1 has already moved here, so the two points are not treated symmetrically.
  Blend(d2, d1, w);
  *changed = true;
  return kOk;
}

int SmoothLayerDirections(const kernel::Kernel& k, LayerContext& ctx, int* examined, int* smoothed) {
  *examined = 0;
  *smoothed = 0;
  if (ctx.layer == 1) KYT_CHECK(ProjectImprintDirections(k, ctx));
  for (int i = 0; i < ctx.actionCount; ++i) {
    LayerAction* a = ctx.actions[i];
    if (a == nullptr || !IsActionLive(k, a) || (a->marks & kActionStopped) != 0) continue;
    ++*examined;
    bool changed = false;
    switch (a->kind) {
      case kExtrusionPrism: KYT_CHECK(SmoothPrismDirections(k, a, ctx, &changed)); break;
      case kExtrusionHexa:
        // A missing half ends the walk with kFailed from the position check.
        KYT_CHECK(SmoothPrismDirections(k, a->halves[0], ctx, &changed));
        KYT_CHECK(SmoothPrismDirections(k, a->halves[1], ctx, &changed));
        break;
      case kImprintQuad: KYT_CHECK(SmoothImprintQuadDirections(k, a, ctx, &changed)); break;
      default: break;
    }
    if (changed) ++*smoothed;
  }
  return kOk;
}

}  // namespace kyt::volume
