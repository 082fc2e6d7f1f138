#pragma once
// The quality factors shared by the element measures (element_measures.hpp). Internal to
// the quality sources: inline, because they run in the innermost loop of every operator.
#include <algorithm>
#include <cmath>

#include "foundation/geometry/angles.hpp"
#include "foundation/geometry/orientation.hpp"
#include "foundation/geometry/vector3.hpp"

namespace kyt::kernel::quality_detail {

// Above this many degrees the cubic screen of acos gives way to the exact angle.
inline constexpr double kDihedralScreenAngle = 150.0;

// x^e, odd in x: x when e = 1, x^e for x >= 0, -((-x)^e) otherwise.
inline double SignedPower(double x, double e) {
  if (e == 1.0) return x;
  return x >= 0.0 ? std::pow(x, e) : -std::pow(-x, e);
}

// Metric length squared of the edge vector u: max(0, u^T M u); with a null metric, |u|^2.
inline double MetricLength2(const double* m, const double* u) {
  if (!m) return SquaredNorm3(u);
  const double q = m[0] * u[0] * u[0] + m[2] * u[1] * u[1] + m[5] * u[2] * u[2] +
                   2.0 * (m[1] * u[0] * u[1] + m[3] * u[0] * u[2] + m[4] * u[1] * u[2]);
  return q > 0.0 ? q : 0.0;
}

// sqrt(det M) when the determinant is positive, else 0; 1 for a null (unit) metric.
inline double MetricDeterminantRoot(const double* m) {
  if (!m) return 1.0;
  const double xx = m[0], xy = m[1], yy = m[2], xz = m[3], yz = m[4], zz = m[5];
  const double det = xx * (yy * zz - yz * yz) - xy * (xy * zz - yz * xz) + xz * (xy * yz - yy * xz);
  return det > 0.0 ? std::sqrt(det) : 0.0;
}

// Sums over the listed edges of an element: Euclidean squared lengths (when wanted),
// metric squared lengths and the edge-length defect 1 - min(l^2, 1/l^2).
struct EdgeSums {
  double euclidean = 0.0;
  double metric = 0.0;
  double lengthDefect = 0.0;
};

template <int N>
inline EdgeSums SumEdges(const double* const* p, const int (&edges)[N][2], const double* m, bool wantEuclidean,
                         bool wantMetric) {
  EdgeSums s;
  for (int i = 0; i < N; ++i) {
    double u[3];
    Sub3(p[edges[i][1]], p[edges[i][0]], u);
    if (wantEuclidean) s.euclidean += SquaredNorm3(u);
    if (wantMetric) {
      const double l2 = MetricLength2(m, u);
      s.metric += l2;
      // l^2 <= 1 keeps l^2; a longer edge scores 1/l^2 (no division by a zero length).
      s.lengthDefect += 1.0 - (l2 <= 1.0 ? l2 : 1.0 / l2);
    }
  }
  return s;
}

// Largest dihedral angle in degrees over the listed normal pairs, capped at 180. The
// normals of each pair point both into or both out of the element, so the dihedral
// angle is 180 - acos(n_i . n_j). A cubic screen of acos avoids the exact call below
// 150 degrees.
template <int N>
inline double LargestDihedral(const double (*normals)[3], const int (&pairs)[N][2]) {
  double amax = 0.0;
  for (int i = 0; i < N; ++i) {
    const double c = std::clamp(Dot3(normals[pairs[i][0]], normals[pairs[i][1]]), -1.0, 1.0);
    double a = 180.0 - (1.5707963267948966 - 0.8726646259971648 * c - 0.6981317007977321 * c * c * c) *
                           kDihedralDegreesPerRadian;
    if (a >= kDihedralScreenAngle) a = 180.0 - std::acos(c) * kDihedralDegreesPerRadian;
    amax = std::max(amax, a);
  }
  return std::min(amax, 180.0);
}

// Dihedral factor: 1 up to 150 degrees, then linear down to 0 at 180.
inline double DihedralFactor(double amax) { return amax > kDihedralScreenAngle ? (180.0 - amax) / 30.0 : 1.0; }

// Per-face scores combined as 0.9 x the smallest (starting from 1) + 0.1 x the mean.
struct FaceScores {
  double smallest = 1.0;
  double sum = 0.0;
  int count = 0;
  void Add(double f) {
    smallest = std::min(smallest, f);
    sum += f;
    ++count;
  }
  double Combined() const { return 0.9 * smallest + 0.1 * (count > 0 ? sum / count : 0.0); }
};

// Corner-angle score of a triangle from its three corner angles (degrees).
inline double TriangleCornerScore(double a0, double a1, double a2) {
  const double amin = std::min({a0, a1, a2});
  const double amax = std::max({a0, a1, a2});
  return 1.0 - std::max((60.0 - amin) / 60.0, (amax - 60.0) / 120.0);
}

// Corner-angle score of a quadrilateral from its four corner angles (degrees).
inline double QuadCornerScore(double a0, double a1, double a2, double a3) {
  const double amin = std::min({a0, a1, a2, a3});
  const double amax = std::max({a0, a1, a2, a3});
  return 1.0 - std::max((90.0 - amin) / 90.0, (amax - 90.0) / 90.0);
}

// Planarity score of the quadrilateral (a, b, c, d) in [0, 1]: how well both diagonal
// splittings keep their two triangle normals aligned.
inline double QuadPlanarityScore(const double* a, const double* b, const double* c, const double* d) {
  double n1[3], n2[3], n3[3], n4[3];
  TriangleUnitNormal(a, b, c, n1);
  TriangleUnitNormal(a, c, d, n2);
  TriangleUnitNormal(a, b, d, n3);
  TriangleUnitNormal(b, c, d, n4);
  return std::min((Dot3(n1, n2) + 1.0) / 2.0, (Dot3(n3, n4) + 1.0) / 2.0);
}

// Smallest true volume (volume measure / 6) over the listed tetrahedra of an element.
template <int N>
inline double SmallestSubVolume(const double* const* p, const int (&tetras)[N][4]) {
  double vmin = HUGE_VAL;
  for (int i = 0; i < N; ++i) {
    const int* t = tetras[i];
    vmin = std::min(vmin, OrientedVolume(p[t[0]], p[t[1]], p[t[2]], p[t[3]]) * 0.16666666666666666);
  }
  return vmin;
}

// Shape factor of a mixed element: constant x Vmin / S^(3/2) when S^(3/2) is positive,
// else 0; the exponent applies only to a positive value.
inline double MixedShapeFactor(double constant, double vmin, double s, double scale, double e) {
  double q = 0.0;
  if (s > 0.0) {
    const double s32 = s * std::sqrt(s);
    if (s32 > 0.0) q = scale * constant * vmin / s32;
  }
  return q > 0.0 ? SignedPower(q, e) : q;
}

// Final sign rule and clamp of every element measure.
inline double FinishQuality(double q, bool hasShapeFactor, double volume) {
  if (!hasShapeFactor && !(volume > 0.0) && q > 0.0) q = -q;
  return std::clamp(q, -1.0, 1.0);
}

}  // namespace kyt::kernel::quality_detail
