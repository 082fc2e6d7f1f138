// The element measures on raw points: the dihedral screen, planarity, the mean metrics,
// the numerical-resolution test and the quadrilateral shape.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "foundation/geometry/orientation.hpp"
#include "foundation/quality/element_measures.hpp"
#include "quality_fixture.hpp"

namespace kyt::kernel::test {
namespace {

constexpr double kPi = 3.14159265358979323846;
// The dihedral screen converts radians with 57.29577319531843 degrees, 1.1e-7 below the
// true factor, so its angles differ from exact ones by that relative amount.
constexpr double kScreenTolerance = 1e-6;

// A positive tetrahedron whose dihedral angle along edge (0, 1) is `degrees`.
Points TetraWithDihedral(double degrees) {
  const double a = degrees * kPi / 180.0;
  return {{{0, 0, 0}}, {{1, 0, 0}}, {{0.5, 1, 0}}, {{0.5, std::cos(a), std::sin(a)}}};
}

double TetraDihedralOnly(const Points& p) {
  const auto ptr = Pointers(p);
  const double v = OrientedVolume(ptr[0], ptr[1], ptr[2], ptr[3]);
  return TetraQualityMeasure(ptr.data(), nullptr, v, 0, 0, 0, 1, 0);
}

TEST(DihedralFactor, FallsLinearlyAbove150Degrees) {
  struct Case {
    double degrees;
    double expected;
  };
  // The dihedral angle along (0, 1) is the largest of each of these tetrahedra.
  const Case cases[] = {{90, 1.0}, {149, 1.0}, {155, 25.0 / 30}, {170, 1.0 / 3}, {179, 1.0 / 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.degrees);
    EXPECT_NEAR(TetraDihedralOnly(TetraWithDihedral(c.degrees)), c.expected, kScreenTolerance);
  }
  // With neither shape factor, an inverted element turns the positive factor negative.
  EXPECT_NEAR(TetraDihedralOnly(Mirror(TetraWithDihedral(170))), -1.0 / 3, kScreenTolerance);
}

// A hexahedron whose front face opens to 170 degrees against the bottom face: the
// dihedral factor must see that angle between the bottom and a side (not its supplement).
TEST(DihedralFactor, HexBottomToSideAngleIsScreened) {
  const double a = 10.0 * kPi / 180.0;
  const double y = -std::cos(a), z = std::sin(a);
  const Points hex = {{{0, 0, 0}}, {{1, 0, 0}}, {{1, 1, 0}}, {{0, 1, 0}},
                      {{0, y, z}}, {{1, y, z}}, {{1, 1, 1}}, {{0, 1, 1}}};
  const auto p = Pointers(hex);
  EXPECT_NEAR(HexQualityMeasure(p.data(), nullptr, 0, 0, 0, 1, 0, 0), 1.0 / 3, kScreenTolerance);
  const auto cube = UnitCube();
  EXPECT_NEAR(HexQualityMeasure(Pointers(cube).data(), nullptr, 0, 0, 0, 1, 0, 0), 1.0, 1e-12);
}

TEST(PlanarityFactor, PyramidBase) {
  Points pyramid = EqualEdgePyramid();
  EXPECT_DOUBLE_EQ(PyramidQualityMeasure(Pointers(pyramid).data(), nullptr, 0, 0, 0, 0, 0, 1), 1.0);
  pyramid[2][2] = 0.3;  // lift one base corner: the base warps
  const double warped = PyramidQualityMeasure(Pointers(pyramid).data(), nullptr, 0, 0, 0, 0, 0, 1);
  EXPECT_GT(warped, 0.0);
  EXPECT_LT(warped, 0.99);
}

TEST(MeanMetric, AveragesAndSkipsUnboundedComponents) {
  const double unit[6] = {1, 0, 1, 0, 0, 1};
  const double huge[6] = {DBL_MAX, 0, 1, 0, 0, 1};
  const double* four[4] = {unit, unit, unit, huge};
  double out[6];
  MeanMetric4(four, out);
  EXPECT_DOUBLE_EQ(out[0], 0.75);
  EXPECT_DOUBLE_EQ(out[2], 1.0);
  EXPECT_DOUBLE_EQ(out[1], 0.0);

  const double a[6] = {1, 2, 3, 4, 5, 6};
  const double b[6] = {3, 2, 1, 0, -1, -2};
  const double* eight[8] = {a, b, a, b, a, b, a, b};
  MeanMetric8(eight, out);
  for (int c = 0; c < 6; ++c) EXPECT_DOUBLE_EQ(out[c], (a[c] + b[c]) / 2);
  const double* six[6] = {a, b, a, b, a, b};
  MeanMetric6(six, out);
  EXPECT_NEAR(out[0], 2.0, 1e-15);
  const double* five[5] = {a, a, a, a, a};
  MeanMetric5(five, out);
  EXPECT_NEAR(out[5], 6.0, 1e-15);
}

TEST(TetraResolvable, AgainstTheResolution) {
  const double r = 1e-3;
  struct Case {
    const char* name;
    Points points;
    int expected;
  };
  const double s = 100 * r;
  Points regular = Move(RegularTetra(), {0, 0, 1}, 0.0, {0, 0, 0}, s);
  Points shortEdge = regular;
  shortEdge[1] = {{r, 0, 0}};  // edge (1, 2) of length r exactly
  // Two long opposite edges crossing at half the resolution apart.
  auto crossing = [&](double h) {
    return Points{{{0, 0, 0}}, {{s, 0, 0}}, {{s / 2, s / 2, h}}, {{s / 2, -s / 2, h}}};
  };
  // A vertex 0.9 r above the middle of a large face; its opposite edges stay 1.35 r
  // apart, so only the vertex-face distance rejects it.
  Points cap = {{{0, 0, 0}}, {{s, 0, 0}}, {{s / 2, s * 0.8660254037844386, 0}},
                {{s / 2, s * 0.28867513459481287, 0.9 * r}}};
  const Case cases[] = {
      {"regular, edge 100 r", regular, 1},
      {"an edge of length r", shortEdge, 0},
      {"tiny element", Move(RegularTetra(), {0, 0, 1}, 0.0, {0, 0, 0}, 0.5 * r), 0},
      {"opposite edges r / 2 apart", crossing(0.5 * r), 0},
      {"opposite edges 2 r apart, thick enough", crossing(2 * r), 1},
      {"vertex 0.9 r above a face", cap, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto p = Pointers(c.points);
    const double v = OrientedVolume(p[0], p[1], p[2], p[3]);
    ASSERT_GT(v, 0.0);
    EXPECT_EQ(IsTetraResolvable(p[0], p[1], p[2], p[3], v, r, 1.0), c.expected);
  }
  // A cosine limit below 1 also rejects sharp dihedral angles (the regular tetrahedron's
  // dihedral cosine is 1/3).
  const auto p = Pointers(regular);
  const double v = OrientedVolume(p[0], p[1], p[2], p[3]);
  EXPECT_EQ(IsTetraResolvable(p[0], p[1], p[2], p[3], v, r, 0.5), 1);
  EXPECT_EQ(IsTetraResolvable(p[0], p[1], p[2], p[3], v, r, 0.3), 0);
}

struct QuadCase {
  const char* name;
  Points quad;
  double expected;  // NaN: only the sign is checked
  int sign;         // 1: positive; -1: at most 0
};

TEST(QuadShape, ConvexFoldedAndWarped) {
  const double nan = std::nan("");
  const QuadCase cases[] = {
      {"unit square", {{{0, 0, 0}}, {{1, 0, 0}}, {{1, 1, 0}}, {{0, 1, 0}}}, 1.0, 1},
      {"rectangle", {{{0, 0, 0}}, {{3, 0, 0}}, {{3, 1, 0}}, {{0, 1, 0}}}, 1.0, 1},
      {"rhombus of 60 degrees",
       {{{0, 0, 0}}, {{1, 0, 0}}, {{1.5, 0.8660254037844386, 0}}, {{0.5, 0.8660254037844386, 0}}},
       1.0 - 30.0 / 90.0,
       1},
      {"bow tie", {{{0, 0, 0}}, {{1, 1, 0}}, {{1, 0, 0}}, {{0, 1, 0}}}, nan, -1},
      {"non-convex dart", {{{0, 0, 0}}, {{2, 0, 0}}, {{0.5, 0.5, 0}}, {{0, 2, 0}}}, nan, -1},
      {"clockwise square is still a convex quadrilateral", {{{0, 0, 0}}, {{0, 1, 0}}, {{1, 1, 0}}, {{1, 0, 0}}}, 1.0,
       1},
  };
  for (const QuadCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto p = Pointers(c.quad);
    const double q = QuadShapeMeasure(p[0], p[1], p[2], p[3], nullptr, 0, 1, 1);
    if (!std::isnan(c.expected)) {
      EXPECT_NEAR(q, c.expected, 1e-12);
    }
    if (c.sign > 0) {
      EXPECT_GT(q, 0.0);
    } else {
      EXPECT_LE(q, 0.0);
    }
  }
}

// The verdict on a slightly warped quadrilateral does not depend on its size.
TEST(QuadShape, IndependentOfScale) {
  const Points warped = {{{0, 0, 0}}, {{1, 0, 0.08}}, {{1, 1, 0}}, {{0, 1, 0.08}}};
  const auto p = Pointers(warped);
  const double q = QuadShapeMeasure(p[0], p[1], p[2], p[3], nullptr, 0, 1, 1);
  EXPECT_GT(q, 0.0);
  EXPECT_LT(q, 1.0);
  for (double scale : {1e-4, 1e-2, 1e3}) {
    SCOPED_TRACE(scale);
    const Points m = Move(warped, {1, 0, 0}, 0.3, {2, 2, 2}, scale);
    const auto pm = Pointers(m);
    EXPECT_NEAR(QuadShapeMeasure(pm[0], pm[1], pm[2], pm[3], nullptr, 0, 1, 1), q, 1e-9);
  }
}

}  // namespace
}  // namespace kyt::kernel::test
