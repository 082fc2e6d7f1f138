// The pyramid shape, the shortest side of a quadrangle, the vertex-set comparison and the
// operator settings of the conformity stages.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

#include "foundation/containers/int_list.hpp"
#include "volume/complexes/pyramid_measures.hpp"

namespace kyt::volume {
namespace {

// The corners p0 to p3 run counter-clockwise seen from above, so an apex above the square scores
// positive, one in its plane scores zero and one below scores negative.
TEST(PyramidMeasures, QualityOfTheApexPositions) {
  const double p0[3] = {0, 0, 0}, p1[3] = {1, 0, 0}, p2[3] = {1, 1, 0}, p3[3] = {0, 1, 0};
  struct Case {
    const char* name;
    double apex[3];
    double expected;
  };
  // The expected value works out as 187.3529 / 12 = 15.6127, divided by 7^1.5 = 18.5203, which is
  // about 0.8430. The check against that literal below keeps a typing slip in this formula from
  // passing unnoticed.
  const double regular = 187.35294757360376 / 12 / std::pow(7.0, 1.5);
  for (const Case& c : {Case{"half a unit above the centre", {0.5, 0.5, 0.5}, regular},
                        Case{"in the plane", {0.5, 0.5, 0.0}, 0.0},
                        Case{"outside the square, in its plane", {2.0, 0.5, 0.0}, 0.0}}) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(PyramidQuality(p0, p1, p2, p3, c.apex), c.expected, 1e-12);
  }
  EXPECT_NEAR(regular, 0.8430, 1e-4);
  const double below[3] = {0.5, 0.5, -0.5};
  EXPECT_LT(PyramidQuality(p0, p1, p2, p3, below), 0.0);
  EXPECT_NEAR(PyramidQuality(p0, p1, p2, p3, below), -regular, 1e-12);
  // With all five points equal there is no extent to divide by. The exact comparison with 0.0 also
  // rejects a NaN, which equals nothing.
  const double same[3] = {0.3, 0.3, 0.3};
  EXPECT_EQ(PyramidQuality(same, same, same, same, same), 0.0);
}

TEST(PyramidMeasures, ShortestSideAndVertexSets) {
  const double p0[3] = {0, 0, 0}, p1[3] = {2, 0, 0}, p2[3] = {2, 1, 0}, p3[3] = {0, 1, 0};
  EXPECT_DOUBLE_EQ(ShortestQuadSide(p0, p1, p2, p3), 1.0);

  // Each call returns a new list that the caller owns and has to release with IntList::Free.
  const auto list = [](std::vector<int> ids) {
    kernel::IntList* l = kernel::IntList::Create(10);
    for (const int v : ids) kernel::IntList::Append(l, v);
    return l;
  };
  struct Case {
    std::vector<int> a, b;
    bool same;
  };
  // The third pair has equal counts, and each id of {1, 2, 3, 3} occurs in {1, 2, 3, 4}, so a
  // membership test in that direction alone would call them equal. Running both argument orders
  // below exposes such a one-sided comparison.
  for (const Case& c : {Case{{1, 2, 3, 4}, {4, 3, 2, 1}, true}, Case{{1, 2, 3}, {1, 2, 3, 4}, false},
                        Case{{1, 2, 3, 3}, {1, 2, 3, 4}, false}, Case{{}, {}, true}}) {
    kernel::IntList* a = list(c.a);
    kernel::IntList* b = list(c.b);
    EXPECT_EQ(SameVertexSet(a, b), c.same);
    EXPECT_EQ(SameVertexSet(b, a), c.same);
    kernel::IntList::Free(a);
    kernel::IntList::Free(b);
  }
  kernel::IntList* empty = list({});
  // A null list counts as an empty set: it equals an empty list and another null, but not {5}.
  EXPECT_TRUE(SameVertexSet(nullptr, empty));
  EXPECT_TRUE(SameVertexSet(nullptr, nullptr));
  kernel::IntList* one = list({5});
  EXPECT_FALSE(SameVertexSet(nullptr, one));
  kernel::IntList::Free(empty);
  kernel::IntList::Free(one);
}

TEST(PyramidMeasures, TheOperatorSettingsOfTheConformityStages) {
  for (const int seed : {0, 1}) {
    const kernel::BallOperatorCriteria c = ConformityCavityOptions(seed);
    EXPECT_EQ(c.minVolume, 1e-8);
    EXPECT_EQ(c.relativeVolume, 0.0);
    EXPECT_EQ(c.volumeSkipBound, 0.0);
    EXPECT_EQ(c.qualityFloor, 0.0);
    EXPECT_EQ(c.qualityFactor, 0.0);
    EXPECT_EQ(c.qualitySkipBound, 0.0);
    EXPECT_EQ(c.growthQualityBound, 0.001);
    EXPECT_EQ(c.minCavitySize, 0);
    // The seed is passed straight through as the cavity size limit, and the other settings checked
    // here do not depend on it.
    EXPECT_EQ(c.maxCavitySize, seed);
    EXPECT_EQ(c.unused10, INT_MAX);
    EXPECT_EQ(c.maxRemovals, INT_MAX);
    EXPECT_EQ(c.maxAdditions, INT_MAX);
    EXPECT_EQ(c.maxBoundaryFaces, 0);
    EXPECT_EQ(c.options, 0x303F8u);
  }
  // The second argument changes only the lowest option bit, from 0x303F8 to 0x303F9.
  EXPECT_EQ(ConformityCavityOptions(1, true).options, 0x303F9u);

  struct ShellCase {
    kernel::ShellSwapOptions o;
    double factor, target;
  };
  // Among the checked fields the two shell presets differ only in the quality factor and the
  // quality target, so the loop body shares the remaining expectations.
  for (const ShellCase& c : {ShellCase{ConformityShellOptions(), 0.0, 0.0},
                             ShellCase{ConformityOptimizeShellOptions(), 1.01, 0.5}}) {
    EXPECT_EQ(c.o.volumeFloor, 1e-8);
    EXPECT_EQ(c.o.volumeFactor, 0.0);
    EXPECT_EQ(c.o.qualityFloor, 0.0);
    EXPECT_EQ(c.o.qualityFactor, c.factor);
    EXPECT_EQ(c.o.qualityTarget, c.target);
    EXPECT_EQ(c.o.minSurfaceCount, 0.0);
    EXPECT_EQ(c.o.minRing, 3);
    EXPECT_EQ(c.o.maxRing, 6);
    EXPECT_EQ(c.o.flags, 0x301Cu);
  }

  const kernel::BallOperatorCriteria b = ConformityBallOptions();
  EXPECT_EQ(b.minVolume, 1e-8);
  EXPECT_EQ(b.qualityFactor, 0.0);
  EXPECT_EQ(b.maxCavitySize, 0);
  EXPECT_EQ(b.options, 0xC3Eu);
}

}  // namespace
}  // namespace kyt::volume
