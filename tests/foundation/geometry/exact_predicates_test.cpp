// Exact orientation and in-sphere signs against a rational reference (GMP), on random,
// nearly degenerate, exactly coplanar and cospherical, huge, tiny and mixed-scale
// points, and the symbolic perturbation against an explicit infinitesimal lift.
#include <gmpxx.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "foundation/geometry/exact_predicates.hpp"

namespace kyt::kernel {
namespace {

using P = std::array<double, 3>;

// Determinant of an n x n rational matrix by elimination.
mpq_class Determinant(std::vector<std::vector<mpq_class>> m) {
  const int n = static_cast<int>(m.size());
  mpq_class det = 1;
  for (int col = 0; col < n; ++col) {
    int pivot = col;
    while (pivot < n && m[pivot][col] == 0) ++pivot;
    if (pivot == n) return 0;
    if (pivot != col) {
      std::swap(m[pivot], m[col]);
      det = -det;
    }
    det *= m[col][col];
    for (int r = col + 1; r < n; ++r) {
      const mpq_class f = m[r][col] / m[col][col];
      for (int c = col; c < n; ++c) m[r][c] -= f * m[col][c];
    }
  }
  return det;
}

// Rows (1, x, y, z): orientation (b - a) . ((c - a) x (d - a)) is this determinant.
int ReferenceOrientation(const P& a, const P& b, const P& c, const P& d) {
  std::vector<std::vector<mpq_class>> m;
  for (const P* p : {&a, &b, &c, &d}) m.push_back({1, mpq_class((*p)[0]), mpq_class((*p)[1]), mpq_class((*p)[2])});
  return sgn(Determinant(m));
}

// Rows (x, y, z, |p|^2 + lift, 1); the sign is calibrated so that the centre of a
// positively oriented tetrahedron is inside.
mpq_class Lifted(const std::array<P, 5>& p, const std::array<mpq_class, 5>& lift) {
  std::vector<std::vector<mpq_class>> m;
  for (int i = 0; i < 5; ++i) {
    const mpq_class x(p[i][0]), y(p[i][1]), z(p[i][2]);
    m.push_back({x, y, z, x * x + y * y + z * z + lift[i], 1});
  }
  return Determinant(m);
}

int ReferenceInSphere(const P& a, const P& b, const P& c, const P& d, const P& e) {
  static const int calibration = [] {
    const std::array<P, 5> q = {P{0, 0, 0}, P{1, 0, 0}, P{0, 1, 0}, P{0, 0, 1}, P{0.25, 0.25, 0.25}};
    return sgn(Lifted(q, {0, 0, 0, 0, 0}));
  }();
  return calibration * sgn(Lifted({a, b, c, d, e}, {0, 0, 0, 0, 0}));
}

struct Scene {
  const char* name;
  std::vector<P> points;
};

// Integer points on the sphere x^2 + y^2 + z^2 = 13^2 (exactly cospherical).
std::vector<P> SpherePoints(double scale, double offset) {
  std::vector<P> out;
  for (int x = -13; x <= 13; ++x) {
    for (int y = -13; y <= 13; ++y) {
      for (int z = -13; z <= 13; ++z) {
        if (x * x + y * y + z * z == 169) out.push_back({x * scale + offset, y * scale + offset, z * scale + offset});
      }
    }
  }
  return out;
}

// Integer points of the plane z = x + 2y (exactly coplanar), scaled.
std::vector<P> PlanePoints(double scale) {
  std::vector<P> out;
  for (int x = -4; x <= 4; ++x) {
    for (int y = -4; y <= 4; ++y) out.push_back({x * scale, y * scale, (x + 2.0 * y) * scale});
  }
  return out;
}

std::vector<P> RandomPoints(std::mt19937_64& rng, int n, double lo, double hi) {
  std::uniform_real_distribution<double> u(lo, hi);
  std::vector<P> out(static_cast<std::size_t>(n));
  for (P& p : out) p = {u(rng), u(rng), u(rng)};
  return out;
}

// Random points and points rounded onto planes and spheres through others: nearly
// degenerate sets where the floating-point filter must give way.
std::vector<Scene> Scenes() {
  std::mt19937_64 rng(7);
  std::vector<Scene> scenes;
  scenes.push_back({"uniform", RandomPoints(rng, 40, -1, 1)});
  std::vector<P> near;
  const std::vector<P> base = RandomPoints(rng, 12, 0, 1);
  std::uniform_real_distribution<double> t(-2, 2);
  for (int i = 0; i < 30; ++i) {
    const P& a = base[i % 12];
    const P& b = base[(i + 1) % 12];
    const P& c = base[(i + 5) % 12];
    const double s = t(rng), r = t(rng);
    near.push_back({a[0] + s * (b[0] - a[0]) + r * (c[0] - a[0]), a[1] + s * (b[1] - a[1]) + r * (c[1] - a[1]),
                    a[2] + s * (b[2] - a[2]) + r * (c[2] - a[2])});
  }
  for (const P& p : base) near.push_back(p);
  scenes.push_back({"nearly coplanar", near});
  std::vector<P> sphere;
  std::normal_distribution<double> g(0, 1);
  for (int i = 0; i < 40; ++i) {
    P p = {g(rng), g(rng), g(rng)};
    const double l = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    sphere.push_back({p[0] / l + 3, p[1] / l - 2, p[2] / l + 1});
  }
  scenes.push_back({"nearly cospherical", sphere});
  scenes.push_back({"cospherical", SpherePoints(1, 0)});
  scenes.push_back({"cospherical, offset 1e5", SpherePoints(1, 1e5)});
  scenes.push_back({"cospherical, tiny", SpherePoints(0x1p-1000, 0)});
  scenes.push_back({"cospherical, huge", SpherePoints(0x1p+900, 0)});
  scenes.push_back({"coplanar", PlanePoints(0.125)});
  std::vector<P> mixed = RandomPoints(rng, 10, -1e300, 1e300);
  for (const P& p : RandomPoints(rng, 10, -1e-300, 1e-300)) mixed.push_back(p);
  for (const P& p : RandomPoints(rng, 10, -1, 1)) mixed.push_back(p);
  scenes.push_back({"mixed scales", mixed});
  std::vector<P> tiny = RandomPoints(rng, 30, -1, 1);
  for (P& p : tiny) p = {std::ldexp(p[0], -1040), std::ldexp(p[1], -1040), std::ldexp(p[2], -1040)};
  scenes.push_back({"subnormal", tiny});
  return scenes;
}

TEST(ExactPredicates, OrientationMatchesTheRationalReference) {
  std::mt19937_64 rng(11);
  for (const Scene& s : Scenes()) {
    const int n = static_cast<int>(s.points.size());
    std::uniform_int_distribution<int> pick(0, n - 1);
    int zeros = 0;
    for (int trial = 0; trial < 1500; ++trial) {
      const P& a = s.points[pick(rng)];
      const P& b = s.points[pick(rng)];
      const P& c = s.points[pick(rng)];
      const P& d = s.points[pick(rng)];
      const int want = ReferenceOrientation(a, b, c, d);
      zeros += want == 0 ? 1 : 0;
      ASSERT_EQ(OrientationSign(a.data(), b.data(), c.data(), d.data()), want) << s.name << " trial " << trial;
    }
    if (std::string(s.name) == "coplanar") {
      EXPECT_EQ(zeros, 1500);
    }
  }
}

TEST(ExactPredicates, InSphereMatchesTheRationalReference) {
  std::mt19937_64 rng(12);
  for (const Scene& s : Scenes()) {
    const int n = static_cast<int>(s.points.size());
    std::uniform_int_distribution<int> pick(0, n - 1);
    int zeros = 0;
    for (int trial = 0; trial < 800; ++trial) {
      const P& a = s.points[pick(rng)];
      const P& b = s.points[pick(rng)];
      const P& c = s.points[pick(rng)];
      const P& d = s.points[pick(rng)];
      const P& e = s.points[pick(rng)];
      const int want = ReferenceInSphere(a, b, c, d, e);
      zeros += want == 0 ? 1 : 0;
      ASSERT_EQ(InSphereSign(a.data(), b.data(), c.data(), d.data(), e.data()), want) << s.name << " trial " << trial;
    }
    if (std::string(s.name).rfind("cospherical", 0) == 0) {
      EXPECT_EQ(zeros, 800) << s.name;
    }
  }
}

// Doubles with full random mantissas whose exponents lie in a window of `span` bits
// starting at 2^low, random signs, and a share of exact zeros: around 62 and 125 bits the
// exact evaluation changes its integer width or hands over to GMP.
std::vector<P> WindowPoints(std::mt19937_64& rng, int n, int low, int span) {
  std::uniform_int_distribution<int> exponent(low, low + span);
  std::uniform_real_distribution<double> mantissa(1, 2);
  std::uniform_int_distribution<int> coin(0, 15);
  auto draw = [&] {
    const int c = coin(rng);
    if (c == 0) return 0.0;
    const double x = std::ldexp(mantissa(rng), exponent(rng));
    return c % 2 == 0 ? -x : x;
  };
  std::vector<P> out(static_cast<std::size_t>(n));
  for (P& p : out) p = {draw(), draw(), draw()};
  return out;
}

// Points on a sphere of radius r about `centre`, rounded, some moved by an ulp: the
// in-sphere value is a few roundings from 0 and the filters cannot decide.
std::vector<P> RoundedSpherePoints(std::mt19937_64& rng, int n, double r, const P& centre) {
  std::normal_distribution<double> g(0, 1);
  std::uniform_int_distribution<int> nudge(-1, 1);
  std::vector<P> out;
  for (int i = 0; i < n; ++i) {
    P p = {g(rng), g(rng), g(rng)};
    const double l = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    for (int j = 0; j < 3; ++j) {
      p[j] = centre[j] + r * p[j] / l;
      const int s = nudge(rng);
      if (s != 0) p[j] = std::nextafter(p[j], s * INFINITY);
    }
    out.push_back(p);
  }
  return out;
}

// The exact evaluations without the filters, where the fixed-width integers decide nearly
// every call, against the rational reference: every integer width, the carries of
// extreme values, exact zeros, and the hand-over to GMP past 125 bits.
TEST(ExactPredicates, ExactEvaluationsMatchTheRationalReference) {
  std::mt19937_64 rng(14);
  std::vector<Scene> scenes = Scenes();
  for (const int span : {0, 8, 9, 10, 60, 62, 64, 70, 110, 120, 122, 124, 126, 130, 200}) {
    for (const int low : {-1074, -600, -60, 0, 500, 960}) {
      if (low + span > 1023) continue;
      scenes.push_back({"window", WindowPoints(rng, 24, low, span)});
    }
  }
  for (const double r : {1.0, 0x1p-40, 0x1p+40, 0x1p-700, 0x1p+700}) {
    scenes.push_back({"rounded sphere", RoundedSpherePoints(rng, 24, r, {0, 0, 0})});
    scenes.push_back({"rounded sphere, offset", RoundedSpherePoints(rng, 24, r, {3 * r, -r / 7, 1e-30})});
  }
  // The largest magnitudes each width holds, and one past: corners of a cube of side
  // about 2^(53 + shift) with the point (u, u, u) fixing the lowest bit, u = 1 or 2^52
  // (the lowest set bit or the lowest mantissa bit at 2^0).
  const double top = std::ldexp(1.0, 53) - 1;
  for (const int shift : {8, 9, 10, 61, 62, 71, 72, 73}) {
    for (const double u : {1.0, 0x1p52}) {
      const double t = std::ldexp(top, shift);
      std::vector<P> corners = {{u, u, u}};
      for (const double x : {t, -t}) {
        for (const double y : {t, -t}) {
          for (const double z : {t, -t}) corners.push_back({x, y, z});
        }
      }
      scenes.push_back({"extreme corners", corners});
      std::vector<P> extreme = {{0, 0, 0}, {t, 0, 0}, {0, t, 0}, {0, 0, t}, {-t, u, 0}};
      extreme.insert(extreme.end(), corners.begin(), corners.end());
      scenes.push_back({"extreme", extreme});
    }
  }
  int zeros = 0;
  for (const Scene& s : scenes) {
    const int n = static_cast<int>(s.points.size());
    std::uniform_int_distribution<int> pick(0, n - 1);
    for (int trial = 0; trial < 300; ++trial) {
      const P* q[5];
      for (const P*& x : q) x = &s.points[pick(rng)];
      const int want = ReferenceInSphere(*q[0], *q[1], *q[2], *q[3], *q[4]);
      zeros += want == 0 ? 1 : 0;
      ASSERT_EQ(exact::InSphereSignInteger(q[0]->data(), q[1]->data(), q[2]->data(), q[3]->data(), q[4]->data()), want)
          << s.name << " trial " << trial;
      ASSERT_EQ(InSphereSign(q[0]->data(), q[1]->data(), q[2]->data(), q[3]->data(), q[4]->data()), want)
          << s.name << " trial " << trial;
      const int orientation = ReferenceOrientation(*q[0], *q[1], *q[2], *q[3]);
      ASSERT_EQ(exact::OrientationSignInteger(q[0]->data(), q[1]->data(), q[2]->data(), q[3]->data()), orientation)
          << s.name << " trial " << trial;
    }
  }
  EXPECT_GT(zeros, 1000);  // the exactly cospherical and repeated points
}

TEST(ExactPredicates, InSphereSignOfKnownPoints) {
  const double a[3] = {0, 0, 0}, b[3] = {2, 0, 0}, c[3] = {0, 2, 0}, d[3] = {0, 0, 2};
  const double centre[3] = {1, 1, 1}, far[3] = {5, 5, 5}, on[3] = {2, 2, 0};
  EXPECT_EQ(InSphereSign(a, b, c, d, centre), 1);
  EXPECT_EQ(InSphereSign(a, b, c, d, far), -1);
  EXPECT_EQ(InSphereSign(a, b, c, d, on), 0);
  EXPECT_EQ(InSphereSign(a, c, b, d, centre), -1);  // the sign follows the orientation
  const double inf[3] = {INFINITY, 0, 0};
  EXPECT_EQ(OrientationSign(a, b, c, inf), 0);
}

// The perturbed sign is the sign of the determinant with point i lifted by delta^k_i,
// k_i = 1 for the highest rank, 2 for the next, ..., for a small enough delta.
TEST(ExactPredicates, PerturbationIsAnInfinitesimalLiftByRank) {
  std::mt19937_64 rng(13);
  const std::vector<P> sphere = SpherePoints(1, 0);
  std::vector<P> plane = PlanePoints(1);
  const mpq_class delta = mpq_class(1, 1) / mpq_class("1000000000000000000000000000000");
  static const int calibration = [] {
    const std::array<P, 5> q = {P{0, 0, 0}, P{1, 0, 0}, P{0, 1, 0}, P{0, 0, 1}, P{0.25, 0.25, 0.25}};
    return sgn(Lifted(q, {0, 0, 0, 0, 0}));
  }();
  for (const std::vector<P>* set : std::array<const std::vector<P>*, 2>{&sphere, &plane}) {
    std::uniform_int_distribution<int> pick(0, static_cast<int>(set->size()) - 1);
    for (int trial = 0; trial < 300; ++trial) {
      std::array<P, 5> p;
      std::array<int, 5> rank;
      for (int i = 0; i < 5; ++i) {
        const int j = pick(rng);
        p[i] = (*set)[j];
        rank[i] = 10 * j + i;  // distinct
      }
      std::array<mpq_class, 5> lift;
      for (int i = 0; i < 5; ++i) {
        int higher = 0;
        for (int j = 0; j < 5; ++j) higher += rank[j] > rank[i] ? 1 : 0;
        mpq_class l = 1;
        for (int k = 0; k <= higher; ++k) l *= delta;
        lift[i] = l;
      }
      const int want = calibration * sgn(Lifted(p, lift));
      const int got = PerturbedInSphereSign(p[0].data(), p[1].data(), p[2].data(), p[3].data(), p[4].data(),
                                            rank.data());
      ASSERT_EQ(got, want) << "trial " << trial;
    }
  }
}

// A new point (highest rank) cospherical with a positive tetrahedron is outside it.
TEST(ExactPredicates, CosphericalNewestPointIsOutside) {
  const double a[3] = {0, 0, 0}, b[3] = {2, 0, 0}, c[3] = {0, 2, 0}, d[3] = {0, 0, 2}, e[3] = {2, 2, 0};
  const int newest[5] = {1, 2, 3, 4, 5};
  EXPECT_EQ(PerturbedInSphereSign(a, b, c, d, e, newest), -1);
  const int oldest[5] = {2, 3, 4, 5, 1};
  EXPECT_NE(PerturbedInSphereSign(a, b, c, d, e, oldest), 0);
}

}  // namespace
}  // namespace kyt::kernel
