#pragma once
// What the density, quality and sliver passes of the surface-volume optimization share:
// the metric length of an edge against the size field, the tetrahedron through which a
// local operator reaches an edge, the surface vertices the splits create, the region
// tests of a sweep and the progress measure of the pass stages.
#include "optimization/so/so_context.hpp"

namespace kyt::kernel {

// The ratio that the density rules compare with 2.0 (split) and 0.25 (collapse): the
// squared length of an edge in the size field.
// - isotropic, size h of the edge: L^2 / h^2, L^2 itself when h is not positive;
// - anisotropic, end metrics ma and mb: with M their coefficient-wise mean, e^T M e
//   (0 when negative). False, and the edge is to be skipped, when the trace of M is not
//   positive.
double so_isotropic_ratio(double length2, double h);
bool so_anisotropic_ratio(const double* ma, const double* mb, const double* e, double* ratio);

// The kernel carries six-coefficient metrics.
bool so_is_anisotropic(const Kernel& k);

// A tetrahedron holding the edge (a, b) and the signed local edge of (a, b) in it (+k in
// the row's direction: a is the row's first vertex, the one a collapse removes). 0, or the
// code of the search; t = 0 when no tetrahedron holds the pair.
int so_edge_tetra(Kernel& k, int a, int b, int* t, int* signedEdge);

// A surface vertex (kind 3) at p with the given size (metric-size doubles). The new id,
// 0 when the vertex storage cannot grow or the size cannot be stored (the vertex is
// retired again then).
int so_new_surface_vertex(Kernel& k, const double* p, const double* size);

// The live triangle belongs to the region of the last sweep (int mark at least the
// sweep's triangle stamp); the live edge likewise with the edge stamp.
bool so_in_swept_region(const so_context& c, int t);
bool so_edge_in_swept_region(const so_context& c, int e);

// |previous - current| x 100 / previous, 0 for a previous value of 0.
double so_progress(int previous, int current);

// The vertex pairs of a triangle's sides in the passes' order {2,3}, {3,1}, {1,2}; the
// third entry is the opposite vertex.
inline void so_triangle_sides(const int* tv, int sides[3][3]) {
  for (int s = 0; s < 3; ++s) {
    sides[s][0] = tv[(s + 1) % 3];
    sides[s][1] = tv[(s + 2) % 3];
    sides[s][2] = tv[s];
  }
}

// so_reset_operator followed by the per-call settings that every pass sets the same way:
// the improvement ratio (0: none), the strict flag when `strict` is 1, and the flat angle.
void so_reset_for_call(so_context& c, double improvement, int strict, double flatAngle);

// Collapses a onto b through a tetrahedron of the edge's shell. `done` = 1 when it went.
int so_collapse_pair(so_context& c, int a, int b, int* done);

}  // namespace kyt::kernel
