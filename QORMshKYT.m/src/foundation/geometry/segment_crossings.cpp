/*
 * Decides whether two segments meet and builds the angle cosine and the segment-plane point that
 * go with such tests. The segment test runs from cheap to costly: separated boxes, then
 * non-coplanar points, then the collinear case, and only then the straddle test, which relies on
 * the earlier steps having left four nearly coplanar points that are not collinear. The functions
 * share no state and work on the caller's points alone.
 */
#include "foundation/geometry/segment_crossings.hpp"

#include <algorithm>
#include <cmath>

#include "foundation/geometry/orientation.hpp"
#include "foundation/geometry/triangle_measures.hpp"
#include "foundation/geometry/vector3.hpp"

namespace kyt::kernel {

namespace {

// ((q - a) x (b - a)) . (p - a): the side of p with respect to the plane through a, b, q.
double SideOf(const double* q, const double* a, const double* b, const double* p) {
  double qa[3], ba[3], pa[3], c[3];
  Sub3(q, a, qa);
  Sub3(b, a, ba);
  Sub3(p, a, pa);
  Cross3(qa, ba, c);
  return Dot3(c, pa);
}

}  // namespace

double SegmentSegmentIntersection(const double* p0, const double* p1, const double* p2, const double* p3) {
  constexpr double kBoxMargin = 1e-4;
  constexpr double kFlat = 1e-12;
  for (int i = 0; i < 3; ++i) {
    if (std::min(p0[i], p1[i]) - std::max(p2[i], p3[i]) > kBoxMargin) return 0.0;
    if (std::max(p0[i], p1[i]) - std::min(p2[i], p3[i]) < -kBoxMargin) return 0.0;
  }
  const double volume = OrientedVolume(p0, p1, p2, p3);
  // Written as a negated range so that a NaN volume is also answered with 0.
  if (!(volume > -kFlat && volume < kFlat)) return 0.0;

  const double* triangles[4][3] = {{p0, p1, p2}, {p0, p1, p3}, {p2, p3, p0}, {p2, p3, p1}};
  int best = 0;
  double bestArea = -1.0;
  for (int i = 0; i < 4; ++i) {
    const double area = TriangleAreaMeasure(triangles[i][0], triangles[i][1], triangles[i][2]);
    // The measure is twice the area. Above 1000 the triangle is accepted as reference at once,
    // without looking for a larger one.
    if (area > 1000.0) {
      best = i;
      bestArea = area;
      break;
    }
    if (area > bestArea) {
      best = i;
      bestArea = area;
    }
  }
  if (bestArea <= 1e-8) {
    double a[3], b[3];
    Sub3(p1, p2, a);
    Sub3(p0, p2, b);
    // The product is negative when p0 and p1 lie on opposite sides of p2 and zero when p2
    // coincides with an end, so touching counts as meeting. On a line with p0 = 0, p1 = 2 and p2 =
    // 1 it is 1 x (-1) = -1.
    if (Dot3(a, b) <= 0.0) return 1.0;
    Sub3(p1, p3, a);
    Sub3(p0, p3, b);
    return Dot3(a, b) <= 0.0 ? 1.0 : 0.0;
  }

  double n[3];
  TriangleUnitNormal(triangles[best][0], triangles[best][1], triangles[best][2], n);
  const double* points[4] = {p0, p1, p2, p3};
  double h = 0.0;
  for (int i = 0; i < 4; ++i) {
    for (int j = i + 1; j < 4; ++j) h += std::sqrt(SquaredDistance3(points[i], points[j]));
  }
  h /= 6.0;
  double q[3];
  // The apex q is the mean of the points lifted by h, their mean pairwise distance, so the lift
  // scales with the segments. A plane through q and one segment then cuts the common plane along
  // that segment's line. For the diagonals of a unit square h is (4 + 2.83) / 6, about 1.14.
  for (int i = 0; i < 3; ++i) q[i] = (p0[i] + p1[i] + p2[i] + p3[i]) / 4.0 + h * n[i];

  const double s2 = SideOf(q, p0, p1, p2);
  const double s3 = SideOf(q, p0, p1, p3);
  // Both ends must be clearly on one side to reject; an end within kFlat of the plane passes, so a
  // touching end is not lost.
  if ((s2 < -kFlat && s3 < -kFlat) || (s2 > kFlat && s3 > kFlat)) return 0.0;
  const double s0 = SideOf(q, p2, p3, p0);
  if (std::fabs(s0) <= kFlat) return 1.0;
  const double s1 = SideOf(q, p2, p3, p1);
  // The sign of s0 fixes the side of p0, and p1 rejects the pair only when it is clearly on that
  // same side.
  if (s0 > 0.0 ? s1 > kFlat : s1 < -kFlat) return 0.0;
  return 1.0;
}

double AngleCosine(const double* a, const double* m, const double* c) {
  double u[3], v[3];
  Sub3(a, m, u);
  Sub3(c, m, v);
  const double dot = Dot3(u, v);
  const double lengths = SquaredNorm3(u) * SquaredNorm3(v);
  // The product of squared lengths is the divisor's square; when it is zero the dot product is
  // handed back instead of dividing.
  if (!(lengths > 0.0)) return dot;
  return std::clamp(dot / std::sqrt(lengths), -1.0, 1.0);
}

int TriangleNormalProjection(const double* p0, const double* p1, const double* t0, const double* t1,
                             const double* t2, double* out) {
  double e1[3], e2[3], n[3];
  Sub3(t1, t0, e1);
  Sub3(t2, t0, e2);
  Cross3(e1, e2, n);
  const double length = std::sqrt(SquaredNorm3(n));
  // Collinear t0, t1, t2 leave n zero, so both distances below are 0 and tau keeps its default
  // near p1.
  for (double& x : n) x = length > 0.0 ? x / length : 0.0;
  double d0[3], d1[3];
  Sub3(p0, t0, d0);
  Sub3(p1, t0, d1);
  const double s0 = Dot3(n, d0);
  const double s1 = Dot3(n, d1);
  double tau = 0.99999999;
  if (std::fabs(s0 - s1) >= 1e-8) {
    // s0 and s1 are signed distances of the ends to the plane. With s0 = 2 and s1 = -6, tau is
    // 0.25. Ends on the same side put tau outside the segment: 1 and 3 give -0.5, raised to 1e-8,
    // while 3 and 1 give 1.5, lowered to 0.99999999.
    tau = s0 / (s0 - s1);
    if (tau <= 0.0) tau = 1e-8;
    if (tau >= 1.0) tau = 0.99999999;
  }
  for (int i = 0; i < 3; ++i) out[i] = p0[i] + tau * (p1[i] - p0[i]);
  return 1;
}

}  // namespace kyt::kernel
