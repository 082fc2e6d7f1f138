// The shape measures of layer elements: fixed cases with known values, and properties
// over random prisms and hexahedra.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>

#include "foundation/geometry/orientation.hpp"
#include "volume/boundary_layers/measures/layer_element_measures.hpp"

namespace kyt::test {
namespace {

using P = std::array<double, 3>;
using volume::HexaGrowthRatio;
using volume::HexaShapeQuality;
using volume::PrismEdgeRatio;
using volume::PrismGrowthRatio;
using volume::PrismShapeQuality;
using volume::QuadEdgeRatio;
using volume::QuadShapeQuality;

struct Weights {
  double dihedral, angle, flatness;
};
constexpr Weights kLayerWeights[] = {{0, 0, 0}, {1, 1, 1}, {0, 0.5, 0.5}};

const double kH = std::sqrt(3.0) / 2.0;

// The right prism over the equilateral triangle of side 1, height h (below for h < 0).
std::array<P, 6> RightPrism(double h) {
  return {P{0, 0, 0}, P{1, 0, 0}, P{0.5, kH, 0}, P{0, 0, h}, P{1, 0, h}, P{0.5, kH, h}};
}

std::array<P, 8> UnitCube() {
  return {P{0, 0, 0}, P{1, 0, 0}, P{1, 1, 0}, P{0, 1, 0}, P{0, 0, 1}, P{1, 0, 1}, P{1, 1, 1}, P{0, 1, 1}};
}

double PrismQ(const std::array<P, 6>& p, Weights w) {
  return PrismShapeQuality(p[0].data(), p[1].data(), p[2].data(), p[3].data(), p[4].data(), p[5].data(),
                           w.dihedral, w.angle, w.flatness);
}

double HexaQ(const std::array<P, 8>& p, Weights w) {
  return HexaShapeQuality(p[0].data(), p[1].data(), p[2].data(), p[3].data(), p[4].data(), p[5].data(),
                          p[6].data(), p[7].data(), w.dihedral, w.angle, w.flatness);
}

double PrismGrowth(const std::array<P, 6>& p) {
  return PrismGrowthRatio(p[0].data(), p[1].data(), p[2].data(), p[3].data(), p[4].data(), p[5].data());
}

double QuadQ(const P& a, const P& b, const P& c, const P& d, double wv, double wa) {
  return QuadShapeQuality(a.data(), b.data(), c.data(), d.data(), wv, wa);
}

// The bottom of `p` with the top scaled by `factor` about its centroid and lifted by 1.
std::array<P, 6> FlaredPrism(double factor) {
  std::array<P, 6> p = RightPrism(1.0);
  const P c{0.5, kH / 3.0, 0.0};
  for (int i = 0; i < 3; ++i) {
    for (int k = 0; k < 3; ++k) p[3 + i][k] = c[k] + factor * (p[i][k] - c[k]);
    p[3 + i][2] = 1.0;
  }
  return p;
}

TEST(LayerMeasures, IdealElementsScoreOneForEveryWeightSet) {
  const auto prism = RightPrism(1.0);
  const auto cube = UnitCube();
  for (const Weights& w : kLayerWeights) {
    SCOPED_TRACE(w.dihedral + 10 * w.angle);
    EXPECT_NEAR(PrismQ(prism, w), 1.0, 1e-12);
    EXPECT_NEAR(HexaQ(cube, w), 1.0, 1e-12);
  }
  EXPECT_NEAR(PrismEdgeRatio(prism[0].data(), prism[1].data(), prism[2].data(), prism[3].data(), prism[4].data(),
                             prism[5].data()),
              1.0, 1e-12);
  EXPECT_NEAR(PrismGrowth(prism), 1.0, 1e-12);
  EXPECT_NEAR(HexaGrowthRatio(cube[0].data(), cube[1].data(), cube[2].data(), cube[3].data(), cube[4].data(),
                              cube[5].data(), cube[6].data(), cube[7].data()),
              1.0, 1e-12);
}

TEST(LayerMeasures, InvertedPrismIsNegative) {
  const auto down = RightPrism(-1.0);
  EXPECT_EQ(PrismQ(down, {0, 0, 0}), -1.0);
  EXPECT_LE(PrismQ(down, {1, 1, 1}), 0.0);
  EXPECT_LE(PrismQ(down, {0, 0.5, 0.5}), 0.0);
  // A hexahedron with its top below its bottom likewise.
  auto cube = UnitCube();
  for (int i = 4; i < 8; ++i) cube[i][2] = -1.0;
  EXPECT_EQ(HexaQ(cube, {0, 0, 0}), -1.0);
  EXPECT_LE(HexaQ(cube, {1, 1, 1}), 0.0);
}

TEST(LayerMeasures, GrowthRatios) {
  struct Case {
    double factor, ratio;
  } const cases[] = {{2.0, 4.0}, {1.5, 2.25}, {0.5, 1.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.factor);
    // A shrinking top: area ratio 0.25, edge ratios 0.5; the larger counts.
    const double expected = c.factor < 1.0 ? c.factor : c.ratio;
    EXPECT_NEAR(PrismGrowth(FlaredPrism(c.factor)), expected, 1e-12);
  }
  // Zero-area base: the largest edge ratio over the base edges with a length.
  const P s1{0, 0, 0}, s2{1, 0, 0}, s3{2, 0, 0}, t1{0, 0, 1}, t2{1.5, 0, 1}, t3{2, 1, 1};
  EXPECT_NEAR(PrismGrowthRatio(s1.data(), s2.data(), s3.data(), t1.data(), t2.data(), t3.data()), 1.5, 1e-12);
  // A collapsed base edge is skipped.
  EXPECT_NEAR(PrismGrowthRatio(s1.data(), s1.data(), s3.data(), t1.data(), t2.data(), t3.data()),
              std::max(std::hypot(2.0, 1.0) / 2.0, std::hypot(0.5, 1.0) / 2.0), 1e-12);
  // A hexahedron whose top is twice as wide in x: area ratio 2, edge ratio 2.
  auto cube = UnitCube();
  cube[5][0] = cube[6][0] = 2.0;
  EXPECT_NEAR(HexaGrowthRatio(cube[0].data(), cube[1].data(), cube[2].data(), cube[3].data(), cube[4].data(),
                              cube[5].data(), cube[6].data(), cube[7].data()),
              2.0, 1e-12);
}

TEST(LayerMeasures, EdgeRatios) {
  const P a{0, 0, 0}, b{2, 0, 0}, c{2, 1, 0}, d{0, 1, 0};
  EXPECT_NEAR(QuadEdgeRatio(a.data(), b.data(), c.data(), d.data()), 2.0, 1e-12);
  EXPECT_EQ(QuadEdgeRatio(a.data(), a.data(), c.data(), d.data()), 0.0);
  const auto tall = RightPrism(3.0);
  EXPECT_NEAR(PrismEdgeRatio(tall[0].data(), tall[1].data(), tall[2].data(), tall[3].data(), tall[4].data(),
                             tall[5].data()),
              3.0, 1e-12);
  const auto flat = RightPrism(0.0);
  EXPECT_EQ(PrismEdgeRatio(flat[0].data(), flat[1].data(), flat[2].data(), flat[3].data(), flat[4].data(),
                           flat[5].data()),
            0.0);
}

TEST(LayerMeasures, QuadrangleShape) {
  const P a{0, 0, 0}, b{1, 0, 0}, c{1, 1, 0}, d{0, 1, 0};
  EXPECT_GT(QuadQ(a, b, c, d, 1, 0), 0.0);
  EXPECT_GT(QuadQ(d, c, b, a, 1, 0), 0.0);
  EXPECT_NEAR(QuadQ(a, b, c, d, 0, 1), 1.0, 1e-12);
  EXPECT_NEAR(QuadQ(d, c, b, a, 0, 1), 1.0, 1e-12);
  // The same corners in a self-crossing order.
  EXPECT_LE(QuadQ(a, c, b, d, 1, 0), 0.0);
  EXPECT_LE(QuadQ(a, c, b, d, 0, 1), 0.0);
  // A rectangle keeps a perfect corner score; a rhombus of 60 degrees does not.
  const P e{2, 0, 0}, f{2, 1, 0};
  EXPECT_NEAR(QuadQ(a, e, f, d, 0, 1), 1.0, 1e-12);
  const P r1{1, 0, 0}, r2{1.5, kH, 0}, r3{0.5, kH, 0};
  EXPECT_NEAR(QuadQ(a, r1, r2, r3, 0, 1), 1.0 - 30.0 / 90.0, 1e-9);
}

// A prism whose largest dihedral angle sits at the side edge 1-4 between the sides
// S1 (over 1-2) and S2 (over 3-1): the base triangle's angle at corner 1 is `degrees`.
std::array<P, 6> WedgePrism(double degrees) {
  const double t = degrees * M_PI / 180.0;
  const P p1{0, 0, 0}, p2{1, 0, 0}, p3{std::cos(t), std::sin(t), 0};
  return {p1, p2, p3, P{0, 0, 1}, P{1, 0, 1}, P{p3[0], p3[1], 1}};
}

TEST(LayerMeasures, DihedralScreenSwitchesToTheExactAngleAt150) {
  // Hand values of the cubic screen 180 - (pi/2 - 0.8727 c - 0.6981 c^3) x 57.2958 with
  // c = cos(180 - angle): 140 -> 146.3 (below 150: kept, factor 1); 149.5 -> 158.7 (past
  // 150: recomputed exactly as 149.5, factor 1, where the screen would give 0.71); 154 ->
  // 164.0 (recomputed as 154, factor 26/30, where the screen would give 0.53).
  struct Case {
    double angle, factor;
  } const cases[] = {{140.0, 1.0}, {149.5, 1.0}, {154.0, 26.0 / 30.0}, {170.0, 10.0 / 30.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.angle);
    EXPECT_NEAR(PrismQ(WedgePrism(c.angle), {1, 0, 0}), c.factor, 1e-5);
  }
}

// Smallest sub-tetrahedron volume and the longest edge of a random element, by the corner
// tables of the measures (1-based here as they are written down).
template <std::size_t N, std::size_t T>
double MinTetraVolume(const std::array<P, N>& p, const int (&tetras)[T][4]) {
  double v = HUGE_VAL;
  for (const auto& t : tetras)
    v = std::min(v, kernel::OrientedVolume(p[t[0] - 1].data(), p[t[1] - 1].data(), p[t[2] - 1].data(),
                                           p[t[3] - 1].data()) /
                        6.0);
  return v;
}

template <std::size_t N, std::size_t T>
double MinAbsTetraVolume(const std::array<P, N>& p, const int (&tetras)[T][4]) {
  double v = HUGE_VAL;
  for (const auto& t : tetras)
    v = std::min(v, std::fabs(kernel::OrientedVolume(p[t[0] - 1].data(), p[t[1] - 1].data(), p[t[2] - 1].data(),
                                                     p[t[3] - 1].data()) /
                              6.0));
  return v;
}

template <std::size_t N>
double LongestEdge(const std::array<P, N>& p) {
  double l = 0.0;
  for (std::size_t i = 0; i < N; ++i)
    for (std::size_t j = i + 1; j < N; ++j)
      l = std::max(l, std::hypot(p[i][0] - p[j][0], p[i][1] - p[j][1], p[i][2] - p[j][2]));
  return l;
}

constexpr int kPrismTetras[12][4] = {{1, 2, 3, 4}, {5, 3, 4, 6}, {4, 2, 3, 5}, {1, 2, 3, 6}, {1, 2, 6, 5}, {1, 5, 6, 4},
                                     {4, 2, 6, 5}, {6, 1, 2, 4}, {3, 1, 2, 5}, {3, 1, 5, 4}, {5, 3, 1, 6}, {2, 3, 4, 6}};
constexpr int kHexaTetras[10][4] = {{1, 2, 4, 5}, {2, 3, 4, 7}, {5, 4, 8, 7}, {5, 6, 2, 7}, {5, 2, 4, 7},
                                    {5, 6, 1, 8}, {8, 6, 3, 7}, {1, 3, 4, 8}, {1, 2, 3, 6}, {1, 6, 3, 8}};

template <std::size_t N>
std::array<P, N> Moved(std::array<P, N> p, double scale, const P& shift) {
  for (auto& x : p)
    for (int k = 0; k < 3; ++k) x[k] = x[k] * scale + shift[k];
  return p;
}

TEST(LayerMeasures, RandomElementsKeepRangeSignAndInvariance) {
  std::mt19937_64 rng(139);
  std::uniform_real_distribution<double> jitter(-0.35, 0.35);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const auto perturb = [&](auto element) {
    for (auto& x : element)
      for (double& c : x) c += jitter(rng);
    if (unit(rng) < 0.3) {  // turn it over: the top below the bottom
      for (auto& x : element) x[2] = -x[2];
    }
    return element;
  };
  int prisms = 0, hexas = 0, negative = 0;
  const P shift{12.5, -3.25, 7.0};
  const double scale = 0.037;
  while (prisms < 5000 || hexas < 5000) {
    if (prisms < 5000) {
      const auto p = perturb(RightPrism(1.0));
      const double l = LongestEdge(p);
      if (MinAbsTetraVolume(p, kPrismTetras) >= 1e-3 * l * l * l) {
        ++prisms;
        const double vmin = MinTetraVolume(p, kPrismTetras);
        negative += vmin <= 0.0;
        EXPECT_EQ(PrismQ(p, {0, 0, 0}), vmin <= 0.0 ? -1.0 : 1.0);
        for (const Weights& w : kLayerWeights) {
          const double q = PrismQ(p, w);
          EXPECT_TRUE(q >= -1.0 && q <= 1.0) << q;
        }
        EXPECT_NEAR(PrismQ(Moved(p, scale, shift), {1, 1, 1}), PrismQ(p, {1, 1, 1}), 1e-9);
      }
    }
    if (hexas < 5000) {
      const auto h = perturb(UnitCube());
      const double l = LongestEdge(h);
      if (MinAbsTetraVolume(h, kHexaTetras) >= 1e-3 * l * l * l) {
        ++hexas;
        const double vmin = MinTetraVolume(h, kHexaTetras);
        negative += vmin <= 0.0;
        EXPECT_EQ(HexaQ(h, {0, 0, 0}), vmin <= 0.0 ? -1.0 : 1.0);
        for (const Weights& w : kLayerWeights) {
          const double q = HexaQ(h, w);
          EXPECT_TRUE(q >= -1.0 && q <= 1.0) << q;
        }
        EXPECT_NEAR(HexaQ(Moved(h, scale, shift), {1, 1, 1}), HexaQ(h, {1, 1, 1}), 1e-9);
      }
    }
  }
  // Both signs occur.
  EXPECT_GT(negative, 1000);
  EXPECT_LT(negative, 9000);
}

}  // namespace
}  // namespace kyt::test
