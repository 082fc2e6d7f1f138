// Exact evaluation of the orientation and in-sphere determinants, and the perturbed
// in-sphere tie-break.
//
// The exact path runs only when the floating-point filter of the header cannot decide.
// It evaluates the determinant over GMP integers: measured on the insertion of points on
// a sphere (where most in-sphere tests reach it) it took less than half the time of
// floating-point expansion arithmetic, and it needs no range restriction.
#include "foundation/geometry/exact_predicates.hpp"

#include <gmp.h>
#include <gmpxx.h>

#include <algorithm>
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

void LoadIntegers(const double* const* p, int count, mpz_class (*out)[3]) {
  int lo = INT32_MAX;
  for (int i = 0; i < count; ++i) {
    for (int j = 0; j < 3; ++j) {
      if (p[i][j] == 0.0) continue;
      int e = 0;
      std::frexp(p[i][j], &e);
      lo = std::min(lo, e - 53);
    }
  }
  for (int i = 0; i < count; ++i) {
    for (int j = 0; j < 3; ++j) {
      mpz_ptr x = out[i][j].get_mpz_t();
      if (p[i][j] == 0.0) {
        mpz_set_ui(x, 0);
        continue;
      }
      int e = 0;
      const double f = std::frexp(p[i][j], &e);
      mpz_set_si(x, static_cast<long>(std::ldexp(f, 53)));  // |f| 2^53 < 2^53, exact
      mpz_mul_2exp(x, x, static_cast<mp_bitcnt_t>(e - 53 - lo));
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
  return OrientationInteger(a, b, c, d);
}

int InSphereSignExact(const double* a, const double* b, const double* c, const double* d, const double* e) {
  const double* p[5] = {a, b, c, d, e};
  if (!AllFinite(p, 5)) return 0;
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
