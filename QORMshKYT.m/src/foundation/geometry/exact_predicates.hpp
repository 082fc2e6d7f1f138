#pragma once
// Exact orientation and in-sphere signs for double coordinates.
//
// Each test first evaluates its determinant in plain floating point together with a
// bound on the rounding error of that evaluation (a multiple of the permanent, the same
// sum with every term taken in absolute value); when the value clears the bound its sign
// is certain. Otherwise the determinant is evaluated exactly over GMP integers on the
// exact values of the doubles. The answer is exact for every input of finite doubles (a
// non-finite coordinate gives 0).
//
// Signs follow the kernel's orientation convention (orientation.hpp): the orientation of
// (a, b, c, d) is the sign of (b - a) . ((c - a) x (d - a)).
#include <cmath>

namespace kyt::kernel {

namespace exact {
// Relative error bounds of the floating-point evaluations below, as multiples of the
// permanent: 9 and 18 units of 2^-53, from 8 and 17 rounded operations on each term.
inline constexpr double kOrientBound = 9.0 * 0x1p-53;
inline constexpr double kInSphereBound = 18.0 * 0x1p-53;
// Below this permanent, underflow could spoil the bound: the exact path decides.
inline constexpr double kTinyPermanent = 0x1p-960;

// Exact signs, called when the filter cannot decide.
int OrientationSignExact(const double* a, const double* b, const double* c, const double* d);
int InSphereSignExact(const double* a, const double* b, const double* c, const double* d, const double* e);
}  // namespace exact

// Sign (+1, 0, -1) of (b - a) . ((c - a) x (d - a)), exactly.
inline int OrientationSign(const double* a, const double* b, const double* c, const double* d) {
  const double bx = b[0] - a[0], by = b[1] - a[1], bz = b[2] - a[2];
  const double cx = c[0] - a[0], cy = c[1] - a[1], cz = c[2] - a[2];
  const double dx = d[0] - a[0], dy = d[1] - a[1], dz = d[2] - a[2];
  const double m1 = cy * dz, m2 = cz * dy, m3 = cz * dx, m4 = cx * dz, m5 = cx * dy, m6 = cy * dx;
  const double det = bx * (m1 - m2) + by * (m3 - m4) + bz * (m5 - m6);
  const double permanent = std::fabs(bx) * (std::fabs(m1) + std::fabs(m2)) +
                           std::fabs(by) * (std::fabs(m3) + std::fabs(m4)) +
                           std::fabs(bz) * (std::fabs(m5) + std::fabs(m6));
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
  const double ab1 = ax * by, ab2 = bx * ay, bc1 = bx * cy, bc2 = cx * by, cd1 = cx * dy, cd2 = dx * cy;
  const double da1 = dx * ay, da2 = ax * dy, ac1 = ax * cy, ac2 = cx * ay, bd1 = bx * dy, bd2 = dx * by;
  const double ab = ab1 - ab2, bc = bc1 - bc2, cd = cd1 - cd2, da = da1 - da2, ac = ac1 - ac2, bd = bd1 - bd2;
  const double pab = std::fabs(ab1) + std::fabs(ab2), pbc = std::fabs(bc1) + std::fabs(bc2);
  const double pcd = std::fabs(cd1) + std::fabs(cd2), pda = std::fabs(da1) + std::fabs(da2);
  const double pac = std::fabs(ac1) + std::fabs(ac2), pbd = std::fabs(bd1) + std::fabs(bd2);
  // 3 x 3 determinants of the row triples (rows x, y, z); da = -ad.
  const double bcd = bz * cd - cz * bd + dz * bc;
  const double acd = az * cd + cz * da + dz * ac;
  const double abd = az * bd + bz * da + dz * ab;
  const double abc = az * bc - bz * ac + cz * ab;
  const double fax = std::fabs(az), fbz = std::fabs(bz), fcz = std::fabs(cz), fdz = std::fabs(dz);
  const double pbcd = fbz * pcd + fcz * pbd + fdz * pbc;
  const double pacd = fax * pcd + fcz * pda + fdz * pac;
  const double pabd = fax * pbd + fbz * pda + fdz * pab;
  const double pabc = fax * pbc + fbz * pac + fcz * pab;
  const double la = ax * ax + ay * ay + az * az, lb = bx * bx + by * by + bz * bz;
  const double lc = cx * cx + cy * cy + cz * cz, ld = dx * dx + dy * dy + dz * dz;
  const double det = (la * bcd - lb * acd) + (lc * abd - ld * abc);
  const double permanent = (la * pbcd + lb * pacd) + (lc * pabd + ld * pabc);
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
