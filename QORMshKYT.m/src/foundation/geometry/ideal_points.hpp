#pragma once
// Ideal-point constructions: candidate vertex positions for the ball optimizer. The
// kernel-mesh forms (by vertex id) are in foundation/geometry/mesh_geometry_ops.hpp.
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "foundation/geometry/vector3.hpp"

namespace kyt::kernel {

namespace ideal {
// sqrt(6) / 9: the apex height of a regular tetrahedron over an equilateral base, per
// unit of the base perimeter.
inline constexpr double kRegularApexHeight = 0.27216552697;
#if !defined(__SSE2__)
inline double LengthOf(double squared) { return squared > 0.0 ? std::sqrt(squared) : 0.0; }
#endif
}  // namespace ideal

// The apex of a near-regular tetrahedron over triangle (a, b, c): the incentre
// raised by sqrt(6)/9 of the perimeter along the normal (b - a) x (c - a). 1 on success,
// 0 when an argument is null or the triangle is degenerate.
int RegularApexPoint(const double* a, const double* b, const double* c, double* out);

// RegularApexPoint for non-null arguments, in line: the ball optimizer asks it for every
// tetrahedron of every ball it smooths.
[[gnu::always_inline]] inline int RegularApexPointOf(const double* a, const double* b, const double* c, double* out) {
#if defined(__SSE2__)
  // The scalar form below with b - a and c - a in two lanes, every lane operation the IEEE
  // operation of the scalar form (sqrtpd rounds as std::sqrt), so every value is the same.
  // |b - a| and |c - a| come from the differences the normal is made of: a - b is the
  // exact negative of b - a and squares to the same bits.
  const __m128d axy = _mm_loadu_pd(a), bxy = _mm_loadu_pd(b), cxy = _mm_loadu_pd(c);
  const __m128d dx = _mm_sub_pd(_mm_unpacklo_pd(bxy, cxy), _mm_unpacklo_pd(axy, axy));
  const __m128d dy = _mm_sub_pd(_mm_unpackhi_pd(bxy, cxy), _mm_unpackhi_pd(axy, axy));
  const __m128d dz = _mm_sub_pd(_mm_set_pd(c[2], b[2]), _mm_set1_pd(a[2]));
  // Cross3(b - a, c - a): x and y in two lanes, then z.
  const __m128d nxy = _mm_sub_pd(_mm_mul_pd(_mm_unpacklo_pd(dy, dz), _mm_unpackhi_pd(dz, dx)),
                                 _mm_mul_pd(_mm_unpacklo_pd(dz, dx), _mm_unpackhi_pd(dy, dz)));
  const __m128d nz2 = _mm_mul_pd(_mm_unpacklo_pd(dx, dy), _mm_unpackhi_pd(dy, dx));
  const double nz = _mm_cvtsd_f64(nz2) - _mm_cvtsd_f64(_mm_unpackhi_pd(nz2, nz2));
  const __m128d nn = _mm_mul_pd(nxy, nxy);
  const double squaredN = (_mm_cvtsd_f64(nn) + _mm_cvtsd_f64(_mm_unpackhi_pd(nn, nn))) + nz * nz;
  // SquaredDistance3(a, b) in lane 0, SquaredDistance3(a, c) in lane 1.
  const __m128d sides = _mm_add_pd(_mm_add_pd(_mm_mul_pd(dx, dx), _mm_mul_pd(dy, dy)), _mm_mul_pd(dz, dz));
  const __m128d bc = _mm_sub_pd(bxy, cxy);
  const __m128d bc2 = _mm_mul_pd(bc, bc);
  const double bcz = b[2] - c[2];
  const double squaredBC = (_mm_cvtsd_f64(bc2) + _mm_cvtsd_f64(_mm_unpackhi_pd(bc2, bc2))) + bcz * bcz;
  // LengthOf per lane: s > 0 ? sqrt(s) : 0 (a NaN compares false and gives 0 as well). The
  // normal's length is taken the same way: a zero it gives fails the test below as a
  // non-positive or NaN square would.
  const __m128d zero = _mm_setzero_pd();
  const __m128d l1 = _mm_and_pd(_mm_cmpgt_pd(sides, zero), _mm_sqrt_pd(sides));
  const __m128d s2 = _mm_set_pd(squaredN, squaredBC);
  const __m128d l2 = _mm_and_pd(_mm_cmpgt_pd(s2, zero), _mm_sqrt_pd(s2));
  const double ln = _mm_cvtsd_f64(_mm_unpackhi_pd(l2, l2));
  if (!(ln > 0.0)) return 0;
  const double lAB = _mm_cvtsd_f64(l1);
  const double lAC = _mm_cvtsd_f64(_mm_unpackhi_pd(l1, l1));
  const double lBC = _mm_cvtsd_f64(l2);
  const double p = lAB + lAC + lBC;
  if (!(p > 0.0)) return 0;
  const double h = p * ideal::kRegularApexHeight / ln;
  const __m128d wa = _mm_set1_pd(lBC), wb = _mm_set1_pd(lAC), wc = _mm_set1_pd(lAB);
  const __m128d xy = _mm_add_pd(
      _mm_div_pd(_mm_add_pd(_mm_add_pd(_mm_mul_pd(wa, axy), _mm_mul_pd(wb, bxy)), _mm_mul_pd(wc, cxy)),
                 _mm_set1_pd(p)),
      _mm_mul_pd(_mm_set1_pd(h), nxy));
  _mm_storeu_pd(out, xy);
  out[2] = (lBC * a[2] + lAC * b[2] + lAB * c[2]) / p + h * nz;
#else
  double ab[3], ac[3], n[3];
  Sub3(b, a, ab);
  Sub3(c, a, ac);
  Cross3(ab, ac, n);
  const double ln = std::sqrt(SquaredNorm3(n));
  if (!(ln > 0.0)) return 0;
  const double lBC = ideal::LengthOf(SquaredDistance3(b, c));
  const double lAC = ideal::LengthOf(SquaredDistance3(a, c));
  const double lAB = ideal::LengthOf(SquaredDistance3(a, b));
  const double p = lAB + lAC + lBC;
  if (!(p > 0.0)) return 0;
  const double h = p * ideal::kRegularApexHeight / ln;
  for (int i = 0; i < 3; ++i) out[i] = (lBC * a[i] + lAC * b[i] + lAB * c[i]) / p + h * n[i];
#endif
  return 1;
}

}  // namespace kyt::kernel
