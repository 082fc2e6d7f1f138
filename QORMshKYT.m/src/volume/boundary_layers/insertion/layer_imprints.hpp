#pragma once
// The imprint of a layer's side on a surface that grows no layer: the points of the
// imprint actions get their top vertices on that surface, as new surface vertices, an
// edge imprint's on its wire (a chain of surface edges) at the walked distance, a
// quadrangle imprint's on the neighbouring surface next to where the point would go.
//
// Codes: 0, -1 for a null point, -5 when a vertex or the visited list cannot grow, or the
// first non-zero code of a kernel operator. A point that cannot be placed is rejected
// (status 3), which is no error.
#include "foundation/kernel/kernel_fwd.hpp"
#include "volume/boundary_layers/records/layer_context.hpp"

namespace kyt::kernel {
struct IntList;
struct KernelWorkLists;
class LocalRemesher;
}  // namespace kyt::kernel

namespace kyt::volume {

// The edge imprint point: its top at distance factor x height along the wire from its
// bottom, a new surface vertex splitting the wire edge there.
int InsertImprintEdgePoint(kernel::Kernel& k, LayerPoint* point, const LayerContext* ctx, const Wire* wire,
                           kernel::KernelWorkLists& lists, kernel::IntList* visited, kernel::LocalRemesher& remesher);

// Walks from the point's bottom along the wire's surface vertices (never one of a layer,
// never one twice) until the walked length reaches d; the target on the last edge c-u
// with a tetrahedron of that edge and its local edge (1..6). Nothing written (tetrahedron
// 0) when no edge is reached or the straight distance from the bottom to the target
// differs from d by more than 1 %.
int WalkWireToDistance(kernel::Kernel& k, const LayerPoint* point, const Wire* wire, kernel::KernelWorkLists& lists,
                       kernel::IntList* visited, double d, double* target, int* tetra, int* edge);

// The quadrangle imprint point: its top on the surface triangle nearest to where it would
// go among those around its bottom that turn less than the ridge angle from `normal`, a
// new surface vertex splitting that triangle (edge swaps around the bottom when the
// split fails).
int InsertImprintQuadPoint(kernel::Kernel& k, LayerPoint* point, const LayerContext* ctx, const double* normal,
                           kernel::KernelWorkLists& lists, kernel::LocalRemesher& remesher);

// The nearest point to the point's target at `height` on the surface triangles reached
// from its bottom, a walk of at most 50 steps from triangle to better triangle; with the
// tetrahedron and local face (1..4) of that triangle. Nothing written (tetrahedron 0) when
// the walk ends at the bottom's position.
int ProjectTargetOnSurface(kernel::Kernel& k, const LayerPoint* point, const LayerContext* ctx, const double* normal,
                           double height, kernel::KernelWorkLists& lists, double* target, int* tetra, int* face);

}  // namespace kyt::volume
