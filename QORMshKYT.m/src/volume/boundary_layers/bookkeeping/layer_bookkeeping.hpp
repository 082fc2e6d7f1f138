#pragma once
// The per-run and per-layer bookkeeping of the layer driver's points and faces.
#include "foundation/kernel/kernel_fwd.hpp"
#include "volume/boundary_layers/bookkeeping/layer_predicates.hpp"
#include "volume/boundary_layers/records/layer_context.hpp"

namespace kyt::volume {

// Appends to the context's unlayered faces every topological face id (1 .. face count)
// that no live triangle with a positive height of the current layer belongs to. 0 or -5.
int CollectUnlayeredFaces(kernel::Kernel& k, LayerContext* ctx);

// Before a layer: every point's seeds emptied, its top becomes its bottom (and its
// height the previous height), top, height and status cleared, marks 64 -> 32 and 4 -> 2
// with 8 kept and the rest dropped; then every action reset with the outside stamp.
void StartLayer(kernel::Kernel& k, LayerContext* ctx, int outsideStamp);

// Every point's height: the smallest non-zero side height of its side's triangles (as
// oriented in the side) in the current layer; a required one makes it mandatory (16).
// 0, -1 for a missing context or an empty layer-vertex slot.
int AssignPointHeights(kernel::Kernel& k, LayerContext* ctx);

struct InsertionCounts {
  PointStateCounts points;
  int imprintEdge = 0;
  int imprintQuad = 0;
  int extrusionPrism = 0;
  int extrusionHexa = 0;
};
// The census of an insertion: every point of a live action counted once (mark 1) by its
// status and, with a non-zero status, by its marks 128, 32 and 16 (a hexahedral action's
// through its halves); every action whose points are all inserted counted in its kind.
// 0, -1 for a missing context or an empty action slot.
int InsertionCensus(kernel::Kernel& k, LayerContext* ctx, InsertionCounts* counts);

}  // namespace kyt::volume
