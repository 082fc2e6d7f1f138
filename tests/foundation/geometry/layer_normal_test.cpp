// The layer normal: the same unit normal whichever vertex comes first (up to the sign of
// the order), zero for collinear points, and accurate on a needle triangle.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "foundation/geometry/layer_normal.hpp"

namespace kyt::kernel {
namespace {

using P = std::array<double, 3>;

TEST(LayerMultimapsNormal, RightTriangleGivesOneNormalInEveryVertexOrder) {
  // Legs 3 and 4, hypotenuse 5, tilted out of the coordinate planes.
  const P a = {1, 2, 3}, b = {1 + 3, 2, 3}, c = {1, 2 + 4 * 0.6, 3 + 4 * 0.8};
  const P expected = {0, -0.8, 0.6};  // (b - a) x (c - a), normalised
  struct Order {
    const P *p0, *p1, *p2;
    double sign;
  };
  const std::vector<Order> orders = {{&a, &b, &c, 1},  {&b, &c, &a, 1},  {&c, &a, &b, 1},
                                     {&a, &c, &b, -1}, {&c, &b, &a, -1}, {&b, &a, &c, -1}};
  for (const Order& o : orders) {
    double n[3] = {7, 7, 7};
    TriangleUnitNormalForLayers(o.p0->data(), o.p1->data(), o.p2->data(), n);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(n[i], o.sign * expected[i], 1e-15) << i;
  }
}

TEST(LayerMultimapsNormal, CollinearPointsGiveTheZeroVector) {
  const std::vector<std::array<P, 3>> cases = {
      {P{0, 0, 0}, P{1, 1, 1}, P{2, 2, 2}},
      {P{0, 0, 0}, P{0, 0, 0}, P{0, 0, 0}},
      {P{-1, 4, 2}, P{3, 4, 2}, P{1, 4, 2}},  // the middle point last
  };
  for (const auto& t : cases) {
    double n[3] = {7, 7, 7};
    TriangleUnitNormalForLayers(t[0].data(), t[1].data(), t[2].data(), n);
    EXPECT_EQ(n[0], 0.0);
    EXPECT_EQ(n[1], 0.0);
    EXPECT_EQ(n[2], 0.0);
  }
}

// Edges 1, 1000 and 1000.0005: the cross product over the two long sides loses almost
// everything; over the short side and a long one it keeps full precision.
TEST(LayerMultimapsNormal, NeedleTriangleMatchesAnExtendedPrecisionReference) {
  // p0 p1 the short side along x; p2 far away, placed by the law of cosines so that the
  // sides p0 p2 = 1000 and p1 p2 = 1000.0005; the whole triangle rotated off the axes.
  const long double l01 = 1, l02 = 1000, l12 = 1000.0005L;
  const long double x = (l01 * l01 + l02 * l02 - l12 * l12) / (2 * l01);
  const long double y = std::sqrt(l02 * l02 - x * x);
  const long double c = std::cos(0.3L), s = std::sin(0.3L), c2 = std::cos(1.1L), s2 = std::sin(1.1L);
  auto place = [&](long double px, long double py, long double pz) {
    // Rotate by 0.3 about z, then by 1.1 about x.
    const long double rx = c * px - s * py, ry = s * px + c * py;
    return std::array<long double, 3>{rx + 0.25L, c2 * ry - s2 * pz - 3, s2 * ry + c2 * pz + 7};
  };
  const auto q0 = place(0, 0, 0), q1 = place(1, 0, 0), q2 = place(x, y, 0);
  const P p0 = {double(q0[0]), double(q0[1]), double(q0[2])};
  const P p1 = {double(q1[0]), double(q1[1]), double(q1[2])};
  const P p2 = {double(q2[0]), double(q2[1]), double(q2[2])};
  // The reference from the rounded points, in long double.
  long double u[3], v[3], r[3];
  for (int i = 0; i < 3; ++i) {
    u[i] = static_cast<long double>(p1[i]) - p0[i];
    v[i] = static_cast<long double>(p2[i]) - p0[i];
  }
  r[0] = u[1] * v[2] - u[2] * v[1];
  r[1] = u[2] * v[0] - u[0] * v[2];
  r[2] = u[0] * v[1] - u[1] * v[0];
  const long double len = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
  double n[3];
  TriangleUnitNormalForLayers(p0.data(), p1.data(), p2.data(), n);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(n[i], static_cast<double>(r[i] / len), 1e-12) << i;
  // Every rotation of the vertices agrees.
  double m[3];
  TriangleUnitNormalForLayers(p2.data(), p0.data(), p1.data(), m);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(m[i], n[i], 1e-12) << i;
}

}  // namespace
}  // namespace kyt::kernel
