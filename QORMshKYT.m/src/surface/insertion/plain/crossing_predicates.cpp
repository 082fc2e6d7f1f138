/*
 * Grades how surely edges and triangles cross, using weights from 0 (no crossing) to 1 (certain)
 * with values between for near-degenerate contact. Pairs that share vertices are handled by index
 * first, because the general segment tests are meant for separate entities; a shared corner
 * reduces the question to an angle or to a point in a triangle. The yes-or-no edge and triangle
 * test demands full weight in several vertex orders. Two helpers supply normally distributed
 * values and an offset along a triangle's normal.
 */
#include "surface/insertion/plain/crossing_predicates.hpp"

#include <algorithm>
#include <cmath>

#include "foundation/errors/result_codes.hpp"
#include "foundation/geometry/orientation.hpp"
#include "foundation/geometry/segment_crossings.hpp"
#include "foundation/geometry/vector3.hpp"
#include "foundation/kernel/kernel_random.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "kernel/operations/faces/face_ops.hpp"

namespace kyt::surface {

namespace {


// The weight of two edges leaving m toward a and c.
double SharedVertexWeight(const kernel::Kernel& k, int m, int a, int c) {
  // For a small angle t, delta is about t * t / 2. An angle of 1e-4 gives 5e-9 and weight 0.95;
  // 1e-3 gives 5e-7 and weight 0.5. Opposite directions give 2 and weight 0.
  const double delta =
      1.0 - kernel::AngleCosine(VertexPoint(k.mesh, a), VertexPoint(k.mesh, m), VertexPoint(k.mesh, c));
  if (delta < 1e-12) return 1.0;
  if (delta < 1e-8) return 0.95;
  if (delta < 1e-6) return 0.5;
  return 0.0;
}

// ((q - a) x (b - a)) . (p - a).
double SideOf(const double* q, const double* a, const double* b, const double* p) {
  double qa[3], ba[3], pa[3], c[3];
  kernel::Sub3(q, a, qa);
  kernel::Sub3(b, a, ba);
  kernel::Sub3(p, a, pa);
  kernel::Cross3(qa, ba, c);
  return kernel::Dot3(c, pa);
}

// A uniform value in [-1, 1] from one draw.
double UniformSigned(kernel::Kernel& k) {
  // The draw is reduced to 0 to 999999, so results step by 0.000002 from -1 to 0.999998.
  const double x = static_cast<double>(kernel::KernelMesh::NextRandom(k) % 1000000u);
  return std::min(2.0, 2.0 * x / 1e6) - 1.0;
}

}  // namespace

double EdgeEdgeCrossingWeight(const kernel::Kernel& k, int e0, int e1, int a, int b) {
  // Edges with the same two vertices are one edge, not a crossing. With one vertex in common, only
  // overlap along the same direction counts.
  if (e0 == a) return e1 == b ? 0.0 : SharedVertexWeight(k, e0, e1, b);
  if (e0 == b) return e1 == a ? 0.0 : SharedVertexWeight(k, e0, e1, a);
  if (e1 == a) return SharedVertexWeight(k, e1, e0, b);
  if (e1 == b) return SharedVertexWeight(k, e1, e0, a);
  return kernel::SegmentSegmentIntersection(VertexPoint(k.mesh, e0), VertexPoint(k.mesh, e1), VertexPoint(k.mesh, a),
                                            VertexPoint(k.mesh, b));
}

double SegmentTriangleCrossingWeight(const kernel::Kernel& k, int a, int b, int t0, int t1, int t2) {
  const auto corner = [&](int v) { return v == t0 || v == t1 || v == t2; };
  // An edge of the triangle itself never crosses it. With one end on a corner, the other end
  // decides.
  if (corner(a)) return corner(b) ? 0.0 : PointInTriangleWeight(k, b, t0, t1, t2);
  if (corner(b)) return PointInTriangleWeight(k, a, t0, t1, t2);
  return kernel::SegmentTriangleIntersection(nullptr, VertexPoint(k.mesh, a), VertexPoint(k.mesh, b),
                                             VertexPoint(k.mesh, t0), VertexPoint(k.mesh, t1), VertexPoint(k.mesh, t2));
}

int EdgeCrossesTriangle(const kernel::Kernel& k, const int* edge, const int* tri) {
  if (edge == nullptr || tri == nullptr) return 0;
  const int a = edge[0], b = edge[1];
  // Rounding can make the result depend on vertex order, so a single order below full weight, in
  // either edge direction, rejects the crossing.
  const int orders[3][3] = {{tri[0], tri[1], tri[2]}, {tri[2], tri[1], tri[0]}, {tri[1], tri[2], tri[0]}};
  for (const auto& t : orders) {
    if (SegmentTriangleCrossingWeight(k, a, b, t[0], t[1], t[2]) < 1.0) return 0;
    if (SegmentTriangleCrossingWeight(k, b, a, t[0], t[1], t[2]) < 1.0) return 0;
  }
  return 1;
}

double PointInTriangleWeight(const kernel::Kernel& k, int p, int t0, int t1, int t2) {
  const double* P = VertexPoint(k.mesh, p);
  const double* T[3] = {VertexPoint(k.mesh, t0), VertexPoint(k.mesh, t1), VertexPoint(k.mesh, t2)};
  double n[3];
  kernel::TriangleUnitNormal(T[0], T[1], T[2], n);
  double pt[3];
  kernel::Sub3(P, T[0], pt);
  const double d = std::fabs(kernel::Dot3(pt, n));
  // All tolerances here are absolute, not scaled by the triangle's size.
  if (d > 0.001) return 0.0;

  double h = 0.0;
  for (int i = 0; i < 3; ++i) h += std::sqrt(kernel::SquaredDistance3(T[i], T[(i + 1) % 3]));
  h /= 3.0;
  double q[3];
  // Raises a point above the centroid by the mean edge length; the planes through it and each edge
  // form the side walls tested next.
  for (int i = 0; i < 3; ++i) q[i] = (T[0][i] + T[1][i] + T[2][i]) / 3.0 + h * n[i];
  double m = SideOf(q, T[0], T[1], P);
  m = std::min(m, SideOf(q, T[1], T[2], P));
  m = std::min(m, SideOf(q, T[2], T[0], P));

  // For corners (0,0,0), (1,0,0), (0,1,0) and p = (0.25,0.25,0), h is about 1.138, the smallest
  // side value about 0.28 and d is 0, so the weight is 1.
  if (m > 0.001) return d <= 1e-12 ? 1.0 : d <= 1e-6 ? 0.75 : 0.5;
  if (m > -0.001) return 0.5;
  return 0.0;
}

double RandomNormal(kernel::Kernel& k, double mean, double sigma) {
  // Returns without drawing, so the kernel's random sequence does not advance.
  if (sigma == 0.0) return mean;
  for (;;) {
    const double u1 = UniformSigned(k);
    const double u2 = UniformSigned(k);
    const double s = u1 * u1 + u2 * u2;
    // Points outside the unit circle are redrawn, which keeps the logarithm positive. For u1 = u2
    // = 0.5, s is 0.5, inv is 2 and the result is mean + 0.83 sigma.
    if (s >= 1.0) continue;
    // s = 0 means u1 = 0: the fixed factor only keeps the expression finite.
    const double inv = s > 0.0 ? 1.0 / s : 10000.0;
    return mean + sigma * u1 * std::sqrt(2.0 * inv * std::log(inv));
  }
}

int TriangleApexOffset(const kernel::Kernel& k, const int* tri, double* centroid, double* offset) {
  if (tri == nullptr || centroid == nullptr || offset == nullptr) return kFailed;
  const double* T[3] = {VertexPoint(k.mesh, tri[0]), VertexPoint(k.mesh, tri[1]), VertexPoint(k.mesh, tri[2])};
  for (int i = 0; i < 3; ++i) centroid[i] = (T[0][i] + T[1][i] + T[2][i]) / 3.0;
  double r = 0.0;
  for (const double* t : T) r += std::sqrt(kernel::SquaredDistance3(centroid, t));
  r /= 3.0;
  double e1[3], e2[3], n[3];
  kernel::Sub3(T[1], T[0], e1);
  kernel::Sub3(T[2], T[0], e2);
  kernel::Cross3(e1, e2, n);
  const double length = std::sqrt(kernel::SquaredNorm3(n));
  // Dividing by the normal's length removes the area from the offset, leaving its size
  // proportional to the mean centroid-to-corner distance. A triangle without area gets a zero
  // offset instead of a division by zero.
  const double scale = length > 0.0 ? r * 0.816496580927726 / length : 0.0;
  for (int i = 0; i < 3; ++i) offset[i] = n[i] * scale;
  return 0;
}

}  // namespace kyt::surface
