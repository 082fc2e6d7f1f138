// Exact evaluation of the orientation and in-sphere determinants, and the perturbed
// in-sphere sign.
//
// Expansions: a value is held as a sum of doubles, sorted by increasing magnitude, no two
// overlapping, so that its sign is the sign of the last (largest) component. Sums and
// products of expansions are exact as long as no product overflows or drops bits below
// the smallest subnormal; coordinates are first scaled by a power of two (which changes
// no sign, the determinants being homogeneous in the coordinate differences) into a
// range where that cannot happen. Inputs that cannot be brought there, and expansions
// that would outgrow their fixed room, go to GMP rationals instead.
#include "foundation/geometry/exact_predicates.hpp"

#include <gmpxx.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace kyt::kernel {

namespace {

// Room for every expansion of one evaluation; running out sends it to GMP.
constexpr int kArena = 8192;

// a + b = x + y exactly, |y| at most half an ulp of x.
inline void TwoSum(double a, double b, double& x, double& y) {
  x = a + b;
  const double bv = x - a;
  const double av = x - bv;
  y = (a - av) + (b - bv);
}

// Splits a into two halves of 26 bits each: a = hi + lo.
inline void Split(double a, double& hi, double& lo) {
  const double t = 134217729.0 * a;  // 2^27 + 1
  hi = t - (t - a);
  lo = a - hi;
}

// a * b = x + y exactly.
inline void TwoProduct(double a, double b, double& x, double& y) {
  x = a * b;
  double ahi, alo, bhi, blo;
  Split(a, ahi, alo);
  Split(b, bhi, blo);
  const double e1 = x - ahi * bhi;
  const double e2 = e1 - alo * bhi;
  const double e3 = e2 - ahi * blo;
  y = alo * blo - e3;
}

// Raised when the arena runs out or a sign cannot be read off: the caller answers with
// GMP.
struct Overflow {};

// An expansion: n components at c, increasing magnitude, zeros dropped.
struct Expansion {
  const double* c = nullptr;
  int n = 0;
};

// Bump allocation of expansion components for one evaluation.
class Arena {
 public:
  double* Take(int n) {
    if (used_ + n > kArena) throw Overflow{};
    double* p = buffer_ + used_;
    used_ += n;
    return p;
  }
  // Gives back what the last Take did not use.
  void Trim(const double* p, int n) { used_ = static_cast<int>(p - buffer_) + n; }

