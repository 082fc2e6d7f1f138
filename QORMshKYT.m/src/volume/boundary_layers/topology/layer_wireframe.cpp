/*
 * Chains the folding edges of the layer vertices' sides into wires and looks them up again by edge
 * and triangle. BuildWireframe starts a wire at a folding edge not yet covered, GrowWire lengthens
 * it from both ends, and the finished wire goes to the context. The layer vertices must be
 * complete first, because the walk moves from vertex to vertex through their sides and edges. A
 * physical edge can lie on several wires, one per side it is seen from.
 */
#include "volume/boundary_layers/topology/layer_wireframe.hpp"

#include <memory>

#include "foundation/containers/owned.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/geometry/mesh_geometry_ops.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "volume/boundary_layers/topology/layer_vertices.hpp"

namespace kyt::volume {

using kernel::KeyTable2;
using kernel::KeyTable3;
using kernel::KeyTable3Map;
using kernel::KeyTable5Map;
namespace KM = kernel::KernelMesh;

namespace {



const int* EdgePair(const LayerVertex* lv, int e) { return lv->edges->keys + 2 * e; }

// Edge first, then the triangle: edge (4, 9) with triangle (4, 9, 12) gives 4, 9, 4, 9, 12.
// Building and lookup share this layout, so a change here affects both.
void MakeKey(const int* edge, const int* triangle, int* key) {
  key[0] = edge[0];
  key[1] = edge[1];
  for (int i = 0; i < 3; ++i) key[2 + i] = triangle[i];
}

}  // namespace

int GrowWire(kernel::Kernel& k, LayerContext* ctx, Wire* wire, const int* firstEdge, int w) {
  if (ctx == nullptr || wire == nullptr || firstEdge == nullptr) return kFailed;
  const kernel::Owned<KeyTable3> fan(KeyTable3::Create(0, 10));
  if (fan == nullptr) return kNoMemory;
  int edge[2] = {firstEdge[0], firstEdge[1]};
  while (true) {
    const LayerVertex* lv = ctx->LayerVertexOf(w);
    if (lv == nullptr) return kOk;
    // The triangle stored with the current edge carries the side from one vertex to the next; a
    // wire edge without one is an inconsistent record, hence a failure and not an end.
    const int* current = EdgeTriangleMap::Find(wire->firstTriangles, edge);
    if (current == nullptr) return kFailed;
    // The oriented lookup picks the side of w that holds the triangle as the wire sees it, and not
    // the side behind it.
    const int entry = KeyTable3Map::FindOriented(lv->triangleSides, current);
    if (entry == 0) return kOk;
    const int side = lv->triangleSides->values[entry];
    int rc = 0;
    const bool closed = SideClosesIntoFan(lv, side, fan.get(), &rc);
    KYT_CHECK(rc);
    if (!closed) return kOk;
    int next = 0, found = 0;
    int t1[3], t2[3], n1[3], n2[3];
    for (const int e : SideEdges(lv, side)) {
      // Passes over the edge just walked and also ends a ring: back at its start, the folding
      // edges there are already in the wire and none is left to follow.
      if (KeyTable2::Find(wire->edges, EdgePair(lv, e)) != 0) continue;
      if (SideEdgeTriangles(lv, side, e, t1, t2) != 2 || KM::TriangleFoldTest(k, t1, t2) == 0) continue;
      if (++found > 1) return kOk;  // a junction
      next = e;
      // Copied because t1 and t2 are overwritten while the remaining edges are checked for a
      // second candidate.
      for (int i = 0; i < 3; ++i) {
        n1[i] = t1[i];
        n2[i] = t2[i];
      }
    }
    if (found == 0) return kOk;
    const int* pair = EdgePair(lv, next);
    KYT_CHECK(Wire::AddEdge(wire, pair, n1, n2));
    edge[0] = pair[0];
    edge[1] = pair[1];
    // Steps to the far end: from w = 7 along (7, 12) the next vertex is 12.
    w = pair[0] == w ? pair[1] : pair[0];
  }
}

int BuildWireframe(kernel::Kernel& k, LayerContext* ctx) {
  if (ctx == nullptr) return kFailed;
  const kernel::Owned<KeyTable3> fan(KeyTable3::Create(0, 10));
  if (fan == nullptr) return kNoMemory;
  for (int i = 0; i < ctx->layerVertexCount; ++i) {
    const LayerVertex* lv = ctx->layerVertices[i];
    if (lv == nullptr) return kFailed;
    for (int side = 1; side <= lv->sideCount; ++side) {
      int rc = 0;
      const bool closed = SideClosesIntoFan(lv, side, fan.get(), &rc);
      KYT_CHECK(rc);
      if (!closed) continue;
      for (const int e : SideEdges(lv, side)) {
        int t1[3], t2[3], key[5];
        if (SideEdgeTriangles(lv, side, e, t1, t2) != 2 || KM::TriangleFoldTest(k, t1, t2) == 0) continue;
        const int* pair = EdgePair(lv, e);
        MakeKey(pair, t1, key);
        // The triangle in the key makes it specific to a side, so the same edge seen from another
        // side still starts its own wire.
        if (KeyTable5Map::Find(ctx->triangleSides, key) != 0) continue;
        kernel::Owned<Wire> wire(Wire::Create());
        if (wire == nullptr) return kNoMemory;
        KYT_CHECK(Wire::AddEdge(wire.get(), pair, t1, t2));
        const int ends[2] = {pair[0], pair[1]};
        KYT_CHECK(GrowWire(k, ctx, wire.get(), ends, ends[0]));
        // The second call sees the edges added by the first, so a ring closed from one end is not
        // walked again from the other.
        KYT_CHECK(GrowWire(k, ctx, wire.get(), ends, ends[1]));
        // Ownership leaves the local holder here; on the earlier error returns that holder frees
        // the wire.
        KYT_CHECK(AppendWire(ctx, wire.release()));
      }
    }
  }
  return kOk;
}

// The test looks for corners, not for closure, so an open chain without a corner also gives 1.
// Ends that have no layer vertex are passed over.
int IsCircularWire(const Wire* wire, const LayerContext* ctx) {
  if (wire == nullptr || Wire::EdgeCount(wire) == 0 || ctx == nullptr) return 1;
  for (int e = 1; e <= Wire::EdgeCount(wire); ++e) {
    const int* pair = wire->edges->keys + 2 * e;
    for (int j = 0; j < 2; ++j) {
      const LayerVertex* lv = ctx->LayerVertexOf(pair[j]);
      if (lv != nullptr && lv->ridgeEdges->count > 2) return 0;
    }
  }
  return 1;
}

Wire* WireFind(const LayerContext* ctx, const int* edge, const int* triangle) {
  if (ctx == nullptr || edge == nullptr || triangle == nullptr) return nullptr;
  int key[5];
  MakeKey(edge, triangle, key);
  const int e = KeyTable5Map::Find(ctx->triangleSides, key);
  if (e == 0) return nullptr;
  const int index = ctx->triangleSides->values[e];
  // Stored indices count from 1; one outside the wire list yields null instead of a read beyond
  // it.
  return index >= 1 && index <= ctx->wireCount ? ctx->wires[index - 1] : nullptr;
}

}  // namespace kyt::volume
