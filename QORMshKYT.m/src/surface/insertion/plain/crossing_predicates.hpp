#pragma once
// The crossing predicates of the plain recovery steps and a few pure constructions.
//
// The predicates return weights, not booleans: 1.0 a robust crossing, 0.0 none, values in
// between a nearly degenerate configuration. A caller counts a crossing only when every
// argument order it tries gives at least 1.0, so a configuration that is only numerically
// close to crossing is never reported. Tolerances are absolute, in kernel units. Nothing
// here allocates; vertex ids are 1-based ids of the kernel's coordinate array.
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::surface {

// Weight that edge (e0, e1) crosses edge (a, b). Edges sharing a vertex cross only when
// they leave it in the same direction: with d = 1 - cos of the angle there, 1.0 below
// 1e-12, 0.95 below 1e-8, 0.5 below 1e-6, else 0.0 (the same edge gives 0.0). Without a
// shared vertex, kernel::SegmentSegmentIntersection of the four points.
double EdgeEdgeCrossingWeight(const kernel::Kernel& k, int e0, int e1, int a, int b);

// Weight that edge (a, b) crosses triangle (t0, t1, t2): an edge leaving a corner crosses
// when its other end lies in the triangle (PointInTriangleWeight); an edge of two corners
// does not; otherwise kernel::SegmentTriangleIntersection of the five points.
double SegmentTriangleCrossingWeight(const kernel::Kernel& k, int a, int b, int t0, int t1, int t2);

// 1 when SegmentTriangleCrossingWeight is at least 1.0 for all six orders (a, b; t0 t1 t2),
// (b, a; t0 t1 t2), (a, b; t2 t1 t0), (b, a; t2 t1 t0), (a, b; t1 t2 t0), (b, a; t1 t2 t0),
// tested in that order until one fails; 0 otherwise and for a null argument.
int EdgeCrossesTriangle(const kernel::Kernel& k, const int* edge, const int* tri);

// Weight that vertex p lies in triangle (t0, t1, t2): 0.0 beyond 0.001 of its plane;
// strictly inside (every side value above 0.001) 1.0, 0.75 or 0.5 as the plane distance is
// at most 1e-12, at most 1e-6 or more; 0.5 on the border band (-0.001, 0.001]; else 0.0.
double PointInTriangleWeight(const kernel::Kernel& k, int p, int t0, int t1, int t2);

// A normally distributed value (polar method on the kernel generator). sigma = 0 returns
// the mean without drawing.
double RandomNormal(kernel::Kernel& k, double mean, double sigma);

// Writes the centroid of triangle tri and the offset of an apex above it: the unit normal
// of (t1 - t0) x (t2 - t0) times sqrt(2/3) times the mean distance from the centroid to
// the corners (zero for a degenerate triangle). 0, or -1 for a null argument.
int TriangleApexOffset(const kernel::Kernel& k, const int* tri, double* centroid, double* offset);

}  // namespace kyt::surface
