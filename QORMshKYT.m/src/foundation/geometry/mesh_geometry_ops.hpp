#pragma once
// Geometric routines of the kernel mesh that read vertex coordinates by id, and the
// distance and normal routines shared with them. They are routines of the
// namespace KernelMesh, called as KernelMesh::TetraCircumsphere(kernel, ...).
//
// No routine raises or logs: degenerate input is answered in-band (zero normals, 90
// degree angles against a degenerate triangle, vertex answers of the distance routine,
// 0 from the constructions and the fold test).
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {

namespace KernelMesh {
// Normalised mean of the unit normals of (a, b, c), (d, a, c), (d, a, b), (d, b, c);
// for a quadrilateral a, b, c, d in boundary order, its mean normal.
void TetraMeanFaceNormal(const double* a, const double* b, const double* c, const double* d, double* n);

// Angle in degrees between the unit normals of triangles (a1, a2, a3) and (b1, b2, b3):
// 0 for coplanar triangles of the same orientation, 90 against a degenerate one.
double DihedralAngle(const Kernel& k, int a1, int a2, int a3, int b1, int b2, int b3);
// DihedralAngle over the vertex triples of triangles s and t.
double TriangleDihedralAngle(const Kernel& k, int s, int t);

double VertexDistance(const Kernel& k, int u, int v);

// Squared distance from p to segment [a, b]. `t` receives u / |b - a|^2 (not clamped,
// 0 when a = b) where u = (p - a) . (b - a); `closest` the nearest point of the segment.
double PointSegmentSquaredDistance(const double* p, const double* a, const double* b,
                                   double* t = nullptr, double* closest = nullptr);

// Squared distance from p to triangle (a, b, c). `weights` receives the unnormalised
// barycentric weights (each the coordinate times |(b - a) x (c - a)|^2), `closest` the
// nearest point. A degenerate triangle answers with vertex a.
double PointTriangleSquaredDistance(const double* p, const double* a, const double* b, const double* c,
                                    double* closest = nullptr, double* weights = nullptr);

// Circumsphere of the tetrahedron whose four vertex ids `tetra` points to. The squared
// radius carries a relative margin of 2e-8 so that the vertices themselves pass the
// in-sphere test of the cavity builder. A flat tetrahedron still gets a finite sphere.
// Does nothing when a pointer is null.
void TetraCircumsphere(const Kernel& k, const int* tetra, double* centre, double* radius2);

// TriangleShapeMeasure of the three vertices' points.
double TriangleShape(const Kernel& k, int a, int b, int c);

// Number of sides of t1 (tested (0,1), (1,2), (0,2)) whose two vertices both occur in
// t2, 0 to 3; `pair` receives the last such side in t1's order, (0, 0) when none.
int CompareTriangleVertices(const int* t1, const int* t2, int* pair);

// 1 when two triangles sharing exactly one side fold onto each other or meet at a ridge
// sharper than the kernel's ridge angle; 0 otherwise (also for missing triples or any
// other number of shared sides). Works on input (de-normalised) coordinates. A
// degenerate triangle answers 1, so such pairs stay flagged.
int TriangleFoldTest(const Kernel& k, const int* t1, const int* t2);

// Ideal-point constructions of the ball optimizer (candidate positions for vertex v).
// In tetrahedron q, with (A, B, C) = (q4, q2, q3), (q1, q3, q4), (q2, q4, q1) or
// (q3, q1, q2) for v = q1, q2, q3 or q4: the point of plane (A, B, C) that sees A and B
// under a right angle, on the far side of line AB from C. 1 on success, 0 when v is not
// in q or C is the midpoint of AB.
int RightAnglePointOppositeEdge(const Kernel& k, int v, const int* q, double* out);
// Apex, on v's side, of the equilateral triangle built in the triangle's plane on the
// side opposite v. 1 on success, 0 when v is not in t or an argument is null.
int EquilateralApexPoint(const Kernel& k, int v, const int* t, double* out);
}  // namespace KernelMesh

}  // namespace kyt::kernel
