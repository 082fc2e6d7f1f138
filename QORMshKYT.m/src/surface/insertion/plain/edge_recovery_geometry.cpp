/*
 * Finds where a segment meets an edge or a triangle, and measures points against a triangle and
 * its plane. Both crossing routines first settle shared vertices and reject by axis ranges and
 * signed volumes, then hand a side function to one bisection, which walks the segment toward the
 * change of sign. The side function must be positive at the start of the segment, so the order of
 * the end points matters. Nothing in the mesh is changed, and the output point is written only
 * when 0 is returned.
 */
#include "surface/insertion/plain/edge_recovery_geometry.hpp"

#include <algorithm>
#include <cmath>

#include "foundation/geometry/mesh_geometry_ops.hpp"
#include "foundation/geometry/orientation.hpp"
#include "foundation/geometry/vector3.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"

namespace kyt::surface {

namespace {

// Bisection on segment [p, q] toward the change of sign of `side`: a positive value at the
// midpoint moves the lower end there, any other the upper end. The ends start at p
// (parameter 0) and q (parameter 1); the halving stops after the 37th step once both ends
// have moved, after the 57th in any case, and when the two ends coincide. The result is
// the lower end when it never moved, else the upper end when it never moved, else the
// midpoint of the two.
template <class Side>
void Bisect(const double* p, const double* q, Side side, double* out) {
  double lo[3] = {p[0], p[1], p[2]};
  double up[3] = {q[0], q[1], q[2]};
  bool loMoved = false, upMoved = false;
  for (int step = 1; step <= 57; ++step) {
    double m[3];
    for (int i = 0; i < 3; ++i) m[i] = 0.5 * (lo[i] + up[i]);
    // A value of exactly 0 moves the upper end. With the change of sign at 0.3, the midpoint 0.5
    // becomes the upper end, then 0.25 the lower end, and the interval closes in on 0.3.
    if (side(m) > 0.0) {
      std::copy(m, m + 3, lo);
      loMoved = true;
    } else {
      std::copy(m, m + 3, up);
      upMoved = true;
    }
    if (lo[0] == up[0] && lo[1] == up[1] && lo[2] == up[2]) break;
    // After 37 halvings the interval is 2^-37, about 7e-12, of the segment's length. While only
    // one end has moved, the crossing may lie at the other end, so the halving goes on.
    if (step >= 37 && loMoved && upMoved) break;
  }
  if (!loMoved) {
    std::copy(lo, lo + 3, out);
  } else if (!upMoved) {
    std::copy(up, up + 3, out);
  } else {
    for (int i = 0; i < 3; ++i) out[i] = 0.5 * (lo[i] + up[i]);
  }
}

// Whether the axis ranges of the two point sets are apart by more than tol on some axis.
bool RangesApart(const double* const* a, int na, const double* const* b, int nb, double tol) {
  for (int i = 0; i < 3; ++i) {
    double aMin = a[0][i], aMax = a[0][i], bMin = b[0][i], bMax = b[0][i];
    for (int j = 1; j < na; ++j) aMin = std::min(aMin, a[j][i]), aMax = std::max(aMax, a[j][i]);
    for (int j = 1; j < nb; ++j) bMin = std::min(bMin, b[j][i]), bMax = std::max(bMax, b[j][i]);
    // A true result is a sure rejection; false only means that the boxes come within tol of each
    // other. Ranges 0 to 1 and 1.5 to 2 are apart for tol = 0.4, since the gap is 0.5, but not for
    // tol = 0.5.
    if (aMin - bMax > tol || bMin - aMax > tol) return true;
  }
  return false;
}

}  // namespace

int EdgeEdgeCrossingPoint(kernel::Kernel& k, const int* ab, const int* pq, const int* cd, double* out, double tol) {
  if (ab == nullptr || pq == nullptr || cd == nullptr || out == nullptr) return 1;
  const int a = ab[0], b = ab[1], c = cd[0], d = cd[1];
  if ((a == c && b == d) || (a == d && b == c)) return 1;
  const bool aShared = a == c || a == d;
  const bool bShared = b == c || b == d;
  if (aShared || bShared) {
    // x is the end of ab that cd does not share. It is measured against the segment cd, not its
    // whole line, and pq plays no part in this case.
    const int x = aShared ? b : a;
    const double d2 = kernel::KernelMesh::PointSegmentSquaredDistance(VertexPoint(k.mesh, x), VertexPoint(k.mesh, c),
                                                                      VertexPoint(k.mesh, d));
    if (!(d2 < tol * tol)) return 1;
    std::copy(VertexPoint(k.mesh, x), VertexPoint(k.mesh, x) + 3, out);
    return 0;
  }
  const double* P = VertexPoint(k.mesh, pq[0]);
  const double* Q = VertexPoint(k.mesh, pq[1]);
  const double* seg[2] = {P, Q};
  const double* edge[2] = {VertexPoint(k.mesh, c), VertexPoint(k.mesh, d)};
  if (RangesApart(edge, 2, seg, 2, tol)) return 1;
  const double bound = 6.0 * tol * tol * tol;
  const double volume = k.measures.volume(k, a, b, c, d);
  // Written as a negated range test so that a volume that is not a number is rejected too. For tol
  // = 0.01 the bound is 6e-6.
  if (!(volume >= -bound && volume <= bound)) return 1;

  const double dc = kernel::KernelMesh::PointSegmentSquaredDistance(VertexPoint(k.mesh, c), VertexPoint(k.mesh, a),
                                                                    VertexPoint(k.mesh, b));
  const double dd = kernel::KernelMesh::PointSegmentSquaredDistance(VertexPoint(k.mesh, d), VertexPoint(k.mesh, a),
                                                                    VertexPoint(k.mesh, b));
  // The end of cd farther from ab serves as origin for the side test below; on a tie it is c.
  const double* base = dc >= dd ? VertexPoint(k.mesh, c) : VertexPoint(k.mesh, d);
  const double* other = dc >= dd ? VertexPoint(k.mesh, d) : VertexPoint(k.mesh, c);
  double u[3], w[3], n[3];
  kernel::Sub3(other, base, u);
  kernel::Sub3(VertexPoint(k.mesh, a), base, w);
  // n is normal to the plane through cd and a, and is oriented by a. The side function is
  // therefore positive on a's side of the line cd and negative beyond it. With base (0,0,0), other
  // (0,1,0) and a (-1,0,0), n is (0,0,1); a itself gives 1 and the point (2,0,0) gives -2. If a
  // lies on the line, n is zero and the bisection returns P.
  kernel::Cross3(u, w, n);
  Bisect(P, Q,
         [&](const double* m) {
           double mb[3], s[3];
           kernel::Sub3(m, base, mb);
           kernel::Cross3(u, mb, s);
           return kernel::Dot3(s, n);
         },
         out);
  return 0;
}

int EdgeTriangleCrossingPoint(kernel::Kernel& k, const int* ab, const int* pq, const int* tri, double* out,
                              double tol) {
  if (ab == nullptr || pq == nullptr || tri == nullptr || out == nullptr) return 1;
  const double* T[3] = {VertexPoint(k.mesh, tri[0]), VertexPoint(k.mesh, tri[1]), VertexPoint(k.mesh, tri[2])};
  const double* P = VertexPoint(k.mesh, pq[0]);
  const double* Q = VertexPoint(k.mesh, pq[1]);
  const double* seg[2] = {P, Q};
  if (RangesApart(T, 3, seg, 2, tol)) return 1;
  const int a = ab[0], b = ab[1];
  const bool aCorner = a == tri[0] || a == tri[1] || a == tri[2];
  const bool bCorner = b == tri[0] || b == tri[1] || b == tri[2];
  // Both ends are corners, so ab is a side of the triangle and does not cross it.
  if (aCorner && bCorner) return 1;
  if (aCorner || bCorner) {
    const int x = aCorner ? b : a;
    if (PointPlaneSignedDistance(VertexPoint(k.mesh, x), T[0], T[1], T[2]) > tol) return 1;
    const double* corner = VertexPoint(k.mesh, aCorner ? a : b);
    std::copy(corner, corner + 3, out);
    return 0;
  }
  const double bound = 6.0 * tol * tol * tol;
  const auto volume = [&](int v0, int v1, int v2, int v3) { return k.measures.volume(k, v0, v1, v2, v3); };
  // The signs depend on direction: a must be above the triangle and b below it, each within the
  // bound. An edge running the other way is rejected here, so callers must order ab to suit the
  // triangle's orientation.
  if (volume(tri[0], tri[1], tri[2], a) < -bound) return 1;
  if (volume(tri[0], tri[1], tri[2], b) > bound) return 1;
  // The three side tests take the corners in cyclic order, so that one sign means inside for each
  // of them. A line through a side or corner passes within the bound.
  if (volume(a, b, tri[0], tri[1]) > bound) return 1;
  if (volume(a, b, tri[1], tri[2]) > bound) return 1;
  if (volume(a, b, tri[2], tri[0]) > bound) return 1;

  double n[3];
  kernel::TriangleUnitNormal(T[0], T[1], T[2], n);
  // The height above the plane is the side function, positive on the side where a is expected.
  // With p at height 2 and q at height -1, the midpoint has height 0.5 and becomes the lower end,
  // 0.75 has height -0.25 and becomes the upper end, and the result tends to 2/3.
  Bisect(P, Q,
         [&](const double* m) {
           double d[3];
           kernel::Sub3(m, T[0], d);
           return kernel::Dot3(d, n);
         },
         out);
  return 0;
}

double PointTriangleSquaredDistance(const double* p, const double* a, const double* b, const double* c,
                                    double* closest, double* sides) {
  return kernel::KernelMesh::PointTriangleSquaredDistance(p, a, b, c, closest, sides);
}

double PointPlaneSignedDistance(const double* p, const double* a, const double* b, const double* c,
                                double* projected) {
  double e1[3], e2[3], n[3], d[3];
  kernel::Sub3(b, a, e1);
  kernel::Sub3(c, a, e2);
  kernel::Cross3(e1, e2, n);
  kernel::Vector3Normalize(n);
  kernel::Sub3(p, a, d);
  // The distance is to the unbounded plane, so p may project outside the triangle. For a (0,0,0),
  // b (1,0,0), c (0,1,0) and p (3,4,5) it is 5, with the projection at (3,4,0). Exchanging b and c
  // turns the sign.
  const double distance = kernel::Dot3(d, n);
  if (projected != nullptr) {
    for (int i = 0; i < 3; ++i) projected[i] = p[i] - distance * n[i];
  }
  return distance;
}

}  // namespace kyt::surface