 private:
  double buffer_[kArena];
  int used_ = 0;
};

// Rewrites e (n components) in place with as few components as two sweeps find, the value
// unchanged.
int Compress(double* e, int n) {
  if (n <= 1) return n;
  int bottom = n - 1;
  double q = e[n - 1];
  for (int i = n - 2; i >= 0; --i) {
    double x, y;
    TwoSum(q, e[i], x, y);
    if (y != 0.0) {
      e[bottom--] = x;
      q = y;
    } else {
      q = x;
    }
  }
  e[bottom] = q;
  int top = 0;
  for (int i = bottom + 1; i < n; ++i) {
    double x, y;
    TwoSum(e[i], q, x, y);
    if (y != 0.0) e[top++] = y;
    q = x;
  }
  if (q != 0.0) e[top++] = q;
  return top;
}

// e + f: the components merged by magnitude, then one chain of exact sums.
Expansion Add(Arena& arena, Expansion e, Expansion f) {
  if (e.n == 0) return f;
  if (f.n == 0) return e;
  double* h = arena.Take(e.n + f.n);
  int i = 0, j = 0, k = 0;
  auto next = [&] { return (j >= f.n || (i < e.n && std::fabs(e.c[i]) <= std::fabs(f.c[j]))) ? e.c[i++] : f.c[j++]; };
  double q = next();
  while (i < e.n || j < f.n) {
    double x, y;
    TwoSum(q, next(), x, y);
    if (y != 0.0) h[k++] = y;
    q = x;
  }
  if (q != 0.0) h[k++] = q;
  k = Compress(h, k);
  arena.Trim(h, k);
  return {h, k};
}

Expansion Negate(Arena& arena, Expansion e) {
  double* h = arena.Take(e.n);
  for (int i = 0; i < e.n; ++i) h[i] = -e.c[i];
  return {h, e.n};
}

Expansion Sub(Arena& arena, Expansion e, Expansion f) { return Add(arena, e, Negate(arena, f)); }

// e * b.
Expansion Scale(Arena& arena, Expansion e, double b) {
  if (e.n == 0 || b == 0.0) return {};
  double* h = arena.Take(2 * e.n);
  int k = 0;
  double q, lo;
  TwoProduct(e.c[0], b, q, lo);
  if (lo != 0.0) h[k++] = lo;
  for (int i = 1; i < e.n; ++i) {
    double p1, p0, s, t;
    TwoProduct(e.c[i], b, p1, p0);
    TwoSum(q, p0, s, t);
    if (t != 0.0) h[k++] = t;
    TwoSum(p1, s, q, t);
    if (t != 0.0) h[k++] = t;
  }
  if (q != 0.0) h[k++] = q;
  arena.Trim(h, k);
  return {h, k};
}

// e * f: the partial products e * f_j summed pairwise.
Expansion Mul(Arena& arena, Expansion e, Expansion f) {
  if (e.n < f.n) std::swap(e, f);
  if (f.n == 0) return {};
  if (f.n == 1) return Scale(arena, e, f.c[0]);
  Expansion parts[8];
  int count = 0;
  Expansion total;
  for (int j = 0; j < f.n; ++j) {
    parts[count++] = Scale(arena, e, f.c[j]);
    if (count == 8) {
      for (int x = 0; x < 8; ++x) total = Add(arena, total, parts[x]);
      count = 0;
    }
  }
  for (int x = 0; x < count; ++x) total = Add(arena, total, parts[x]);
  return total;
}

Expansion FromDiff(Arena& arena, double a, double b) {
  double x, y;
  TwoSum(a, -b, x, y);
  double* h = arena.Take(2);
  int k = 0;
  if (y != 0.0) h[k++] = y;
  if (x != 0.0) h[k++] = x;
  arena.Trim(h, k);
  return {h, k};
}

// The sign of e, from its largest component when that component outweighs all the
// others together (so that the answer holds whatever the layout of the rest).
int Sign(Expansion e) {
  if (e.n == 0) return 0;
  double rest = 0.0;
  for (int i = 0; i < e.n - 1; ++i) rest += std::fabs(e.c[i]);
  if (!(std::fabs(e.c[e.n - 1]) > rest * (1.0 + 0x1p-40))) throw Overflow{};
  return e.c[e.n - 1] > 0.0 ? 1 : -1;
}

bool AllFinite(const double* const* p, int count) {
  for (int i = 0; i < count; ++i) {
    if (!std::isfinite(p[i][0]) || !std::isfinite(p[i][1]) || !std::isfinite(p[i][2])) return false;
  }
  return true;
}

// Power-of-two scale that brings every non-zero coordinate's magnitude into
// [2^-150, 2^190], where degree-5 products of differences neither overflow nor fall
// below the subnormal grid. False when the coordinates span too wide a range.
bool ScaleInto(const double* const* p, int count, double* out) {
  int lo = INT32_MAX, hi = INT32_MIN;
  for (int i = 0; i < count; ++i) {
    for (int j = 0; j < 3; ++j) {
      const double x = p[i][j];
      if (x == 0.0) continue;
      const int e = std::ilogb(x);
      // The lowest set bit counts: a normal double has 52 below its leading bit.
      lo = std::min(lo, e - 52);
      hi = std::max(hi, e);
    }
  }
  int shift = 0;
  if (lo != INT32_MAX) {
    constexpr int kLowest = -150 - 52, kHighest = 190;
    if (hi - lo > kHighest - kLowest) return false;
    if (lo < kLowest) shift = kLowest - lo;
    if (hi + shift > kHighest) shift = kHighest - hi;
  }
  for (int i = 0; i < count; ++i) {
    for (int j = 0; j < 3; ++j) out[3 * i + j] = shift != 0 ? std::ldexp(p[i][j], shift) : p[i][j];
  }
  return true;
}

int RationalSign(const mpq_class& x) { return sgn(x); }

// Exact rational forms, for the inputs the expansions cannot take.
mpq_class Det3(const mpq_class* r0, const mpq_class* r1, const mpq_class* r2) {
  return r0[0] * (r1[1] * r2[2] - r1[2] * r2[1]) - r0[1] * (r1[0] * r2[2] - r1[2] * r2[0]) +
         r0[2] * (r1[0] * r2[1] - r1[1] * r2[0]);
}

int OrientationRational(const double* a, const double* b, const double* c, const double* d) {
  mpq_class r[3][3];
  for (int j = 0; j < 3; ++j) {
    const mpq_class o(a[j]);
    r[0][j] = mpq_class(b[j]) - o;
    r[1][j] = mpq_class(c[j]) - o;
    r[2][j] = mpq_class(d[j]) - o;
  }
  return RationalSign(Det3(r[0], r[1], r[2]));
}

int InSphereRational(const double* const* p) {
  // Rows p_i - e for i = a..d, and their squared lengths.
  mpq_class r[4][3], l[4];
  for (int i = 0; i < 4; ++i) {
    l[i] = 0;
    for (int j = 0; j < 3; ++j) {
      r[i][j] = mpq_class(p[i][j]) - mpq_class(p[4][j]);
      l[i] += r[i][j] * r[i][j];
    }
  }
  const mpq_class s = l[0] * Det3(r[1], r[2], r[3]) - l[1] * Det3(r[0], r[2], r[3]) + l[2] * Det3(r[0], r[1], r[3]) -
                      l[3] * Det3(r[0], r[1], r[2]);
  return RationalSign(s);
}

}  // namespace

