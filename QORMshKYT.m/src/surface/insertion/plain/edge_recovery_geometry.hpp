#pragma once
// The geometry of the edge recovery: where a segment crosses the line of an edge or a
// triangle, and the distances from a point to a triangle and to its plane.
//
// The crossing routines take vertex ids and a tolerance tol (a length, kernel units).
// Their coplanarity and side tests use the kernel's installed tetrahedron volume function
// (k.measures.volume, which must be set) against 6 tol^3. A crossing point is found by
// bisection on the segment (p, q): 37 to 57 halvings, so the point always lies on the
// segment whatever the conditioning of the two lines. They return 0 with the point
// written, 1 when there is no crossing (a null argument also gives 1, without a point).
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::surface {

// The crossing of segment pq with the line of edge cd, for the edge ab (the callers pass
// the same segment as ab and as pq). The same edge (either order) has none; an edge
// sharing one vertex with cd crosses at its other vertex when that lies within tol of cd.
// Otherwise the axis ranges of cd and pq must overlap within tol and a, b, c, d be
// coplanar within the volume bound. The point may be p itself when pq does not reach the
// line of cd: the callers reject it by a distance test.
int EdgeEdgeCrossingPoint(kernel::Kernel& k, const int* ab, const int* pq, const int* cd, double* out,
                          double tol);

// The crossing of segment pq with triangle tri, for the edge ab. An edge of two corners
// has none; an edge leaving a corner crosses at that corner unless its other end lies more
// than tol above the plane; otherwise a must be on the non-negative side of the oriented
// triangle, b on the non-positive side, and the line ab inside its three sides, all within
// the volume bound.
int EdgeTriangleCrossingPoint(kernel::Kernel& k, const int* ab, const int* pq, const int* tri, double* out,
                              double tol);

// Squared distance from p to triangle (a, b, c): the kernel's KernelMesh::
// PointTriangleSquaredDistance, whose `sides` output is the three side values in the order
// BC, CA, AB (each positive on the side of the opposite corner).
double PointTriangleSquaredDistance(const double* p, const double* a, const double* b, const double* c,
                                    double* closest = nullptr, double* sides = nullptr);

// Signed distance from p to the plane of (a, b, c), positive on the side of
// (b - a) x (c - a); 0 for a degenerate triangle. `projected` receives p minus the
// distance times the unit normal.
double PointPlaneSignedDistance(const double* p, const double* a, const double* b, const double* c,
                                double* projected = nullptr);

}  // namespace kyt::surface
