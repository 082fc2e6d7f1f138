// Exact evaluation of the orientation and in-sphere determinants, and the perturbed
// in-sphere tie-break.
//
// The exact path runs only when the floating-point filter of the header cannot decide.
// It evaluates the determinant over integers on the exact values of the doubles: in
// fixed-width integers of a few 64-bit limbs when the coordinates of the call span at
// most 125 bits (every mesh seen so far), else over GMP integers, which need no range
// restriction. Measured on the insertion of points on a sphere (where most in-sphere
// tests reach it) GMP took less than half the time of floating-point expansion
// arithmetic, and the fixed-width form about a tenth of GMP's.
#include "foundation/geometry/exact_predicates.hpp"
#include "foundation/geometry/signs.hpp"

#include <gmp.h>
#include <gmpxx.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <climits>
#include <cmath>
#include <type_traits>

namespace kyt::kernel {

namespace {

bool AllFinite(const double* const* p, int count) {
  for (int i = 0; i < count; ++i) {
    if (!std::isfinite(p[i][0]) || !std::isfinite(p[i][1]) || !std::isfinite(p[i][2])) return false;
  }
  return true;
}

// GMP integers on the exact values of the doubles: every coordinate is a multiple of
// 2^lo, lo the lowest set bit over all of them, so coordinate / 2^lo is an integer and the
// determinant of those integers has the sign of the true one. The limbs of the
// temporaries are kept per thread between calls.
struct IntegerWork {
  mpz_class c[5][3], r[4][3], l[4], minor[6], det3[4], det;
};

IntegerWork& Work() {
  static thread_local IntegerWork work;
  return work;
}

// x = m 2^e with m an integer, |m| < 2^53, read from the bits of the finite double x (a
// subnormal keeps e = -1074; any common power of two scales every determinant by a positive
// factor, so the signs do not depend on which decomposition is taken).
void Decompose(double x, long* m, int* e) {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  long mantissa = static_cast<long>(bits & ((std::uint64_t{1} << 52) - 1));
  if (biased == 0) {
    *e = -1074;
  } else {
    mantissa |= 1L << 52;
    *e = biased - 1075;
  }
  *m = (bits >> 63) != 0 ? -mantissa : mantissa;
}

void LoadIntegers(const double* const* p, int count, mpz_class (*out)[3]) {
  long m[5][3];
  int e[5][3];
  int lo = INT32_MAX;
  for (int i = 0; i < count; ++i) {
    for (int j = 0; j < 3; ++j) {
      Decompose(p[i][j], &m[i][j], &e[i][j]);
      if (m[i][j] != 0) lo = std::min(lo, e[i][j]);
    }
  }
  for (int i = 0; i < count; ++i) {
    for (int j = 0; j < 3; ++j) {
      mpz_ptr x = out[i][j].get_mpz_t();
      mpz_set_si(x, m[i][j]);
      if (m[i][j] != 0 && e[i][j] > lo) mpz_mul_2exp(x, x, static_cast<mp_bitcnt_t>(e[i][j] - lo));
    }
  }
}

// Fixed-width integers: N 64-bit limbs, low limb first. A sum is kept in two's
// complement; a factor is split into its magnitude and sign first. The widths below are
// chosen from bounds on the values, so no sum or product ever overflows.
using Limb = std::uint64_t;
__extension__ using Wide = unsigned __int128;
__extension__ using SignedWide = __int128;

template <int N>
struct Fixed {
  Limb limb[N] = {};
};

template <int N>
struct Factor {
  Limb magnitude[N];
  bool negative;
};

// Everything below is small and straight: inlined and unrolled, the signs applied by
// masks rather than branches (their signs are as good as random).
#define KYT_FIXED_INLINE [[gnu::always_inline]] inline

template <int N>
KYT_FIXED_INLINE Factor<N> ToFactor(const Fixed<N>& x) {
  Factor<N> f;
  f.negative = (x.limb[N - 1] >> 63) != 0;
  const Limb flip = Limb{0} - static_cast<Limb>(f.negative);
  Limb carry = static_cast<Limb>(f.negative);
#pragma GCC unroll 16
  for (int i = 0; i < N; ++i) {
    const Wide t = Wide{x.limb[i] ^ flip} + carry;
    f.magnitude[i] = static_cast<Limb>(t);
    carry = static_cast<Limb>(t >> 64);
  }
  return f;
}

// sum += a b, or sum -= a b when subtract.
template <int NA, int NB, int NS>
KYT_FIXED_INLINE void MultiplyAdd(Fixed<NS>& sum, const Factor<NA>& a, const Factor<NB>& b, bool subtract) {
  static_assert(NA + NB <= NS);
  Limb p[NA + NB];
  if constexpr (NA == 1 && NB == 1) {
    const Wide t = Wide{a.magnitude[0]} * b.magnitude[0];
    p[0] = static_cast<Limb>(t);
    p[1] = static_cast<Limb>(t >> 64);
  } else {
#pragma GCC unroll 16
    for (int i = 0; i < NA + NB; ++i) p[i] = 0;
#pragma GCC unroll 16
    for (int i = 0; i < NA; ++i) {
      Limb carry = 0;
#pragma GCC unroll 16
      for (int j = 0; j < NB; ++j) {
        const Wide t = Wide{a.magnitude[i]} * b.magnitude[j] + p[i + j] + carry;
        p[i + j] = static_cast<Limb>(t);
        carry = static_cast<Limb>(t >> 64);
      }
      p[i + NB] = carry;
    }
  }
  // sum + (p ^ flip) + negative, the complement of p extended to NS limbs when negative.
  const bool negative = (a.negative != b.negative) != subtract;
  const Limb flip = Limb{0} - static_cast<Limb>(negative);
  Limb carry = static_cast<Limb>(negative);
#pragma GCC unroll 16
  for (int i = 0; i < NS; ++i) {
    const Limb q = (i < NA + NB ? p[i] : 0) ^ flip;
    const Wide t = Wide{sum.limb[i]} + q + carry;
    sum.limb[i] = static_cast<Limb>(t);
    carry = static_cast<Limb>(t >> 64);
  }
}

template <int N>
KYT_FIXED_INLINE int SignOf(const Fixed<N>& x) {
  if ((x.limb[N - 1] >> 63) != 0) return kNegativeSign;
  Limb any = 0;
#pragma GCC unroll 16
  for (int i = 0; i < N; ++i) any |= x.limb[i];
  return any != 0 ? kPositiveSign : 0;
}

// The coordinates of Count points as integers over a common power of two 2^lo (lo the
// lowest exponent of a mantissa bit over all of them, as in LoadIntegers): per
// coordinate its mantissa, its shift above lo and its sign.
template <int Count>
struct Integers {
  std::uint64_t mantissa[Count * 3];
  int shift[Count * 3];
  bool negative[Count * 3];
  int span;  // every integer is below 2^span
};

template <int Count>
KYT_FIXED_INLINE void Load(const double* const* p, Integers<Count>& out) {
  int e[Count * 3];
  int lo = INT32_MAX, hi = INT32_MIN;
#pragma GCC unroll 16
  for (int k = 0; k < Count * 3; ++k) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(p[k / 3][k % 3]);
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
    if (biased != 0) mantissa |= std::uint64_t{1} << 52;
    e[k] = std::max(biased, 1) - 1075;  // a subnormal has e = -1074
    out.negative[k] = (bits >> 63) != 0;
    out.mantissa[k] = mantissa;
    if (mantissa == 0) continue;
    lo = std::min(lo, e[k]);
    hi = std::max(hi, e[k]);
  }
  if (lo == INT32_MAX) lo = hi = 0;
#pragma GCC unroll 16
  for (int k = 0; k < Count * 3; ++k) out.shift[k] = out.mantissa[k] != 0 ? e[k] - lo : 0;
  out.span = hi - lo + 53;
}

// Rows p_i - p_base (i != base), below 2^(span + 1).
template <typename Value, int Count>
KYT_FIXED_INLINE void Differences(const Integers<Count>& c, int base, Value (*rows)[3]) {
  Value v[Count * 3];
#pragma GCC unroll 16
  for (int k = 0; k < Count * 3; ++k) {
    const Value x = static_cast<Value>(static_cast<Value>(c.mantissa[k]) << c.shift[k]);
    v[k] = c.negative[k] ? -x : x;
  }
  int r = 0;
#pragma GCC unroll 8
  for (int i = 0; i < Count; ++i) {
    if (i == base) continue;
#pragma GCC unroll 4
    for (int j = 0; j < 3; ++j) rows[r][j] = v[3 * i + j] - v[3 * base + j];
    ++r;
  }
}

// The same rows as factors of two limbs.
template <int Rows>
KYT_FIXED_INLINE void ToFactors(const SignedWide (*rows)[3], Factor<2> (*out)[3]) {
#pragma GCC unroll 4
  for (int i = 0; i < Rows; ++i) {
#pragma GCC unroll 3
    for (int j = 0; j < 3; ++j) {
      const SignedWide d = rows[i][j];
      const Wide m = d < 0 ? Wide{0} - static_cast<Wide>(d) : static_cast<Wide>(d);
      out[i][j] = {{static_cast<Limb>(m), static_cast<Limb>(m >> 64)}, d < 0};
    }
  }
}

// Differences below 2^(62 N): the 2 x 2 minors are below 2^(125 + 128 (N - 1)) and fit
// 2N limbs, the 3 x 3 determinants 3N and the in-sphere determinant 5N, with a bit to
// spare for the sign at each width.
template <int N>
KYT_FIXED_INLINE Factor<2 * N> Minor(const Factor<N>& a, const Factor<N>& b, const Factor<N>& c, const Factor<N>& d) {
  Fixed<2 * N> v;  // a b - c d
  MultiplyAdd(v, a, b, false);
  MultiplyAdd(v, c, d, true);
  return ToFactor(v);
}

template <int N>
KYT_FIXED_INLINE Factor<3 * N> Triple(const Factor<N>& z0, const Factor<2 * N>& m0, const Factor<N>& z1,
                                      const Factor<2 * N>& m1, const Factor<N>& z2, const Factor<2 * N>& m2) {
  Fixed<3 * N> v;  // z0 m0 - z1 m1 + z2 m2
  MultiplyAdd(v, z0, m0, false);
  MultiplyAdd(v, z1, m1, true);
  MultiplyAdd(v, z2, m2, false);
  return ToFactor(v);
}

// The in-sphere polynomial over the rows a, b, c, d (0..3): its xy minors ab, ac, ad, bc,
// bd, cd (row pairs), and its row-triple determinants bcd, acd, abd, abc along z, each
// z_{t0} m_{t3} - z_{t1} m_{t4} + z_{t2} m_{t5}.
constexpr int kInSpherePairs[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
constexpr int kInSphereTriples[4][6] = {{1, 2, 3, 5, 4, 3}, {0, 2, 3, 5, 2, 1}, {0, 1, 3, 4, 2, 0}, {0, 1, 2, 3, 1, 0}};

template <int N>
int OrientationFixed(const Factor<N> (*r)[3]) {
  // b . (c x d) over the differences (rows 0, 1, 2), as OrientationInteger.
  const Factor<2 * N> m0 = Minor(r[1][1], r[2][2], r[1][2], r[2][1]);
  const Factor<2 * N> m1 = Minor(r[1][2], r[2][0], r[1][0], r[2][2]);
  const Factor<2 * N> m2 = Minor(r[1][0], r[2][1], r[1][1], r[2][0]);
  Fixed<3 * N> det;
  MultiplyAdd(det, r[0][0], m0, false);
  MultiplyAdd(det, r[0][1], m1, false);
  MultiplyAdd(det, r[0][2], m2, false);
  return SignOf(det);
}

template <int N>
int InSphereFixed(const Factor<N> (*r)[3]) {
  // The same polynomial as InSphereInteger: xy minors, the row-triple determinants
  // along z, and the squared lengths.
  Factor<2 * N> minor[6];
#pragma GCC unroll 6
  for (int k = 0; k < 6; ++k) {
    const int i = kInSpherePairs[k][0], j = kInSpherePairs[k][1];
    minor[k] = Minor(r[i][0], r[j][1], r[j][0], r[i][1]);
  }
  Factor<3 * N> triples[4];
#pragma GCC unroll 4
  for (int k = 0; k < 4; ++k) {
    const int* t = kInSphereTriples[k];
    triples[k] = Triple(r[t[0]][2], minor[t[3]], r[t[1]][2], minor[t[4]], r[t[2]][2], minor[t[5]]);
  }
  Fixed<5 * N> det;
#pragma GCC unroll 4
  for (int i = 0; i < 4; ++i) {
    Fixed<2 * N> lift;
#pragma GCC unroll 3
    for (int j = 0; j < 3; ++j) MultiplyAdd(lift, r[i][j], r[i][j], false);
    MultiplyAdd(det, ToFactor(lift), triples[i], (i & 1) != 0);
  }
  return SignOf(det);
}

// The one-limb forms, differences below 2^62, in native 128-bit arithmetic where the
// values allow: a minor is below 2^125 and a squared length below 2^126.
struct Wide192 {  // high 2^64 + low, high below 2^125
  SignedWide high = 0;
  Limb low = 0;
};

// sum += z m (sum -= z m when subtract), |z| < 2^62, |m| < 2^125.
KYT_FIXED_INLINE void MultiplyAdd(Wide192& sum, std::int64_t z, SignedWide m, bool subtract) {
  if (subtract) z = -z;
  const auto mLow = static_cast<Limb>(m);
  const auto mHigh = static_cast<std::int64_t>(m >> 64);  // |mHigh| < 2^61
  const SignedWide lowPart = SignedWide{z} * static_cast<SignedWide>(Wide{mLow});  // |.| < 2^126
  const Wide low = Wide{sum.low} + static_cast<Limb>(lowPart);
  sum.low = static_cast<Limb>(low);
  sum.high += (lowPart >> 64) + static_cast<SignedWide>(low >> 64) + SignedWide{z} * mHigh;
}

KYT_FIXED_INLINE Factor<3> ToFactor(const Wide192& x) {
  Fixed<3> f;
  f.limb[0] = x.low;
  f.limb[1] = static_cast<Limb>(x.high);
  f.limb[2] = static_cast<Limb>(x.high >> 64);
  return ToFactor(f);
}

int OrientationSmall(const std::int64_t (*r)[3]) {
  auto minor = [](std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d) {
    return SignedWide{a} * b - SignedWide{c} * d;
  };
  Wide192 det;
  MultiplyAdd(det, r[0][0], minor(r[1][1], r[2][2], r[1][2], r[2][1]), false);
  MultiplyAdd(det, r[0][1], minor(r[1][2], r[2][0], r[1][0], r[2][2]), false);
  MultiplyAdd(det, r[0][2], minor(r[1][0], r[2][1], r[1][1], r[2][0]), false);
  if (det.high != 0) return det.high < 0 ? kNegativeSign : kPositiveSign;
  return det.low != 0 ? kPositiveSign : 0;
}

int InSphereSmall(const std::int64_t (*r)[3]) {
  SignedWide minor[6];
#pragma GCC unroll 6
  for (int k = 0; k < 6; ++k) {
    const int i = kInSpherePairs[k][0], j = kInSpherePairs[k][1];
    minor[k] = SignedWide{r[i][0]} * r[j][1] - SignedWide{r[j][0]} * r[i][1];
  }
  // Row-triple determinants bcd, acd, abd, abc along z, below 2^189.
  Wide192 triple[4];
#pragma GCC unroll 4
  for (int k = 0; k < 4; ++k) {
    const int* t = kInSphereTriples[k];
    MultiplyAdd(triple[k], r[t[0]][2], minor[t[3]], false);
    MultiplyAdd(triple[k], r[t[1]][2], minor[t[4]], true);
    MultiplyAdd(triple[k], r[t[2]][2], minor[t[5]], false);
  }
  Fixed<5> det;
#pragma GCC unroll 4
  for (int i = 0; i < 4; ++i) {
    const Wide lift = Wide(SignedWide{r[i][0]} * r[i][0]) + Wide(SignedWide{r[i][1]} * r[i][1]) +
                      Wide(SignedWide{r[i][2]} * r[i][2]);
    const Factor<2> l = {{static_cast<Limb>(lift), static_cast<Limb>(lift >> 64)}, false};
    MultiplyAdd(det, l, ToFactor(triple[i]), (i & 1) != 0);
  }
  return SignOf(det);
}

int OrientationInteger(const double* a, const double* b, const double* c, const double* d) {
  IntegerWork& w = Work();
  const double* p[4] = {a, b, c, d};
  LoadIntegers(p, 4, w.c);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) mpz_sub(w.r[i][j].get_mpz_t(), w.c[i + 1][j].get_mpz_t(), w.c[0][j].get_mpz_t());
  }
  // b . (c x d) over the differences (rows 0, 1, 2).
  auto z = [&](int i, int j) { return w.r[i][j].get_mpz_t(); };
  mpz_ptr m0 = w.minor[0].get_mpz_t(), m1 = w.minor[1].get_mpz_t(), m2 = w.minor[2].get_mpz_t();
  mpz_mul(m0, z(1, 1), z(2, 2));
  mpz_submul(m0, z(1, 2), z(2, 1));
  mpz_mul(m1, z(1, 2), z(2, 0));
  mpz_submul(m1, z(1, 0), z(2, 2));
  mpz_mul(m2, z(1, 0), z(2, 1));
  mpz_submul(m2, z(1, 1), z(2, 0));
  mpz_ptr det = w.det.get_mpz_t();
  mpz_mul(det, z(0, 0), m0);
  mpz_addmul(det, z(0, 1), m1);
  mpz_addmul(det, z(0, 2), m2);
  return mpz_sgn(det);
}

