// The plane, line and box tests of the target tracing.
#include <algorithm>
#include <cmath>

#include "foundation/geometry/vector3.hpp"
#include "volume/morphing/tracing/front_tracer.hpp"

namespace kyt::volume {

namespace {

// Works on bare double[3] points without reading the mesh or the tracer. The line intersection is
// the base: boxed in by both segments it becomes the segment crossing, and boxed in by two medians
// it gives the centroid. The plane test stands apart and returns a class of crossing instead of a
// yes or no. Results for the callers are written only on success, so an output point keeps its old
// contents after a miss.
constexpr double kOnPlane = 0.001;
constexpr double kParallel = 1e-6;
constexpr double kLinesApart = 0.0001;  // squared
constexpr double kMedianBoxWidening = 0.001;

bool UnitDirection(const double* from, const double* to, double* u) {
  kernel::Sub3(to, from, u);
  const double l2 = kernel::SquaredNorm3(u);
  if (!(l2 > 0.0)) return false;
  const double l = std::sqrt(l2);
  for (int i = 0; i < 3; ++i) u[i] /= l;
  return true;
}

void Middle(const double* a, const double* b, double* m) {
  for (int i = 0; i < 3; ++i) m[i] = 0.5 * (a[i] + b[i]);
}

}  // namespace

// Returns 0 for both ends on one side, 1 for ends on opposite sides, 0.5 for one end in the plane
// and 0.25 for both. n must be a unit vector, or kOnPlane is no distance.
double SegmentPlaneCrossing(const double* s, const double* e, const double* a, const double* n, double* point) {
  double sa[3], ea[3];
  kernel::Sub3(s, a, sa);
  kernel::Sub3(e, a, ea);
  const double ds = kernel::Dot3(sa, n);
  const double de = kernel::Dot3(ea, n);
  double crossing = 0.0;
  if (ds > kOnPlane) {
    crossing = de >= kOnPlane ? 0.0 : de < -kOnPlane ? 1.0 : 0.5;
  } else if (ds <= -kOnPlane) {
    crossing = de <= -kOnPlane ? 0.0 : de > kOnPlane ? 1.0 : 0.5;
  } else {
    crossing = (de >= -kOnPlane && de < kOnPlane) ? 0.25 : 0.5;
  }
  if (crossing != 0.0 && point != nullptr) {
    double se[3];
    kernel::Sub3(s, e, se);
    const double denominator = kernel::Dot3(se, n);
    // With ds = 2 and de = -1 the denominator is 3 and t = 2/3, so the point lies two thirds of
    // the way from s to e. A zero denominator gives s itself.
    const double t = denominator == 0.0 ? 0.0 : ds / denominator;
    for (int i = 0; i < 3; ++i) point[i] = s[i] - t * se[i];
  }
  return crossing;
}

bool LineIntersection(const double* p0, const double* p1, const double* q0, const double* q1, double* point) {
  double u[3], w[3];
  if (!UnitDirection(p0, p1, u) || !UnitDirection(q0, q1, w)) return false;
  bool same = true, opposite = true;
  for (int i = 0; i < 3; ++i) {
    same = same && std::fabs(u[i] - w[i]) < kParallel;
    opposite = opposite && std::fabs(u[i] + w[i]) < kParallel;
  }
  if (same || opposite) return false;
  const double c = kernel::Dot3(u, w);
  double r[3];
  kernel::Sub3(q0, p0, r);
  const double rw = kernel::Dot3(r, w), ru = kernel::Dot3(r, u);
  // For unit directions this is minus the squared sine of their angle; s and t then locate the
  // closest points of the two lines.
  const double denominator = c * c - 1.0;
  if (denominator == 0.0) return false;
  const double s = (rw * c - ru) / denominator;
  const double t = (rw - ru * c) / denominator;
  double on[3], other[3];
  for (int i = 0; i < 3; ++i) {
    on[i] = p0[i] + s * u[i];
    other[i] = q0[i] + t * w[i];
  }
  // Lines more than 0.01 apart count as skew. The point returned lies on the first line.
  if (kernel::SquaredDistance3(on, other) > kLinesApart) return false;
  for (int i = 0; i < 3; ++i) point[i] = on[i];
  return true;
}

bool InWidenedBox(const double* p, const double* a, const double* b, double tol) {
  for (int i = 0; i < 3; ++i) {
    if (p[i] < std::min(a[i], b[i]) - tol || p[i] > std::max(a[i], b[i]) + tol) return false;
  }
  return true;
}

bool SegmentsCross(const double* p0, const double* p1, const double* q0, const double* q1, double* point,
                   double tol) {
  double x[3];
  if (!LineIntersection(p0, p1, q0, q1, x)) return false;
  if (!InWidenedBox(x, p0, p1, tol) || !InWidenedBox(x, q0, q1, tol)) return false;
  for (int i = 0; i < 3; ++i) point[i] = x[i];
  return true;
}

bool TriangleCentroid(const double* a, const double* b, const double* c, double* g) {
  double ab[3], ac[3], bc[3];
  Middle(a, b, ab);
  Middle(a, c, ac);
  Middle(b, c, bc);
  // The medians from C, B and A, paired (C, B), (C, A), (B, A).
  const double* medians[3][2] = {{c, ab}, {b, ac}, {a, bc}};
  const int pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
  // One pair of medians that meets is enough; the others are tried only when it fails.
  for (const auto& pair : pairs) {
    const double* const* m1 = medians[pair[0]];
    const double* const* m2 = medians[pair[1]];
    double x[3];
    if (!LineIntersection(m1[0], m1[1], m2[0], m2[1], x)) continue;
    if (!InWidenedBox(x, m1[0], m1[1], kMedianBoxWidening) || !InWidenedBox(x, m2[0], m2[1], kMedianBoxWidening)) {
      continue;
    }
    for (int i = 0; i < 3; ++i) g[i] = x[i];
    return true;
  }
  return false;
}

}  // namespace kyt::volume
