/*
 * Keeps the records of layer points and faces current as the driver moves from one layer to the
 * next. One routine runs before the wireframe is built and gathers the topological faces without
 * layer height; the others run once per layer. Within a layer the order matters: the reset zeroes
 * heights and marks, the height pass fills them again, and after the insertion the census reads
 * the statuses. The routines share the points of the LayerContext, whose mark bits carry state
 * between these steps.
 */
#include "volume/boundary_layers/bookkeeping/layer_bookkeeping.hpp"

#include <memory>

#include "foundation/containers/owned.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"

namespace kyt::volume {

using kernel::KeyTable1;
namespace KM = kernel::KernelMesh;

namespace {


}  // namespace

int CollectUnlayeredFaces(kernel::Kernel& k, LayerContext* ctx) {
  if (ctx == nullptr) return kFailed;
  const kernel::MeshStore& m = k.mesh;
  const int faces = static_cast<int>(k.topology.topoFaces.size());
  // The table holds the faces already known to have layer height. Its size is only a starting
  // guess from the face count; the + 1 keeps it positive when there are no faces.
  const kernel::Owned<KeyTable1> layered(KeyTable1::Create(faces / 4 + 1, faces / 4 + 1));
  if (layered == nullptr) return kNoMemory;
  for (int t = 1; t <= m.triangleCount; ++t) {
    if ((kernel::TriangleFlags(m, t) & kernel::kTriangleDeleted) != 0) continue;
    const int f = KM::GetTriangleTopoFace(k, t);
    // A face found once needs no second proof, so the lookup spares the height evaluation for its
    // remaining triangles.
    if (!kernel::TopoModel::IsValidTopoFaceIndex(k, f) || KeyTable1::Find(layered.get(), &f) != 0) continue;
    const int* tv = kernel::TriangleVertices(m, t);
    // Written as a negated comparison so that a NaN height is skipped as well as zero and negative
    // ones. The heights must already be computed for the wanted layer.
    if (!(ctx->heights.TriangleHeight(tv[0], tv[1], tv[2]).height > 0.0)) continue;
    if (KeyTable1::FindOrInsert(layered.get(), &f) == 0) return kNoMemory;
  }
  for (int f = 1; f <= faces; ++f) {
    if (KeyTable1::Find(layered.get(), &f) != 0) continue;
    if (KeyTable1::FindOrInsert(ctx->unlayeredFaces, &f) == 0) return kNoMemory;
  }
  return kOk;
}

void StartLayer(kernel::Kernel& k, LayerContext* ctx, int outsideStamp) {
  if (ctx == nullptr) return;
  for (int i = 0; i < ctx->layerVertexCount; ++i) {
    const LayerVertex* lv = ctx->layerVertices[i];
    for (int j = 0; lv != nullptr && j < lv->pointCount; ++j) {
      LayerPoint* p = lv->points[j];
      kernel::IntList::Clear(p->seeds);
      // The old top and height must be saved before they are cleared below. A point that got no
      // top in the last layer ends up with bottom 0, which StandsOnMesh accepts only if its base
      // is 0 too.
      p->bottom = p->top;
      p->previousHeight = p->height;
      p->top = 0;
      p->height = 0.0;
      p->status = kPointUnused;
      const int marks = p->marks;
      // Example: marks 93 (64 + 16 + 8 + 4 + 1) become 32 + 2 + 8 = 42. Dropping the counted mark
      // lets the next census see the point again, and dropping the mandatory mark leaves
      // AssignPointHeights to decide it afresh.
      p->marks = static_cast<std::uint8_t>(((marks & kPointExtracted) / 2) | ((marks / 2) & 2) |
                                           (marks & kPointFoldedSide));
    }
  }
  for (int i = 0; i < ctx->actionCount; ++i) ResetLayerAction(k, ctx->actions[i], outsideStamp);
}

int AssignPointHeights(kernel::Kernel& k, LayerContext* ctx) {
  (void)k;
  if (ctx == nullptr) return kFailed;
  for (int i = 0; i < ctx->layerVertexCount; ++i) {
    const LayerVertex* lv = ctx->layerVertices[i];
    if (lv == nullptr) return kFailed;
    for (int side = 1; side <= lv->sideCount; ++side) {
      LayerPoint* p = LayerVertex::PointOfSide(lv, side);
      if (p == nullptr) continue;
      const kernel::KeyTable3* list = lv->sides[side - 1];
      for (int e = 1; e <= list->count; ++e) {
        const int* t = list->keys + 3 * e;
        const LayerHeight h = ctx->heights.SideHeight(t[0], t[1], t[2]);
        if (h.height == 0.0) continue;
        // Zero means no height yet, which relies on StartLayer having cleared it. Side heights 0,
        // 0.3 and 0.2 give 0.2.
        if (p->height == 0.0 || h.height < p->height) p->height = h.height;
        // One required triangle is enough, even if its height is not the smallest.
        if (h.required) p->marks |= kPointMandatory;
      }
    }
  }
  return kOk;
}

int InsertionCensus(kernel::Kernel& k, LayerContext* ctx, InsertionCounts* counts) {
  if (ctx == nullptr || counts == nullptr) return kFailed;
  *counts = InsertionCounts{};
  PointStateCounts& c = counts->points;
  for (int i = 0; i < ctx->actionCount; ++i) {
    const LayerAction* a = ctx->actions[i];
    if (a == nullptr) return kFailed;
    if (!IsActionLive(k, a)) continue;
    if (a->kind == kExtrusionHexa) {
      CountHexaPointStates(k, a, &c);
    } else {
      for (int j = 0; j < ActionPointCount(a); ++j) {
        LayerPoint* p = a->points[j];
        if (p == nullptr || (p->marks & kPointCounted) != 0) continue;
        // Neighbouring actions share points, so the mark makes the first live action count for
        // them all. It stays set until StartLayer, so a second census in the same layer would find
        // these points already counted.
        p->marks |= kPointCounted;
        switch (p->status) {
          case kPointUnused: ++c.unused; break;
          case kPointInserted: ++c.inserted; break;
          case kPointRejected: ++c.rejected; break;
          default: ++c.uninserted; break;
        }
        if (p->status == kPointUnused) continue;
        if ((p->marks & kPointWarning) != 0) ++c.warning;
        if ((p->marks & kPointImportant) != 0) ++c.important;
        if ((p->marks & kPointMandatory) != 0) ++c.mandatory;
      }
    }
    if (!AllPointsInserted(k, a)) continue;
    switch (a->kind) {
      case kExtrusionPrism: ++counts->extrusionPrism; break;
      case kExtrusionHexa: ++counts->extrusionHexa; break;
      case kImprintEdge: ++counts->imprintEdge; break;
      case kImprintQuad: ++counts->imprintQuad; break;
      default: break;
    }
  }
  return kOk;
}

}  // namespace kyt::volume
