// Exact evaluation of the orientation and in-sphere determinants, and the perturbed
// in-sphere tie-break.
//
// The exact path runs only when the floating-point filter of the header cannot decide.
// It evaluates the determinant over GMP integers: measured on the insertion of points on
// a sphere (where most in-sphere tests reach it) it took less than half the time of
// floating-point expansion arithmetic, and it needs no range restriction.
#include "foundation/geometry/exact_predicates.hpp"
#include "foundation/geometry/signs.hpp"

#include <gmp.h>
#include <gmpxx.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <climits>
#include <cmath>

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
  const int pairs[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
  for (int k = 0; k < 6; ++k) {
    const int i = pairs[k][0], j = pairs[k][1];
    mpz_ptr m = w.minor[k].get_mpz_t();
    mpz_mul(m, z(i, 0), z(j, 1));
    mpz_submul(m, z(j, 0), z(i, 1));
  }
  // Row-triple determinants along z: bcd, acd, abd, abc.
  const int triples[4][6] = {{1, 2, 3, 5, 4, 3}, {0, 2, 3, 5, 2, 1}, {0, 1, 3, 4, 2, 0}, {0, 1, 2, 3, 1, 0}};
  for (int k = 0; k < 4; ++k) {
    const int* t = triples[k];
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
  return OrientationInteger(a, b, c, d);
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
  return InSphereInteger(p);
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
