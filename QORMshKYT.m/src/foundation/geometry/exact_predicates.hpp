#pragma once
// Exact orientation and in-sphere signs for double coordinates.
//
// Each test first evaluates its determinant in plain floating point together with a
// bound on the rounding error of that evaluation (a multiple of a bound on the permanent,
// the same sum with every term taken in absolute value, from the largest coordinate
// differences); when the value clears the bound its sign is certain. Otherwise the determinant is evaluated exactly over GMP integers on the
// exact values of the doubles. The answer is exact for every input of finite doubles (a
// non-finite coordinate gives 0).
//
// Signs follow the kernel's orientation convention (orientation.hpp): the orientation of
// (a, b, c, d) is the sign of (b - a) . ((c - a) x (d - a)).
#include <algorithm>
#include <cmath>

namespace kyt::kernel {

namespace exact {
// Relative error bounds of the floating-point evaluations below, as multiples of the
// permanent: 9 and 18 units of 2^-53, from 8 and 16 rounded operations on each term,
// with room for the roundings of the bound itself.
inline constexpr double kOrientBound = 9.0 * 0x1p-53;
inline constexpr double kInSphereBound = 18.0 * 0x1p-53;
// Below this permanent, underflow could spoil the bound: the exact path decides.
inline constexpr double kTinyPermanent = 0x1p-960;

// Exact signs, called when the first filter cannot decide: a second filter with the full
// permanent (much tighter when the points lie at very different distances), then the
// exact evaluation.
int OrientationSignExact(const double* a, const double* b, const double* c, const double* d);
int InSphereSignExact(const double* a, const double* b, const double* c, const double* d, const double* e);
}  // namespace exact

// Sign (+1, 0, -1) of (b - a) . ((c - a) x (d - a)), exactly.
inline int OrientationSign(const double* a, const double* b, const double* c, const double* d) {
  const double bx = b[0] - a[0], by = b[1] - a[1], bz = b[2] - a[2];
  const double cx = c[0] - a[0], cy = c[1] - a[1], cz = c[2] - a[2];
  const double dx = d[0] - a[0], dy = d[1] - a[1], dz = d[2] - a[2];
  const double det = bx * (cy * dz - cz * dy) + by * (cz * dx - cx * dz) + bz * (cx * dy - cy * dx);
  // The six terms together are at most 6 X Y Z, X, Y and Z the largest differences per axis.
  const double x = std::max({std::fabs(bx), std::fabs(cx), std::fabs(dx)});
  const double y = std::max({std::fabs(by), std::fabs(cy), std::fabs(dy)});
  const double z = std::max({std::fabs(bz), std::fabs(cz), std::fabs(dz)});
  const double permanent = 6.0 * x * y * z;
  const double bound = exact::kOrientBound * permanent;
  if (det > bound) {
    if (permanent >= exact::kTinyPermanent) return 1;
  } else if (-det > bound) {
    if (permanent >= exact::kTinyPermanent) return -1;
  }
  return exact::OrientationSignExact(a, b, c, d);
}

// Sign of the in-sphere determinant of e against tetrahedron (a, b, c, d): positive when
// e lies inside the sphere through a, b, c, d and the tetrahedron is positively oriented
// (the sign flips with the orientation), 0 when the five points are cospherical or the
// tetrahedron is flat.
inline int InSphereSign(const double* a, const double* b, const double* c, const double* d, const double* e) {
  const double ax = a[0] - e[0], ay = a[1] - e[1], az = a[2] - e[2];
  const double bx = b[0] - e[0], by = b[1] - e[1], bz = b[2] - e[2];
  const double cx = c[0] - e[0], cy = c[1] - e[1], cz = c[2] - e[2];
  const double dx = d[0] - e[0], dy = d[1] - e[1], dz = d[2] - e[2];
  // xy minors of the pairs of rows.
  const double ab = ax * by - bx * ay, bc = bx * cy - cx * by, cd = cx * dy - dx * cy;
  const double da = dx * ay - ax * dy, ac = ax * cy - cx * ay, bd = bx * dy - dx * by;
  // 3 x 3 determinants of the row triples (rows x, y, z); da = -ad.
  const double bcd = bz * cd - cz * bd + dz * bc;
  const double acd = az * cd + cz * da + dz * ac;
  const double abd = az * bd + bz * da + dz * ab;
  const double abc = az * bc - bz * ac + cz * ab;
  const double la = ax * ax + ay * ay + az * az, lb = bx * bx + by * by + bz * bz;
  const double lc = cx * cx + cy * cy + cz * cz, ld = dx * dx + dy * dy + dz * dz;
  const double det = (la * bcd - lb * acd) + (lc * abd - ld * abc);
  // The terms together are at most 4 L x 6 X Y Z, L the largest squared length and X, Y
  // and Z the largest differences per axis.
  const double x = std::max({std::fabs(ax), std::fabs(bx), std::fabs(cx), std::fabs(dx)});
  const double y = std::max({std::fabs(ay), std::fabs(by), std::fabs(cy), std::fabs(dy)});
  const double z = std::max({std::fabs(az), std::fabs(bz), std::fabs(cz), std::fabs(dz)});
  const double l = std::max({la, lb, lc, ld});
  const double permanent = 24.0 * l * x * y * z;
  const double bound = exact::kInSphereBound * permanent;
  if (det > bound) {
    if (permanent >= exact::kTinyPermanent) return 1;
  } else if (-det > bound) {
    if (permanent >= exact::kTinyPermanent) return -1;
  }
  return exact::InSphereSignExact(a, b, c, d, e);
}

// The in-sphere sign with every tie broken by a symbolic perturbation: each point is
// lifted above the paraboloid by an infinitesimal that is larger the higher its rank, so
// that every point set with distinct ranks has exactly one Delaunay triangulation. With
// e the highest rank and (a, b, c, d) positively oriented, a cospherical e counts as
// outside. Ranks are the vertex ids (insertion order). 0 only when the five points are
// coplanar.
namespace exact {
// The tie-break of PerturbedInSphereSign for five cospherical points.
int PerturbedTieSign(const double* a, const double* b, const double* c, const double* d, const double* e,
                     const int rank[5]);
}  // namespace exact

inline int PerturbedInSphereSign(const double* a, const double* b, const double* c, const double* d,
                                 const double* e, const int rank[5]) {
  const int s = InSphereSign(a, b, c, d, e);
  return s != 0 ? s : exact::PerturbedTieSign(a, b, c, d, e, rank);
}

}  // namespace kyt::kernel