int InSphereInteger(const double* const* p) {
  IntegerWork& w = Work();
  LoadIntegers(p, 5, w.c);
  auto z = [&](int i, int j) { return w.r[i][j].get_mpz_t(); };
  // Rows p_i - e for i = a..d, and their squared lengths.
  for (int i = 0; i < 4; ++i) {
    mpz_ptr l = w.l[i].get_mpz_t();
    mpz_set_ui(l, 0);
    for (int j = 0; j < 3; ++j) {
      mpz_sub(z(i, j), w.c[i][j].get_mpz_t(), w.c[4][j].get_mpz_t());
      mpz_addmul(l, z(i, j), z(i, j));
    }
  }
  // xy minors ab, ac, ad, bc, bd, cd.
  for (int k = 0; k < 6; ++k) {
    const int i = kInSpherePairs[k][0], j = kInSpherePairs[k][1];
    mpz_ptr m = w.minor[k].get_mpz_t();
    mpz_mul(m, z(i, 0), z(j, 1));
    mpz_submul(m, z(j, 0), z(i, 1));
  }
  // Row-triple determinants along z: bcd, acd, abd, abc.
  for (int k = 0; k < 4; ++k) {
    const int* t = kInSphereTriples[k];
    mpz_ptr d = w.det3[k].get_mpz_t();
    mpz_mul(d, z(t[0], 2), w.minor[t[3]].get_mpz_t());
    mpz_submul(d, z(t[1], 2), w.minor[t[4]].get_mpz_t());
    mpz_addmul(d, z(t[2], 2), w.minor[t[5]].get_mpz_t());
  }
  mpz_ptr det = w.det.get_mpz_t();
  mpz_mul(det, w.l[0].get_mpz_t(), w.det3[0].get_mpz_t());
  mpz_submul(det, w.l[1].get_mpz_t(), w.det3[1].get_mpz_t());
  mpz_addmul(det, w.l[2].get_mpz_t(), w.det3[2].get_mpz_t());
  mpz_submul(det, w.l[3].get_mpz_t(), w.det3[3].get_mpz_t());
  return mpz_sgn(det);
}

