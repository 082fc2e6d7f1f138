#pragma once
// State 3 of the layer driver: the wireframe, the ridge lines of the surface seen from
// each side. A wire is a chain of edges along which the two triangles of one side fold;
// it runs through vertices with exactly one continuation on that side and ends at
// junctions, dead ends, or where it meets itself. Codes: 0, -1, -5.
#include "foundation/kernel/kernel_fwd.hpp"
#include "volume/boundary_layers/records/layer_context.hpp"

namespace kyt::volume {

// A wire from every folding side edge of every side that closes into a fan and whose
// (edge, first triangle) no wire holds yet, grown from both ends and appended. -1 without
// a context or for an empty layer-vertex slot; -5 (the wire being built freed).
int BuildWireframe(kernel::Kernel& k, LayerContext* ctx);

// Extends the wire from end vertex w of edge `firstEdge` (a pair) while w's side holding
// the wire's triangle there closes into a fan and offers exactly one folding edge not yet
// in the wire. 0, -1, -5.
int GrowWire(kernel::Kernel& k, LayerContext* ctx, Wire* wire, const int* firstEdge, int w);

// 1 for a missing or empty wire or one none of whose edge ends is a corner (a layer
// vertex with more than two ridge edges); else 0.
int IsCircularWire(const Wire* wire, const LayerContext* ctx);

// The wire registered for the edge with that triangle (oriented), null when none.
Wire* WireFind(const LayerContext* ctx, const int* edge, const int* triangle);

}  // namespace kyt::volume
