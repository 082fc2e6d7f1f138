/*
 * Accepts points near a corner or side first and settles the rest by barycentric coordinates, so
 * the division is reached only when the determinant is large enough.
 */
#include "volume/morphing/point_in_triangle.hpp"

#include <cmath>

#include "foundation/geometry/point_segment_distance.hpp"
#include "foundation/geometry/vector3.hpp"

namespace kyt::volume {

using kernel::Dot3;
using kernel::SquaredDistance3;
using kernel::Sub3;

int PointInTriangle(const double* a, const double* b, const double* c, const double* p, double tol) {
  const double tau = tol * tol;
  if (SquaredDistance3(p, a) < tau || SquaredDistance3(p, b) < tau || SquaredDistance3(p, c) < tau) {
    return kInTriangle;
  }
  const double* sides[3][2] = {{a, b}, {a, c}, {b, c}};
  for (const auto& side : sides) {
    double t = 0.0;
    const double d2 = kernel::PointSegmentDistance(p, side[0], side[1], &t);
    if (t >= 0.0 && t <= 1.0 && d2 < tau) return kInTriangle;
  }
  double u[3], w[3], q[3];
  Sub3(b, a, u);
  Sub3(c, a, w);
  Sub3(p, a, q);
  const double uw = Dot3(u, w), uu = Dot3(u, u), ww = Dot3(w, w), uq = Dot3(u, q), wq = Dot3(w, q);
  const double det = uw * uw - uu * ww;
  if (std::fabs(det) < tau) return kInTriangle;
  // With A (0,0), B (1,0), C (0,1) and P (0.8,0.8), det is -1, s and r are 0.8, and 1 - s - r =
  // -0.6 gives kOutsideAcrossBC. A point beyond two sides gets the code of the first test it
  // fails.
  const double s = (wq * uw - uq * ww) / det;
  if (s <= -tau) return kOutsideAcrossAC;
  const double r = (uq * uw - wq * uu) / det;
  if (r <= -tau) return kOutsideAcrossAB;
  if (1.0 - s - r <= -tau) return kOutsideAcrossBC;
  return kInTriangle;
}

}  // namespace kyt::volume
