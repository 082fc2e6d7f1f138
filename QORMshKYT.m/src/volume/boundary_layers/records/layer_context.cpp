/*
 * Builds, fills and tears down the state shared by one boundary-layer run. Records go into pointer
 * lists; layer vertices and wires are also entered in lookup tables under their 1-based list
 * index, which is the list's count just after the append. A record must therefore have its vertex
 * or edges set before it is appended. A failed construction and a normal destruction go through
 * the same release.
 */
#include "volume/boundary_layers/records/layer_context.hpp"

#include <new>

#include "foundation/errors/exceptions.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "volume/boundary_layers/records/pointer_arrays.hpp"

namespace kyt::volume {

using kernel::Allocator;
using kernel::KeyTable1;
using kernel::KeyTable2Map;
using kernel::KeyTable3Map;
using kernel::KeyTable5Map;
using kernel::LegacyIntMap;

namespace {

// Turns a null result into std::bad_alloc, so the constructor handles failed allocations in one
// place.
template <class T>
T* Made(T* made) {
  if (made == nullptr) throw std::bad_alloc();
  return made;
}

}  // namespace

LayerContext::LayerContext(kernel::Kernel& k) : heights(k), kernelPtr(&k) {
  const kernel::MeshStore& m = k.mesh;
  // The + 1 keeps the size at 1 or more for an empty mesh; 1000 vertices give 501.
  const int vertexSize = m.vertexCount / 2 + 1;
  const int triangleSize = m.triangleCount / 2 + 1;
  try {
    layerVertices = Made(Allocator::AllocZeroed<LayerVertex*>(1));
    layerVertexCapacity = 1;
    vertexIndex = Made(LegacyIntMap::Create(vertexSize));
    wires = Made(Allocator::AllocZeroed<Wire*>(1));
    wireCapacity = 1;
    triangleSides = Made(KeyTable5Map::Create(triangleSize, triangleSize));
    actions = Made(Allocator::AllocZeroed<LayerAction*>(1));
    actionCapacity = 1;
    trianglePrismActions = Made(KeyTable3Map::Create(triangleSize));
    triangleHexaActions = Made(KeyTable3Map::Create(triangleSize));
    edgeImprintActions = Made(KeyTable2Map::Create(m.edgeCount / 10 + 1, m.edgeCount / 10 + 1));
    quadImprintActions = Made(KeyTable5Map::Create(m.triangleCount / 10 + 1, m.triangleCount / 10 + 1));
    unlayeredFaces = Made(KeyTable1::Create(5000, 5000));
  } catch (const std::bad_alloc&) {
    // The destructor does not run for an object whose constructor throws, so what was built so far
    // is freed here. The counts are still 0, so the release loops read no list entry.
    Release();
    throw;
  }
}

LayerContext::~LayerContext() { Release(); }

void LayerContext::Release() noexcept {
  // The records go first because their pointers are held only in the arrays released below.
  for (int i = 0; i < layerVertexCount; ++i) LayerVertex::Free(layerVertices[i]);
  for (int i = 0; i < wireCount; ++i) Wire::Free(wires[i]);
  for (int i = 0; i < actionCount; ++i) LayerAction::Free(actions[i]);
  Allocator::Release(layerVertices);
  Allocator::Release(wires);
  Allocator::Release(actions);
  layerVertexCount = wireCount = actionCount = 0;
  kernel::ReleaseKeyTable(vertexIndex);
  kernel::ReleaseKeyTable(triangleSides);
  kernel::ReleaseKeyTable(trianglePrismActions);
  kernel::ReleaseKeyTable(triangleHexaActions);
  kernel::ReleaseKeyTable(edgeImprintActions);
  kernel::ReleaseKeyTable(quadImprintActions);
  kernel::ReleaseKeyTable(unlayeredFaces);
}

LayerVertex* LayerContext::LayerVertexOf(int v) const {
  if (vertexIndex == nullptr) return nullptr;
  const int e = KeyTable1::Find(vertexIndex->keyTable, &v);
  if (e == 0) return nullptr;
  const int i = vertexIndex->values[e];
  // Stored indices start at 1, so value 3 reads layerVertices[2]; a value outside the list gives
  // null.
  return i >= 1 && i <= layerVertexCount ? layerVertices[i - 1] : nullptr;
}

int AppendLayerVertex(LayerContext* ctx, LayerVertex* lv) {
  if (ctx == nullptr || lv == nullptr) return kFailed;
  if (AppendPointer(ctx->layerVertices, ctx->layerVertexCount, ctx->layerVertexCapacity, lv, kContextArrayGrowth) !=
      0) {
    LayerVertex::Free(lv);
    return kNoMemory;
  }
  // When this insert fails the vertex is already in the list and is freed with the context, so the
  // caller must not free it.
  if (LegacyIntMap::Insert(ctx->vertexIndex, lv->vertex, ctx->layerVertexCount) == 0) return kNoMemory;
  return kOk;
}

int AppendWire(LayerContext* ctx, Wire* wire) {
  if (ctx == nullptr || wire == nullptr) return kFailed;
  if (AppendPointer(ctx->wires, ctx->wireCount, ctx->wireCapacity, wire, kContextArrayGrowth) != 0) {
    Wire::Free(wire);
    return kNoMemory;
  }
  // Edges added to the wire after this loop would be missing from the side table.
  for (int e = 1; e <= Wire::EdgeCount(wire); ++e) {
    int key[5], second[3];
    WireEdge(wire, e, key, key + 2, second);
    if (KeyTable5Map::Insert(ctx->triangleSides, key, ctx->wireCount) == 0) return kNoMemory;
    // The edge stays in key[0] and key[1]; only the triangle part changes, giving the same edge a
    // second entry with the same wire index.
    for (int i = 0; i < 3; ++i) key[2 + i] = second[i];
    if (KeyTable5Map::Insert(ctx->triangleSides, key, ctx->wireCount) == 0) return kNoMemory;
  }
  return kOk;
}

// Fills the list only. The tables from triangles and edges to actions are left to the caller, for
// whom actionCount is the new action's index on return.
int AppendAction(LayerContext* ctx, LayerAction* action) {
  if (ctx == nullptr || action == nullptr) return kFailed;
  if (AppendPointer(ctx->actions, ctx->actionCount, ctx->actionCapacity, action, kContextArrayGrowth) != 0) {
    LayerAction::Free(action);
    return kNoMemory;
  }
  return kOk;
}

}  // namespace kyt::volume
