/*
 * Computes point-to-plane and tetrahedron heights as quotients, squared cross-product terms for
 * the first and volume over face area for the second, answering 0 where no divisor is usable.
 */
#include "foundation/geometry/plane_distance.hpp"

#include <cmath>
#include <limits>

#include "foundation/geometry/orientation.hpp"
#include "foundation/geometry/triangle_measures.hpp"

namespace kyt::kernel {

double SquaredDistanceToPlane(const double* p, const double* a, const double* b, const double* c) {
  const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
  const double nn = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
  // Only a cross product whose squared length is exactly zero is caught here; it would otherwise
  // divide by zero.
  if (nn == 0) return 0;
  const double d = (p[0] - a[0]) * n[0] + (p[1] - a[1]) * n[1] + (p[2] - a[2]) * n[2];
  return d * d / nn;
}

double TetraMinHeight(const double* a, const double* b, const double* c, const double* d) {
  const double volume = std::fabs(OrientedVolume(a, b, c, d)) / 6;
  const double* faces[4][3] = {{b, c, d}, {a, c, d}, {a, b, d}, {a, b, c}};
  double best = std::numeric_limits<double>::infinity();
  for (const auto& f : faces) {
    const double area = TriangleArea(f[0], f[1], f[2]);
    // A height is 3 V / area, so the largest face gives the smallest one. For the unit corner
    // tetrahedron V is 1/6: the three faces of area 0.5 give 1, the slanted face of about 0.866
    // gives 0.577, which is returned.
    if (area > 0) best = std::fmin(best, 3 * volume / area);
  }
  return std::isinf(best) ? 0 : best;
}

}  // namespace kyt::kernel
