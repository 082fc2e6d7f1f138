#pragma once
// State 2 of the layer driver: every surface vertex classified into a layer vertex (its
// triangles; its free, ridge and non-manifold edges; the sides of the surface it
// touches) with one layer point per side that closes into a fan, extruded along the
// layer normal of that fan. Codes: 0, -1 (a missing record or an impossible
// configuration), -5 (memory), or a kernel code passed on.
#include <vector>

#include "foundation/containers/key_table.hpp"
#include "foundation/kernel/kernel_fwd.hpp"
#include "volume/boundary_layers/records/layer_context.hpp"

namespace kyt::volume {

// A layer vertex for every vertex that is not deleted, has an incident tetrahedron and is
// a surface vertex, classified, appended and mapped from its id. -1 without a context;
// -5 (the vertex being built freed).
int BuildLayerVertices(kernel::Kernel& k, LayerContext* ctx);

// Fills lv for vertex v: triangles, edges and their classes, the sides (the two faces of
// a closed fan, else the tetrahedron sectors around v), the points and their fold mark.
int ClassifyLayerVertex(kernel::Kernel& k, LayerVertex* lv, int v);

// Appends the oriented triangle to side `side`, maps it to the side and adds its edges
// through v to the side's edges (once). 0 or -5.
int AddTriangleToSide(kernel::Kernel& k, LayerVertex* lv, int side, const int* triple);

// A point for every side whose triangles close into a fan around v (nothing with fewer
// than two sides): direction the fan's layer normal, factor from the ridge (else the
// non-manifold) edges' angles. 0, -1, or the layer normal's code.
int CreateLayerPoints(kernel::Kernel& k, LayerVertex* lv);

// Mark 8 on every point of lv when an edge of a side that closes into a fan has two side
// triangles that fold. 0, -1 or -5.
int MarkFoldedPoints(kernel::Kernel& k, LayerVertex* lv);

struct TopologyCounts {
  int points = 0;      // layer vertices
  int triangles = 0;   // distinct triangles over all layer vertices
  int edges = 0;       // distinct edges
  int ve = 0;          // layer points
  int edgeNonManifold = 0;
  int edgeRidge = 0;
  int nonOrient = 0;   // layer vertices visited (all of them)
  int corner = 0;      // layer vertices with more than two ridge edges
  int h0 = 0;          // always 0
};
// The counts of the driver's topology log. -1 for an empty layer-vertex slot, -5.
int TopologyCensus(kernel::Kernel& k, const LayerContext* ctx, TopologyCounts* counts);

// Side `side` of lv ordered around lv's vertex into `fan` (a list made by the caller);
// true when it closes into a fan. Code of the ordering in *rc when given.
bool SideClosesIntoFan(const LayerVertex* lv, int side, kernel::KeyTable3* fan, int* rc = nullptr);
// The side's triangles through edge entry `edge` of lv (in side order): their number;
// the first two written to t1, t2 (as oriented in the side).
int SideEdgeTriangles(const LayerVertex* lv, int side, int edge, int* t1, int* t2);
// The edges of side `side` (entries of lv->edges), chain by chain.
std::vector<int> SideEdges(const LayerVertex* lv, int side);

}  // namespace kyt::volume
