/*
 * Tests and repairs the prospective layer elements by trial: directions are changed in place, the
 * worst quality around the action is measured again, and the old directions come back if nothing
 * was gained. CheckLayerTops drives this in three passes whose order matters, since folded
 * hexahedral actions are split only after repair has had its chance, and the census then sees the
 * final directions and the new prisms. The stopped mark links the passes, because an action that
 * carries it is no longer treated.
 */
#include "volume/boundary_layers/shaping/layer_tops.hpp"

#include <algorithm>

#include "foundation/complexes/complex_ops.hpp"
#include "foundation/complexes/surface_complex_ops.hpp"
#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/geometry/mesh_geometry_ops.hpp"
#include "foundation/geometry/orientation.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "kernel/operations/location/tetra_lookups.hpp"
#include "volume/boundary_layers/bookkeeping/layer_predicates.hpp"
#include "volume/boundary_layers/records/pointer_arrays.hpp"
#include "volume/boundary_layers/shaping/layer_action_quality.hpp"

namespace kyt::volume {

namespace KM = kernel::KernelMesh;

namespace {

// Whether the tetrahedron on the growth side of the triangle lies in an infinite domain.
int GrowsOutside(kernel::Kernel& k, const int* triangle, bool* outside) {
  // When no tetrahedron is found t stays 0 and the triangle counts as not growing outside.
  int t = 0;
  KYT_CHECK(KM::FindTetraWithTriangle(k, triangle[0], triangle[1], triangle[2], 0, &t));
  *outside = t > 0 && kernel::TopoModel::IsTetraInInfiniteDomain(k, t);
  return kOk;
}

// The action's quality q when it has one at most 0.5 (*repair true), else *repair false.
int NeedsRepair(const kernel::Kernel& k, const LayerAction* a, const LayerContext& ctx, double* q, bool* repair) {
  bool mandatory = false, has = false;
  // A quality of exactly 0.5 asks for repair here, although the census in CheckLayerTops does not
  // count it as bad.
  KYT_CHECK(LayerActionQuality(k, a, ctx, &mandatory, q, &has));
  *repair = has && !(*q > kGoodLayerQuality);
  return kOk;
}

// Every point's direction to n; the smallest quality around the action then, kept when
// it beats `before` and is positive, else the saved directions restored. *kept tells.
int TryCommonDirection(const kernel::Kernel& k, LayerAction* a, const LayerContext& ctx, int n, const double* normal,
                       double (*saved)[3], bool* kept) {
  // The reference value has to be taken before the directions are overwritten, as the measure
  // reads them through the points.
  double before = 0.0;
  bool hadBefore = false;
  KYT_CHECK(MinQualityAroundAction(k, a, ctx, &before, &hadBefore));
  for (int i = 0; i < n; ++i) {
    // The caller's array is filled even when the attempt fails, and SmoothPrismAction goes on to
    // use these directions for its blends.
    std::copy(a->points[i]->direction, a->points[i]->direction + 3, saved[i]);
    std::copy(normal, normal + 3, a->points[i]->direction);
  }
  double after = 0.0;
  bool hasAfter = false;
  KYT_CHECK(MinQualityAroundAction(k, a, ctx, &after, &hasAfter));
  // Without an old value nothing is beaten.
  *kept = hasAfter && hadBefore && after > before && after > 0.0;
  if (!*kept) {
    for (int i = 0; i < n; ++i) std::copy(saved[i], saved[i] + 3, a->points[i]->direction);
  }
  return kOk;
}

int CheckPoints(const LayerAction* a, int n) {
  for (int i = 0; i < n; ++i) {
    if (a->points[i] == nullptr) return kFailed;
  }
  return kOk;
}

// A null action is simply not treated, so the passes can skip gaps in the list without failing.
bool Treated(const kernel::Kernel& k, const LayerAction* a) {
  return a != nullptr && IsActionLive(k, a) && (a->marks & kActionStopped) == 0 && !AnyPointRejected(k, a);
}

// Stops the hexahedral action and hands its halves over as prism actions.
int SplitHexa(kernel::Kernel& k, LayerContext& ctx, LayerAction* x) {
  // Both marks change before either half is repaired: MinQualityAroundAction passes over stopped
  // and half actions, so the folded hexahedron must drop out of the measure and the two prisms
  // must be let in.
  x->marks |= kActionStopped;
  for (LayerAction* s : x->halves) {
    if (s != nullptr) s->marks &= static_cast<std::uint8_t>(~kActionHalf);
  }
  for (int h = 0; h < 2; ++h) {
    LayerAction* s = x->halves[h];
    if (s == nullptr) continue;
    int outside = 0;
    KYT_CHECK(SmoothPrismAction(k, s, ctx, &outside));
    // The list owns the prism from here (and frees it if it cannot take it).
    x->halves[h] = nullptr;
    KYT_CHECK(AppendAction(&ctx, s));
    // After the append, actionCount is the one-based index of the new prism. If it went into
    // actions[12], the count is 13 and 13 is stored, which leaves 0 free to mean no entry.
    if (kernel::KeyTable3Map::InsertOriented(ctx.trianglePrismActions, s->triangle, ctx.actionCount) == 0)
      return kNoMemory;
    const int t = KM::FindTriangleOfSurfaceVertexArray(k, s->triangle);
    if (t > 0) {
      // A triangle that is no longer in a complex gives 0 here and there is nothing to delete, so
      // a complex already removed through another half does no harm.
      const int c = KM::GetTriangleSurfaceComplex(k, t);
      if (c > 0) KYT_CHECK(KM::DeleteSurfaceComplex(k, c));
    }
  }
  return kOk;
}

int HexaActionOf(const LayerContext& ctx, const int* triangle, LayerAction** out) {
  const int e = kernel::KeyTable3Map::FindOriented(ctx.triangleHexaActions, triangle);
  if (e == 0) return kFailed;
  // The stored index is one-based, hence the range 1 to actionCount and the access at index - 1.
  const int index = ctx.triangleHexaActions->values[e];
  if (index < 1 || index > ctx.actionCount || ctx.actions[index - 1] == nullptr) return kFailed;
  *out = ctx.actions[index - 1];
  return kOk;
}

}  // namespace

int SmoothPrismAction(kernel::Kernel& k, LayerAction* prism, const LayerContext& ctx, int* outside) {
  *outside = 0;
  if (prism == nullptr) return kFailed;
  // The outside test precedes the quality, so an action about to be stopped keeps its directions.
  if (ctx.layer == 1) {
    bool out = false;
    KYT_CHECK(GrowsOutside(k, prism->triangle, &out));
    if (out) {
      *outside = 1;
      return kOk;
    }
  }
  double q = 0.0;
  bool repair = false;
  KYT_CHECK(NeedsRepair(k, prism, ctx, &q, &repair));
  if (!repair) return kOk;
  KYT_CHECK(CheckPoints(prism, 3));
  LayerPoint* const* p = prism->points;
  double normal[3];
  // The normal comes from the base vertices of the points, while the quality is measured from
  // their bottom vertices.
  kernel::TriangleUnitNormal(kernel::VertexPoint(k.mesh, p[0]->base), kernel::VertexPoint(k.mesh, p[1]->base),
                             kernel::VertexPoint(k.mesh, p[2]->base), normal);
  double saved[3][3];
  bool kept = false;
  KYT_CHECK(TryCommonDirection(k, prism, ctx, 3, normal, saved, &kept));
  // q is still the prism's own quality from before the attempt. A poor but positive element ends
  // here with its old directions restored; only zero or negative ones go on to the blends.
  if (kept || q > 0.0) return kOk;
  // An inverted element: turn one point at a time from the normal back toward its own
  // direction until the worst element around becomes positive.
  for (int i = 0; i < 3; ++i) {
    for (int step = 0; step <= 10; ++step) {
      // Step 0 is the pure normal, step 3 is 0.7 normal plus 0.3 own direction, and step 10 is the
      // own direction again. The first step that works is taken, which is the one nearest the
      // normal.
      const double s = step / 10.0;
      for (int c = 0; c < 3; ++c) p[i]->direction[c] = (1.0 - s) * normal[c] + s * saved[i][c];
      double after = 0.0;
      bool has = false;
      KYT_CHECK(MinQualityAroundAction(k, prism, ctx, &after, &has));
      if (has && after > 0.0) return kOk;
      // Putting the direction back after each failed step means that the next point is tried with
      // the others unchanged, and that the prism ends as it began if no step helps.
      std::copy(saved[i], saved[i] + 3, p[i]->direction);
    }
  }
  return kOk;
}

int SmoothHexaAction(kernel::Kernel& k, LayerAction* hexa, const LayerContext& ctx, int* outside) {
  *outside = 0;
  if (hexa == nullptr || hexa->halves[0] == nullptr || hexa->halves[1] == nullptr) return kFailed;
  if (ctx.layer == 1) {
    bool first = false, second = false;
    KYT_CHECK(GrowsOutside(k, hexa->halves[0]->triangle, &first));
    KYT_CHECK(GrowsOutside(k, hexa->halves[1]->triangle, &second));
    if (first) {
      *outside = 1;
      return kOk;
    }
  }
  double q = 0.0;
  bool repair = false;
  KYT_CHECK(NeedsRepair(k, hexa, ctx, &q, &repair));
  if (!repair) return kOk;
  KYT_CHECK(CheckPoints(hexa, 4));
  LayerPoint* const* p = hexa->points;
  double normal[3];
  KM::TetraMeanFaceNormal(kernel::VertexPoint(k.mesh, p[0]->base), kernel::VertexPoint(k.mesh, p[1]->base),
                          kernel::VertexPoint(k.mesh, p[2]->base), kernel::VertexPoint(k.mesh, p[3]->base), normal);
  double saved[4][3];
  bool kept = false;
  // Whether the normal was kept needs no further action, since a failed attempt has already
  // restored all four directions.
  return TryCommonDirection(k, hexa, ctx, 4, normal, saved, &kept);
}

int CheckLayerTops(kernel::Kernel& k, LayerContext& ctx, LayerTopCounts* counts) {
  *counts = LayerTopCounts{};
  // Splitting appends prisms to the list. The first two passes stop at the count on entry because
  // those prisms are repaired inside SplitHexa, while the census runs to the current count and
  // includes them.
  const int atEntry = ctx.actionCount;
  // A: direction repair, and the stop of actions growing out of the domain.
  for (int i = 0; i < atEntry; ++i) {
    LayerAction* a = ctx.actions[i];
    if (!Treated(k, a)) continue;
    int outside = 0;
    if (a->kind == kExtrusionPrism) {
      KYT_CHECK(SmoothPrismAction(k, a, ctx, &outside));
    } else if (a->kind == kExtrusionHexa) {
      KYT_CHECK(SmoothHexaAction(k, a, ctx, &outside));
    }
    if (outside == 1) {
      ++counts->outside;
      a->marks |= kActionStopped;
    }
  }
  // B: folded hexahedral actions of the first layer become prism actions.
  for (int i = 0; i < atEntry; ++i) {
    // The list is read anew in each round, because an append during a split can move the array.
    LayerAction* h = ctx.actions[i];
    // Splitting stops the actions on both sides of the quadrangle, so when the loop reaches the
    // partner it is no longer treated and the quadrangle is counted once.
    if (h == nullptr || h->kind != kExtrusionHexa || !Treated(k, h)) continue;
    double q = 0.0;
    bool has = false;
    KYT_CHECK(HexaLayerQuality(k, h, &q, &has));
    // A quality of exactly 0 counts as folded here, while the census files it under bad.
    if (!has || q > 0.0 || ctx.layer != 1) continue;
    if (h->halves[0] == nullptr) return kFailed;
    const int* t = h->halves[0]->triangle;
    // Swapping the last two vertices names the other side of the same triangle: (4, 7, 9) becomes
    // (4, 9, 7).
    const int reversed[3] = {t[0], t[2], t[1]};
    LayerAction* x[2] = {nullptr, nullptr};
    // Both sides are looked up before either is split, so a missing partner fails while the two
    // actions are still whole.
    KYT_CHECK(HexaActionOf(ctx, t, &x[0]));
    KYT_CHECK(HexaActionOf(ctx, reversed, &x[1]));
    KYT_CHECK(SplitHexa(k, ctx, x[0]));
    if (x[1] != x[0]) KYT_CHECK(SplitHexa(k, ctx, x[1]));
    ++counts->split;
  }
  // C: the census of the prospective qualities.
  for (int i = 0; i < ctx.actionCount; ++i) {
    const LayerAction* a = ctx.actions[i];
    if (!Treated(k, a)) continue;
    bool mandatory = false, has = false;
    double q = 0.0;
    KYT_CHECK(LayerActionQuality(k, a, ctx, &mandatory, &q, &has));
    if (!has) continue;
    ++counts->total;
    // A quality of 0.5 adds only to the total, 0.2 and 0 also to bad, and -0.1 to inverted.
    if (q < kGoodLayerQuality) {
      if (q >= 0.0) {
        ++counts->bad;
      } else {
        ++counts->inverted;
      }
    }
  }
  return kOk;
}

}  // namespace kyt::volume
