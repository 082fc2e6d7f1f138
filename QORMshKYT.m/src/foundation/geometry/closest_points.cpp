// Closest points of lines, segments and triangles.
#include "foundation/geometry/closest_points.hpp"

#include <algorithm>
#include <cmath>

#include "foundation/geometry/mesh_geometry_ops.hpp"
#include "foundation/geometry/vector3.hpp"

namespace kyt::kernel {

namespace {

// Finds nearest points by writing each line or segment as a start plus a parameter times its
// direction and solving for both parameters. The segment meeting test solves the infinite lines,
// then checks the midpoint against both segments; the triangle search tries vertices first and
// clamped edge pairs after. One epsilon serves direction components, squared distances, dot
// products and a determinant of fourth power in length, so its effect depends on the coordinate
// scale.
constexpr double kClosestEpsilon = 1e-8;

bool IsNullDirection(const double* d) {
  return std::fabs(d[0]) < kClosestEpsilon && std::fabs(d[1]) < kClosestEpsilon && std::fabs(d[2]) < kClosestEpsilon;
}

void PointAlong(const double* p, const double* d, double s, double* out) {
  for (int i = 0; i < 3; ++i) out[i] = p[i] + s * d[i];
}

void Copy3(const double* p, double* out) {
  for (int i = 0; i < 3; ++i) out[i] = p[i];
}

}  // namespace

bool LineClosestPoints(const double* a0, const double* a1, const double* b0, const double* b1, double* pa,
                       double* pb, double* sa, double* sb) {
  double dA[3], dB[3], r[3];
  Sub3(a1, a0, dA);
  Sub3(b1, b0, dB);
  if (IsNullDirection(dA) || IsNullDirection(dB)) return false;
  const double aa = Dot3(dA, dA), ab = Dot3(dA, dB), bb = Dot3(dB, dB);
  const double den = aa * bb - ab * ab;
  if (std::fabs(den) < kClosestEpsilon) return false;
  Sub3(a0, b0, r);
  const double ar = Dot3(dA, r), br = Dot3(dB, r);
  const double s = (ab * br - bb * ar) / den;
  const double t = (aa * br - ab * ar) / den;
  // pa is written before b0 is last read, so pa must not alias b0.
  PointAlong(a0, dA, s, pa);
  PointAlong(b0, dB, t, pb);
  if (sa != nullptr) *sa = s;
  if (sb != nullptr) *sb = t;
  return true;
}

bool SegmentsIntersect(const double* a0, const double* a1, const double* b0, const double* b1, double tol2,
                       double* out) {
  double pa[3], pb[3];
  if (!LineClosestPoints(a0, a1, b0, b1, pa, pb)) return false;
  if (!(SquaredDistance3(pa, pb) < tol2)) return false;
  double m[3];
  for (int i = 0; i < 3; ++i) m[i] = 0.5 * (pa[i] + pb[i]);
  // The lines' closest points may lie beyond the segment ends, so the midpoint must also be near
  // each segment itself. `out` stays untouched until both tests pass.
  if (!(KernelMesh::PointSegmentSquaredDistance(m, a0, a1) < tol2)) return false;
  if (!(KernelMesh::PointSegmentSquaredDistance(m, b0, b1) < tol2)) return false;
  Copy3(m, out);
  return true;
}

double SegmentClosestPoints(const double* a0, const double* a1, const double* b0, const double* b1, double* pa,
                            double* pb) {
  double dA[3], dB[3], r[3];
  Sub3(a1, a0, dA);
  Sub3(b1, b0, dB);
  Sub3(a0, b0, r);
  const double aa = Dot3(dA, dA), bb = Dot3(dB, dB), br = Dot3(dB, r);
  double s = 0.0, t = 0.0;
  if (!(aa > 0.0) && !(bb > 0.0)) {
    // Both points.
  } else if (!(aa > 0.0)) {
    // r runs from b0 to a0, so br / bb is the projection of the point a0 on segment b.
    t = std::clamp(br / bb, 0.0, 1.0);
  } else {
    const double ar = Dot3(dA, r);
    if (!(bb > 0.0)) {
      s = std::clamp(-ar / aa, 0.0, 1.0);
    } else {
      const double ab = Dot3(dA, dB);
      const double den = aa * bb - ab * ab;
      // Parallel segments: any s serves; 0 keeps the answer deterministic.
      s = den > 0.0 ? std::clamp((ab * br - ar * bb) / den, 0.0, 1.0) : 0.0;
      t = (ab * s + br) / bb;
      // Clamping t invalidates s, so s is projected again from the chosen end of b. With a from
      // (0,0,0) to (4,0,0) and b from (1,1,0) to (3,2,0), s = -0.25 clamps to 0 and t = -0.6 to 0;
      // then s = 4 / 16 = 0.25, giving squared distance 1.
      if (t < 0.0) {
        t = 0.0;
        s = std::clamp(-ar / aa, 0.0, 1.0);
      } else if (t > 1.0) {
        t = 1.0;
        s = std::clamp((ab - ar) / aa, 0.0, 1.0);
      }
    }
  }
  PointAlong(a0, dA, s, pa);
  PointAlong(b0, dB, t, pb);
  return SquaredDistance3(pa, pb);
}

double TriangleClosestPoints(const double* const a[3], const double* const b[3], double* pa, double* pb) {
  double best = -1.0;
  double closest[3];
  for (int i = 0; i < 3; ++i) {
    const double da = KernelMesh::PointTriangleSquaredDistance(a[i], b[0], b[1], b[2], closest);
    // The negative start makes the first vertex always accepted, so pa and pb are set before any
    // later comparison.
    if (best < 0.0 || da < best) {
      best = da;
      Copy3(a[i], pa);
      Copy3(closest, pb);
    }
  }
  for (int i = 0; i < 3; ++i) {
    const double db = KernelMesh::PointTriangleSquaredDistance(b[i], a[0], a[1], a[2], closest);
    if (db < best) {
      best = db;
      Copy3(closest, pa);
      Copy3(b[i], pb);
    }
  }
  if (!(best > kClosestEpsilon)) return best;
  // Edge e of a triangle joins the two vertices other than vertex e.
  for (int ea = 0; ea < 3; ++ea) {
    const double* a0 = a[(ea + 1) % 3];
    const double* a1 = a[(ea + 2) % 3];
    for (int eb = 0; eb < 3; ++eb) {
      const double* b0 = b[(eb + 1) % 3];
      const double* b1 = b[(eb + 2) % 3];
      double x[3], y[3], v[3], ax[3], by[3];
      const double d2 = SegmentClosestPoints(a0, a1, b0, b1, x, y);
      Sub3(y, x, v);
      Sub3(a[ea], x, ax);
      Sub3(b[eb], y, by);
      // The planes through x and y perpendicular to v then have triangle a on one side and b on
      // the other, up to the epsilon. No other pair of points can be nearer, so the first match
      // ends the search.
      if (Dot3(ax, v) < kClosestEpsilon && Dot3(by, v) > kClosestEpsilon && d2 < best) {
        Copy3(x, pa);
        Copy3(y, pb);
        return d2;
      }
    }
  }
  return best;
}

}  // namespace kyt::kernel
