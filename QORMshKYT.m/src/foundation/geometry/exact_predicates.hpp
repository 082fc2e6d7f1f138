#pragma once
// Exact orientation and in-sphere signs for double coordinates.
//
// Each test first evaluates its determinant in plain floating point together with a
// bound on the rounding error of that evaluation (a multiple of a bound on the permanent,
// the same sum with every term taken in absolute value, from the largest coordinate
// differences); when the value clears the bound its sign is certain. Otherwise the
// determinant is evaluated exactly over integers on the exact values of the doubles
// (fixed-width integers when the coordinates span at most 125 bits, else GMP). The answer
// is exact for every input of finite doubles (a non-finite coordinate gives 0).
//
// Signs follow the kernel's orientation convention (orientation.hpp): the orientation of
// (a, b, c, d) is the sign of (b - a) . ((c - a) x (d - a)).
#include <algorithm>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>

#include "foundation/geometry/signs.hpp"
#endif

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
// The exact evaluations alone, without either filter (finite coordinates).
int OrientationSignInteger(const double* a, const double* b, const double* c, const double* d);
int InSphereSignInteger(const double* a, const double* b, const double* c, const double* d, const double* e);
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
    if (permanent >= exact::kTinyPermanent) return kPositiveSign;
  } else if (-det > bound) {
    if (permanent >= exact::kTinyPermanent) return kNegativeSign;
  }
  return exact::OrientationSignExact(a, b, c, d);
}

// Sign of the in-sphere determinant of e against tetrahedron (a, b, c, d): positive when
// e lies inside the sphere through a, b, c, d and the tetrahedron is positively oriented
// (the sign flips with the orientation), 0 when the five points are cospherical or the
// tetrahedron is flat.
inline int InSphereSign(const double* a, const double* b, const double* c, const double* d, const double* e) {
#if defined(__SSE2__)
  // The same operations in the same order as the scalar form below, two lanes at a time
  // (each lane an IEEE double operation, so the value and the bound are the same).
  const __m128d exy = _mm_loadu_pd(e), ez = _mm_set1_pd(e[2]);
  const __m128d axy = _mm_sub_pd(_mm_loadu_pd(a), exy), bxy = _mm_sub_pd(_mm_loadu_pd(b), exy);
  const __m128d cxy = _mm_sub_pd(_mm_loadu_pd(c), exy), dxy = _mm_sub_pd(_mm_loadu_pd(d), exy);
  const __m128d abz = _mm_sub_pd(_mm_set_pd(b[2], a[2]), ez), cdz = _mm_sub_pd(_mm_set_pd(d[2], c[2]), ez);
  const __m128d abx = _mm_unpacklo_pd(axy, bxy), aby = _mm_unpackhi_pd(axy, bxy);  // (ax, bx), (ay, by)
  const __m128d cdx = _mm_unpacklo_pd(cxy, dxy), cdy = _mm_unpackhi_pd(cxy, dxy);  // (cx, dx), (cy, dy)
  const __m128d acx = _mm_unpacklo_pd(abx, cdx), bdx = _mm_unpackhi_pd(abx, cdx);  // (ax, cx), (bx, dx)
  const __m128d acy = _mm_unpacklo_pd(aby, cdy), bdy = _mm_unpackhi_pd(aby, cdy);  // (ay, cy), (by, dy)
  // (ab, cd) = (ax, cx) (by, dy) - (bx, dx) (ay, cy)
  const __m128d abcd = _mm_sub_pd(_mm_mul_pd(acx, bdy), _mm_mul_pd(bdx, acy));
  // (bc, da) = (bx, dx) (cy, ay) - (cx, ax) (by, dy)
  const __m128d bcda = _mm_sub_pd(_mm_mul_pd(bdx, _mm_shuffle_pd(acy, acy, 1)), _mm_mul_pd(_mm_shuffle_pd(acx, acx, 1), bdy));
  // (ac, bd) = (ax, bx) (cy, dy) - (cx, dx) (ay, by)
  const __m128d acbd = _mm_sub_pd(_mm_mul_pd(abx, cdy), _mm_mul_pd(cdx, aby));
  // The 3 x 3 determinants two at a time, each lane the scalar form's operations in its
  // order (a negated factor is exact): (bcd, abd) = (bz, az) (cd, bd) - (cz, -bz) (bd, da)
  // + (dz, dz) (bc, ab) and (acd, abc) = (az, az) (cd, bc) - (-cz, bz) (da, ac) + (dz, cz)
  // (ac, ab).
  const __m128d low = _mm_set_pd(0.0, -0.0), high = _mm_set_pd(-0.0, 0.0);
  const __m128d czbz = _mm_unpacklo_pd(cdz, _mm_unpackhi_pd(abz, abz));  // (cz, bz)
  const __m128d bcdabd =
      _mm_add_pd(_mm_sub_pd(_mm_mul_pd(_mm_shuffle_pd(abz, abz, 1), _mm_unpackhi_pd(abcd, acbd)),
                            _mm_mul_pd(_mm_xor_pd(czbz, high), _mm_unpackhi_pd(acbd, bcda))),
                 _mm_mul_pd(_mm_unpackhi_pd(cdz, cdz), _mm_unpacklo_pd(bcda, abcd)));
  const __m128d acdabc =
      _mm_add_pd(_mm_sub_pd(_mm_mul_pd(_mm_unpacklo_pd(abz, abz), _mm_shuffle_pd(abcd, bcda, 1)),
                            _mm_mul_pd(_mm_xor_pd(czbz, low), _mm_shuffle_pd(bcda, acbd, 1))),
                 _mm_mul_pd(_mm_shuffle_pd(cdz, cdz, 1), _mm_unpacklo_pd(acbd, abcd)));
  // (la, lb) and (lc, ld), each x^2 + y^2 + z^2 from the left.
  const __m128d lab = _mm_add_pd(_mm_add_pd(_mm_mul_pd(abx, abx), _mm_mul_pd(aby, aby)), _mm_mul_pd(abz, abz));
  const __m128d lcd = _mm_add_pd(_mm_add_pd(_mm_mul_pd(cdx, cdx), _mm_mul_pd(cdy, cdy)), _mm_mul_pd(cdz, cdz));
  // (la bcd - lb acd, lc abd - ld abc), summed.
  const __m128d halves = _mm_sub_pd(_mm_mul_pd(_mm_unpacklo_pd(lab, lcd), bcdabd), _mm_mul_pd(_mm_unpackhi_pd(lab, lcd), acdabc));
  const double det = _mm_cvtsd_f64(halves) + _mm_cvtsd_f64(_mm_unpackhi_pd(halves, halves));
  // Largest absolute differences per axis (x and y in one pair, from the rows) and the
  // largest squared length.
  // (The magnitude mask clears the sign bit: an and of two operands that need no copy.)
  const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFF));
  const __m128d mxy = _mm_max_pd(_mm_max_pd(_mm_and_pd(axy, magnitude), _mm_and_pd(bxy, magnitude)),
                                 _mm_max_pd(_mm_and_pd(cxy, magnitude), _mm_and_pd(dxy, magnitude)));
  const __m128d mz = _mm_max_pd(_mm_and_pd(abz, magnitude), _mm_and_pd(cdz, magnitude));
  const __m128d ml = _mm_max_pd(lab, lcd);
  const double x = _mm_cvtsd_f64(mxy);
  const double y = _mm_cvtsd_f64(_mm_unpackhi_pd(mxy, mxy));
  const double z = std::max(_mm_cvtsd_f64(mz), _mm_cvtsd_f64(_mm_unpackhi_pd(mz, mz)));
  const double l = std::max(_mm_cvtsd_f64(ml), _mm_cvtsd_f64(_mm_unpackhi_pd(ml, ml)));
