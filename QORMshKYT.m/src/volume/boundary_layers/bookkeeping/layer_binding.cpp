/*
 * Links actions and layer points in both directions: an action stores the points at its corners,
 * and each of those points lists the action. The link runs from a corner vertex to its layer
 * vertex, then through the side that holds the action's oriented triangle to the point on that
 * side. BindActionPoints walks the actions and picks the binding by kind. A hexahedral action is
 * bound through its two halves, so their points must be in place before its own four corners are
 * chosen.
 */
#include "volume/boundary_layers/bookkeeping/layer_binding.hpp"

#include <memory>

#include "foundation/containers/owned.hpp"
#include "foundation/complexes/complex_ops.hpp"
#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/geometry/mesh_geometry_ops.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "volume/boundary_layers/records/pointer_arrays.hpp"

namespace kyt::volume {

using kernel::IntList;
using kernel::KeyTable3Map;
namespace KM = kernel::KernelMesh;

namespace {


bool HasVertex(const int* t, int v) { return t[0] == v || t[1] == v || t[2] == v; }

// Whether a follows b in the cyclic order of t.
bool Follows(const int* t, int a, int b) {
  // The index wraps round: in {4, 7, 9}, 4 follows 9. The answer is false when b is not in t.
  for (int i = 0; i < 3; ++i) {
    if (t[i] == b) return t[(i + 1) % 3] == a;
  }
  return false;
}

// The point of the prism (in order 1, 2, 3) whose base is v, the last such winning.
LayerPoint* PointWithBase(const LayerAction* prism, int v) {
  LayerPoint* found = nullptr;
  for (int i = 0; i < 3; ++i) {
    if (prism->points[i] != nullptr && prism->points[i]->base == v) found = prism->points[i];
  }
  return found;
}

// Each half is bound as a prism first, then the four corners are collected from the halves'
// points. A point of the hexahedral action therefore lists the half or halves that use it as well
// as the action itself.
int BindHexa(kernel::Kernel& k, LayerAction* hexa, LayerContext* ctx, IntList* work) {
  LayerAction* h1 = hexa->halves[0];
  LayerAction* h2 = hexa->halves[1];
  if (h1 == nullptr || h2 == nullptr) return kFailed;
  KYT_CHECK(BindPrismPoints(k, h1, ctx));
  KYT_CHECK(BindPrismPoints(k, h2, ctx));
  h1->marks |= kActionHalf;
  h2->marks |= kActionHalf;
  const int t = KM::FindTriangleOfSurfaceVertexArray(k, h1->triangle);
  KYT_CHECK(KM::GetSurfaceComplexVertices(k, KM::GetTriangleSurfaceComplex(k, t), work));
  // The first four vertices of the surface complex are taken as the quad's corners in stored
  // order, so a shorter list cannot be used.
  if (work->count < 4) return kFailed;
  const int q[4] = {IntList::At(work, 1), IntList::At(work, 2), IntList::At(work, 3), IntList::At(work, 4)};
  // Halves that run q2 -> q1 go against the stored order: take the corners reversed.
  const bool against = (HasVertex(h1->triangle, q[0]) && HasVertex(h1->triangle, q[1]) &&
                        Follows(h1->triangle, q[0], q[1])) ||
                       (HasVertex(h2->triangle, q[0]) && HasVertex(h2->triangle, q[1]) &&
                        Follows(h2->triangle, q[0], q[1]));
  // Reversing swaps the second and fourth corners and keeps the first. For stored corners 1, 2, 3,
  // 4 and a half {2, 1, 4}, 1 follows 2, so the corners become 1, 4, 3, 2.
  const int corners[4] = {q[0], against ? q[3] : q[1], q[2], against ? q[1] : q[3]};
  for (int c = 0; c < 4; ++c) {
    LayerPoint* p = PointWithBase(h1, corners[c]);
    // A corner on the shared diagonal is in both halves, and the second half's point then wins. A
    // corner found in neither leaves a null slot.
    if (LayerPoint* other = PointWithBase(h2, corners[c]); other != nullptr) p = other;
    hexa->points[c] = p;
  }
  for (LayerPoint* p : hexa->points) {
    if (p != nullptr) KYT_CHECK(AppendPointAction(p, hexa));
  }
  return kOk;
}

int BindImprintEdge(kernel::Kernel& k, LayerAction* action, LayerContext* ctx) {
  const int v = action->vertex;
  int key[3] = {0, 0, 0};
  bool found = false;
  for (int e = 1; e <= Wire::EdgeCount(action->wire); ++e) {
    int edge[2], first[3], second[3];
    WireEdge(action->wire, e, edge, first, second);
    if (edge[0] != v && edge[1] != v) continue;
    // There is no break, so if several wire edges meet v, the triangle of the last one becomes the
    // key.
    for (int i = 0; i < 3; ++i) key[i] = first[i];
    found = true;
  }
  const LayerVertex* lv = ctx->LayerVertexOf(v);
  if (lv == nullptr || !found) return kFailed;
  LayerPoint* p = nullptr;
  KYT_CHECK(FindPointForTriangle(k, lv, key, &p));
  // Unlike prisms and imprint quads, which accept an empty slot, an edge imprint has just this one
  // point and fails without it.
  if (p == nullptr) return kFailed;
  action->points[0] = p;
  return AppendPointAction(p, action);
}

int BindImprintQuad(kernel::Kernel& k, LayerAction* action, LayerContext* ctx) {
  int pair[2] = {0, 0};
  KM::CompareTriangleVertices(action->layeredTriangle, action->unlayeredTriangle, pair);
  for (int j = 0; j < 2; ++j) {
    const LayerVertex* lv = ctx->LayerVertexOf(pair[j]);
    if (lv == nullptr) return kFailed;
    LayerPoint* p = nullptr;
    // Both vertices are looked up with the same layered triangle, each in its own side table, so
    // the two points lie on the layered side.
    KYT_CHECK(FindPointForTriangle(k, lv, action->layeredTriangle, &p));
    action->points[j] = p;
    if (p != nullptr) KYT_CHECK(AppendPointAction(p, action));
  }
  return kOk;
}

}  // namespace

int FindSideOfTriangle(const KeyTable3Map* triangleSides, const int* triangle) {
  const int e = KeyTable3Map::FindOriented(triangleSides, triangle);
  // Entry 0 means not found, so it is never used as an index into the values.
  return e == 0 ? 0 : triangleSides->values[e];
}

int FindPointForTriangle(kernel::Kernel& k, const LayerVertex* lv, const int* triangle, LayerPoint** out) {
  (void)k;
  // Cleared before the checks, so the caller sees null even when the layer vertex is missing. A
  // triangle without a side is no error here: the result is kOk with a null point, and the caller
  // decides whether that is acceptable.
  if (out != nullptr) *out = nullptr;
  if (lv == nullptr || out == nullptr) return kFailed;
  const int side = FindSideOfTriangle(lv->triangleSides, triangle);
  if (side != 0) *out = LayerVertex::PointOfSide(lv, side);
  return kOk;
}

int AppendPointAction(LayerPoint* point, LayerAction* action) {
  if (point == nullptr) return kFailed;
  return AppendPointer(point->actions, point->actionCount, point->actionCapacity, action, kContextArrayGrowth);
}

int BindPrismPoints(kernel::Kernel& k, LayerAction* prism, LayerContext* ctx) {
  if (prism == nullptr || ctx == nullptr) return kFailed;
  for (int i = 0; i < 3; ++i) {
    const LayerVertex* lv = ctx->LayerVertexOf(prism->triangle[i]);
    // A failure at a later corner leaves the earlier corners bound and their points already
    // listing the prism.
    if (lv == nullptr) return kFailed;
    LayerPoint* p = nullptr;
    KYT_CHECK(FindPointForTriangle(k, lv, prism->triangle, &p));
    prism->points[i] = p;
    if (p != nullptr) KYT_CHECK(AppendPointAction(p, prism));
  }
  return kOk;
}

int BindActionPoints(kernel::Kernel& k, LayerContext* ctx) {
  const kernel::Owned<IntList> work(IntList::Create(20));
  if (work == nullptr) return kNoMemory;
  // A missing context counts as nothing to bind, whereas BindPrismPoints reports it as a failure.
  if (ctx == nullptr) return kOk;
  for (int i = 0; i < ctx->actionCount; ++i) {
    LayerAction* a = ctx->actions[i];
    if (a == nullptr) return kFailed;
    switch (a->kind) {
      case kExtrusionPrism: KYT_CHECK(BindPrismPoints(k, a, ctx)); break;
      // The work list is created once and passed to each hexahedral action, which has it refilled
      // with its own corners.
      case kExtrusionHexa: KYT_CHECK(BindHexa(k, a, ctx, work.get())); break;
      case kImprintEdge: KYT_CHECK(BindImprintEdge(k, a, ctx)); break;
      case kImprintQuad: KYT_CHECK(BindImprintQuad(k, a, ctx)); break;
      default: break;
    }
  }
  return kOk;
}

}  // namespace kyt::volume
