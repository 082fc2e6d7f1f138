// Classification of a segment against a triangle, with a tolerance scaled by the cube of
// the configuration's extent so that it holds in any unit.
#include <algorithm>
#include <cmath>

#include "foundation/geometry/orientation.hpp"
#include "kernel/operations/faces/face_ops.hpp"

namespace kyt::kernel {

double SegmentTriangleIntersection(const void*, const double* p, const double* q, const double* a,
                                   const double* b, const double* c) {
  // Box rejection. The extent L is that of p, q, a and b only: c may lie far off without
  // loosening the tolerance.
  double extent = 0.0;
  for (int i = 0; i < 3; ++i) {
    const double segLo = std::min(p[i], q[i]), segHi = std::max(p[i], q[i]);
    const double triLo = std::min({a[i], b[i], c[i]}), triHi = std::max({a[i], b[i], c[i]});
    if (segLo - triHi > 1e-8 || triLo - segHi > 1e-8) return 0.0;
    const double lo = std::min(segLo, std::min(a[i], b[i]));
    const double hi = std::max(segHi, std::max(a[i], b[i]));
    extent = std::max(extent, hi - lo);
  }
  const double cube = extent * extent * extent;
  const double eps = cube * 1e-12;
  const double d1 = OrientedVolume(a, b, c, p);
  const double d2 = OrientedVolume(a, b, c, q);

  // s: the side p counts as being on; v: 1 for a crossing of the plane, 0.5 for a touch.
  int s;
  double v;
  if (d1 < -eps) {
    s = -1;
    v = d2 < -eps ? 0.0 : (d2 < eps ? 0.5 : 1.0);
  } else if (d1 > eps) {
    s = 1;
    v = d2 > eps ? 0.0 : (d2 > -eps ? 0.5 : 1.0);
  } else {
    v = 0.5;
    if (std::fabs(d2) > std::fabs(d1)) {
      s = d2 > 0.0 ? -1 : 1;
    } else {
      s = d1 > 0.0 ? 1 : -1;
    }
  }
  if (std::fabs(d1) > eps && v == 0.0) return 0.0;
  if (d1 == 0.0 && d2 == 0.0) return 0.5;

  // Signed volumes of the segment against the three sides, all positive when the line
  // pierces the interior. The third follows from the other two and D when D is large
  // enough for the identity e1 + e2 + e3 = D to be accurate.
  double e1 = OrientedVolume(b, a, p, q);
  double e2 = OrientedVolume(a, c, p, q);
  double e3, D;
  if (s > 0) {
    D = d1 - d2;
    e3 = D > 1.0 ? D - e1 - e2 : OrientedVolume(c, b, p, q);
  } else {
    D = d2 - d1;
    e1 = -e1;
    e2 = -e2;
    e3 = D > 1.0 ? D - e1 - e2 : -OrientedVolume(c, b, p, q);
  }
  const double m = std::min({e1, e2, e3});
  if (m == 0.0 && D == 0.0) return 0.5;
  if (m < -eps) return 0.0;
  if (m >= eps) return v;
  const double tiny = cube * 1e-15;
  if (m >= tiny) return 0.75 * v;
  if (m >= -tiny) return 0.5 * v;
  return 0.25 * v;
}

}  // namespace kyt::kernel