// The sign of a determinant over the rows p_i - p_base of Count points, in the narrowest
// exact arithmetic their integers allow: one limb (differences below 2^62), two limbs
// (below 2^126), else GMP (`big`, handed the points).
template <int Count, class Small, class Fixed2, class Big>
int SignByWidth(const double* const* p, int base, Small small, Fixed2 fixed, Big big) {
  Integers<Count> w;
  Load(p, w);
  if (w.span <= 61) {
    std::int64_t rows[Count - 1][3];
    Differences(w, base, rows);
    return small(rows);
  }
  if (w.span <= 125) {
    SignedWide rows[Count - 1][3];
    Differences(w, base, rows);
    Factor<2> factors[Count - 1][3];
    ToFactors<Count - 1>(rows, factors);
    return fixed(factors);
  }
  return big(p);
}

}  // namespace

namespace exact {

int OrientationSignExact(const double* a, const double* b, const double* c, const double* d) {
  const double* p[4] = {a, b, c, d};
  if (!AllFinite(p, 4)) return 0;
  // The same evaluation as the first filter, bounded by the full permanent.
  const double bx = b[0] - a[0], by = b[1] - a[1], bz = b[2] - a[2];
  const double cx = c[0] - a[0], cy = c[1] - a[1], cz = c[2] - a[2];
  const double dx = d[0] - a[0], dy = d[1] - a[1], dz = d[2] - a[2];
  const double m1 = cy * dz, m2 = cz * dy, m3 = cz * dx, m4 = cx * dz, m5 = cx * dy, m6 = cy * dx;
  const double det = bx * (m1 - m2) + by * (m3 - m4) + bz * (m5 - m6);
  const double permanent = std::fabs(bx) * (std::fabs(m1) + std::fabs(m2)) +
                           std::fabs(by) * (std::fabs(m3) + std::fabs(m4)) +
                           std::fabs(bz) * (std::fabs(m5) + std::fabs(m6));
  const double bound = kOrientBound * permanent;
  if (permanent >= kTinyPermanent && std::isfinite(bound)) {
    if (det > bound) return kPositiveSign;
    if (-det > bound) return kNegativeSign;
  }
  return OrientationSignInteger(a, b, c, d);
}

int OrientationSignInteger(const double* a, const double* b, const double* c, const double* d) {
  const double* p[4] = {a, b, c, d};
  return SignByWidth<4>(p, 0, OrientationSmall, OrientationFixed<2>,
                        [](const double* const* q) { return OrientationInteger(q[0], q[1], q[2], q[3]); });
}

int InSphereSignExact(const double* a, const double* b, const double* c, const double* d, const double* e) {
  const double* p[5] = {a, b, c, d, e};
  if (!AllFinite(p, 5)) return 0;
  // The same evaluation as the first filter, bounded by the full permanent.
  const double ax = a[0] - e[0], ay = a[1] - e[1], az = a[2] - e[2];
  const double bx = b[0] - e[0], by = b[1] - e[1], bz = b[2] - e[2];
  const double cx = c[0] - e[0], cy = c[1] - e[1], cz = c[2] - e[2];
  const double dx = d[0] - e[0], dy = d[1] - e[1], dz = d[2] - e[2];
  const double ab1 = ax * by, ab2 = bx * ay, bc1 = bx * cy, bc2 = cx * by, cd1 = cx * dy, cd2 = dx * cy;
  const double da1 = dx * ay, da2 = ax * dy, ac1 = ax * cy, ac2 = cx * ay, bd1 = bx * dy, bd2 = dx * by;
  const double ab = ab1 - ab2, bc = bc1 - bc2, cd = cd1 - cd2, da = da1 - da2, ac = ac1 - ac2, bd = bd1 - bd2;
  const double pab = std::fabs(ab1) + std::fabs(ab2), pbc = std::fabs(bc1) + std::fabs(bc2);
  const double pcd = std::fabs(cd1) + std::fabs(cd2), pda = std::fabs(da1) + std::fabs(da2);
  const double pac = std::fabs(ac1) + std::fabs(ac2), pbd = std::fabs(bd1) + std::fabs(bd2);
  const double bcd = bz * cd - cz * bd + dz * bc;
  const double acd = az * cd + cz * da + dz * ac;
  const double abd = az * bd + bz * da + dz * ab;
  const double abc = az * bc - bz * ac + cz * ab;
  const double fa = std::fabs(az), fb = std::fabs(bz), fc = std::fabs(cz), fd = std::fabs(dz);
  const double pbcd = fb * pcd + fc * pbd + fd * pbc;
  const double pacd = fa * pcd + fc * pda + fd * pac;
  const double pabd = fa * pbd + fb * pda + fd * pab;
  const double pabc = fa * pbc + fb * pac + fc * pab;
  const double la = ax * ax + ay * ay + az * az, lb = bx * bx + by * by + bz * bz;
  const double lc = cx * cx + cy * cy + cz * cz, ld = dx * dx + dy * dy + dz * dz;
  const double det = (la * bcd - lb * acd) + (lc * abd - ld * abc);
  const double permanent = (la * pbcd + lb * pacd) + (lc * pabd + ld * pabc);
  const double bound = kInSphereBound * permanent;
  if (permanent >= kTinyPermanent && std::isfinite(bound)) {
    if (det > bound) return kPositiveSign;
    if (-det > bound) return kNegativeSign;
  }
  return InSphereSignInteger(a, b, c, d, e);
}

int InSphereSignInteger(const double* a, const double* b, const double* c, const double* d, const double* e) {
  const double* p[5] = {a, b, c, d, e};
  return SignByWidth<5>(p, 4, InSphereSmall, InSphereFixed<2>, InSphereInteger);
}

int PerturbedTieSign(const double* a, const double* b, const double* c, const double* d, const double* e,
                     const int rank[5]) {
  // The determinant changes by coefficient_i x (lift of point i); the lift of the highest
  // rank dominates, then the next one, and so on. The coefficients are orientations of
  // the other four points.
  const double* p[5] = {a, b, c, d, e};
  int order[5] = {0, 1, 2, 3, 4};
  std::sort(order, order + 5, [&](int x, int y) { return rank[x] > rank[y]; });
  for (int i : order) {
    int sign = 0;
    switch (i) {
      case 0: sign = OrientationSign(p[4], p[1], p[2], p[3]); break;
      case 1: sign = -OrientationSign(p[4], p[0], p[2], p[3]); break;
      case 2: sign = OrientationSign(p[4], p[0], p[1], p[3]); break;
      case 3: sign = -OrientationSign(p[4], p[0], p[1], p[2]); break;
      default: sign = -OrientationSign(p[0], p[1], p[2], p[3]); break;
    }
    if (sign != 0) return sign;
  }
  return 0;
}

}  // namespace exact

}  // namespace kyt::kernel
