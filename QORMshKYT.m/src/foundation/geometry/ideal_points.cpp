// Ideal-point constructions of the ball optimizer.
#include "foundation/geometry/ideal_points.hpp"

#include <cmath>

#include "foundation/geometry/mesh_geometry_ops.hpp"
#include "foundation/geometry/orientation.hpp"
#include "foundation/geometry/vector3.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"

namespace kyt::kernel {

namespace {
// sqrt(3) / 2: the height of an equilateral triangle per unit side.
constexpr double kEquilateralHeight = 0.86602540378;

}  // namespace

int RegularApexPoint(const double* a, const double* b, const double* c, double* out) {
  if (a == nullptr || b == nullptr || c == nullptr || out == nullptr) return 0;
  return RegularApexPointOf(a, b, c, out);
}

// Places the corner v of the cycle q on the sphere whose diameter joins its two neighbours A and
// B, so the angle A-out-B is 90 degrees. Returns 0, with out untouched, when v is not in q.
int KernelMesh::RightAnglePointOppositeEdge(const Kernel& k, int v, const int* q, double* out) {
  if (q == nullptr || out == nullptr) return 0;
  int ia, ib, ic;
  // A and B are the slots before and after v, C the slot across: v = q[1] gives q[0], q[2] and
  // q[3].
  if (v == q[0]) {
    ia = q[3], ib = q[1], ic = q[2];
  } else if (v == q[1]) {
    ia = q[0], ib = q[2], ic = q[3];
  } else if (v == q[2]) {
    ia = q[1], ib = q[3], ic = q[0];
  } else if (v == q[3]) {
    ia = q[2], ib = q[0], ic = q[1];
  } else {
    return 0;
  }
  const double* A = VertexPoint(k.mesh, ia);
  const double* B = VertexPoint(k.mesh, ib);
  const double* C = VertexPoint(k.mesh, ic);
  double mid[3], d[3];
  for (int i = 0; i < 3; ++i) mid[i] = (A[i] + B[i]) / 2.0;
  Sub3(mid, C, d);
  const double ld = std::sqrt(SquaredNorm3(d));
  // With C on the midpoint there is no direction to divide by; the negated test also rejects NaN.
  if (!(ld > 0.0)) return 0;
  const double r = std::sqrt(SquaredDistance3(A, B)) / 2.0;
  // A = (1,0,0), B = (-1,0,0), C = (0,-2,0) give r = 1 and out = (0,1,0), beyond the midpoint from
  // C.
  for (int i = 0; i < 3; ++i) out[i] = mid[i] + r * d[i] / ld;
  return 1;
}

int KernelMesh::EquilateralApexPoint(const Kernel& k, int v, const int* t, double* out) {
  if (t == nullptr || out == nullptr) return 0;
  int iu, iw;
  // Every case keeps (v, iw, iu) a cyclic rotation of t, so the normal's direction does not depend
  // on which corner is v.
  if (v == t[0]) {
    iu = t[2], iw = t[1];
  } else if (v == t[1]) {
    iu = t[0], iw = t[2];
  } else if (v == t[2]) {
    iu = t[1], iw = t[0];
  } else {
    return 0;
  }
  const double* P = VertexPoint(k.mesh, v);
  const double* U = VertexPoint(k.mesh, iu);
  const double* W = VertexPoint(k.mesh, iw);
  double n[3], e[3], ne[3];
  TriangleUnitNormal(P, W, U, n);
  Sub3(U, W, e);
  // n is a unit vector perpendicular to e, so ne lies in the triangle's plane with the length of
  // side UW, and the height factor scales it directly.
  Cross3(n, e, ne);
  for (int i = 0; i < 3; ++i) out[i] = (U[i] + W[i]) / 2.0 + kEquilateralHeight * ne[i];
  return 1;
}

}  // namespace kyt::kernel