#else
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
  const double x = std::max({std::fabs(ax), std::fabs(bx), std::fabs(cx), std::fabs(dx)});
  const double y = std::max({std::fabs(ay), std::fabs(by), std::fabs(cy), std::fabs(dy)});
  const double z = std::max({std::fabs(az), std::fabs(bz), std::fabs(cz), std::fabs(dz)});
  const double l = std::max({la, lb, lc, ld});
#endif
  // The terms together are at most 4 L x 6 X Y Z, L the largest squared length and X, Y
  // and Z the largest differences per axis.
  const double permanent = 24.0 * l * x * y * z;
  const double bound = exact::kInSphereBound * permanent;
  if (det > bound) {
    if (permanent >= exact::kTinyPermanent) return kPositiveSign;
  } else if (-det > bound) {
    if (permanent >= exact::kTinyPermanent) return kNegativeSign;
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

// The same for a tetrahedron's corners of ranks abcd (its vertex ids) and a point of rank
// eRank: the ranks are gathered only for a tie.
inline int PerturbedInSphereSign(const double* a, const double* b, const double* c, const double* d,
                                 const double* e, const int abcd[4], int eRank) {
  const int s = InSphereSign(a, b, c, d, e);
  if (s != 0) return s;
  const int rank[5] = {abcd[0], abcd[1], abcd[2], abcd[3], eRank};
  return exact::PerturbedTieSign(a, b, c, d, e, rank);
}

}  // namespace kyt::kernel