namespace exact {

int OrientationSignExact(const double* a, const double* b, const double* c, const double* d) {
  const double* p[4] = {a, b, c, d};
  if (!AllFinite(p, 4)) return 0;
  double s[12];
  if (!ScaleInto(p, 4, s)) return OrientationRational(a, b, c, d);
  try {
    Arena arena;
    Expansion e[3][3];
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) e[i][j] = FromDiff(arena, s[3 * (i + 1) + j], s[j]);
    }
    auto cross = [&](const Expansion& x1, const Expansion& y2, const Expansion& x2, const Expansion& y1) {
      return Sub(arena, Mul(arena, x1, y2), Mul(arena, x2, y1));
    };
    // b . (c x d) over the differences.
    const Expansion m0 = cross(e[1][1], e[2][2], e[1][2], e[2][1]);
    const Expansion m1 = cross(e[1][2], e[2][0], e[1][0], e[2][2]);
    const Expansion m2 = cross(e[1][0], e[2][1], e[1][1], e[2][0]);
    const Expansion det =
        Add(arena, Add(arena, Mul(arena, e[0][0], m0), Mul(arena, e[0][1], m1)), Mul(arena, e[0][2], m2));
    return Sign(det);
  } catch (const Overflow&) {
    return OrientationRational(a, b, c, d);
  }
}

int InSphereSignExact(const double* a, const double* b, const double* c, const double* d, const double* e) {
  const double* p[5] = {a, b, c, d, e};
  if (!AllFinite(p, 5)) return 0;
  double s[15];
  if (!ScaleInto(p, 5, s)) return InSphereRational(p);
  try {
    Arena arena;
    Expansion r[4][3], l[4];
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 3; ++j) r[i][j] = FromDiff(arena, s[3 * i + j], s[12 + j]);
      l[i] = Add(arena, Add(arena, Mul(arena, r[i][0], r[i][0]), Mul(arena, r[i][1], r[i][1])),
                 Mul(arena, r[i][2], r[i][2]));
    }
    // xy minors of the row pairs.
    auto minor = [&](int i, int j) {
      return Sub(arena, Mul(arena, r[i][0], r[j][1]), Mul(arena, r[j][0], r[i][1]));
    };
    const Expansion ab = minor(0, 1), ac = minor(0, 2), ad = minor(0, 3);
    const Expansion bc = minor(1, 2), bd = minor(1, 3), cd = minor(2, 3);
    // Row-triple determinants, expanded along z.
    auto det3 = [&](int i, int j, int k, const Expansion& jk, const Expansion& ik, const Expansion& ij) {
      return Add(arena, Sub(arena, Mul(arena, r[i][2], jk), Mul(arena, r[j][2], ik)), Mul(arena, r[k][2], ij));
    };
    const Expansion bcd = det3(1, 2, 3, cd, bd, bc);
    const Expansion acd = det3(0, 2, 3, cd, ad, ac);
    const Expansion abd = det3(0, 1, 3, bd, ad, ab);
    const Expansion abc = det3(0, 1, 2, bc, ac, ab);
    const Expansion det = Add(arena, Sub(arena, Mul(arena, l[0], bcd), Mul(arena, l[1], acd)),
                              Sub(arena, Mul(arena, l[2], abd), Mul(arena, l[3], abc)));
    return Sign(det);
  } catch (const Overflow&) {
    return InSphereRational(p);
  }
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
