// The crossing predicates and constructions of the plain recovery: one table per
// predicate, with the nearly degenerate rows whose weights lie between 0 and 1 (an exact
// predicate would give 0 or 1 there), and the generator use of the normal draws.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "foundation/geometry/segment_crossings.hpp"
#include "foundation/kernel/kernel_random.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "support/mesh_fixtures.hpp"
#include "surface/insertion/plain/crossing_predicates.hpp"

namespace kyt::surface {
namespace {

using kernel::Kernel;

// The three doubles stay first and in this order, because the tests pass the address of x where a
// function reads three consecutive coordinates.
struct P {
  double x, y, z;
};

// GoogleTest builds a new fixture object for each test, so every test starts with its own kernel
// and no vertices from another one.
class CrossingPredicatesTest : public ::testing::Test {
 protected:
  int V(P p) { return test::AddVertex(*k, p.x, p.y, p.z); }
  std::unique_ptr<Kernel> k = test::NewKernel();
};

TEST_F(CrossingPredicatesTest, EdgesSharingAVertexCrossOnlyAlongOneRay) {
  struct Row {
    const char* name;
    double angle;  // radians between the two edges at the shared vertex
    double weight;
  };
  const double pi = std::acos(-1.0);
  // The deltas in the names are 1 - cos(angle), close to angle squared over 2: an angle of
  // sqrt(2e-10) gives 1e-10 and weight 0.95, sqrt(2e-7) gives 1e-7 and weight 0.5, while one
  // degree gives about 1.5e-4 and already weighs 0.
  const Row rows[] = {
      {"one degree", pi / 180.0, 0.0},
      {"same ray", 0.0, 1.0},
      {"opposite rays", pi, 0.0},
      {"delta 1e-10", std::sqrt(2e-10), 0.95},
      {"delta 1e-7", std::sqrt(2e-7), 0.5},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const int m = V({0, 0, 0});
    // The first edge has length 2 and the second length 1, so the same ray row is a partial
    // overlap, and the weight has to come from the directions rather than from equal lengths.
    const int a = V({2, 0, 0});
    const int b = V({std::cos(row.angle), std::sin(row.angle), 0});
    EXPECT_EQ(EdgeEdgeCrossingWeight(*k, m, a, m, b), row.weight);
    EXPECT_EQ(EdgeEdgeCrossingWeight(*k, a, m, b, m), row.weight) << "the shared vertex second in both";
    EXPECT_EQ(EdgeEdgeCrossingWeight(*k, m, a, b, m), row.weight);
  }
  // Both edges point the same way here, as in the same ray row that weighs 1, yet an edge does not
  // cross itself and the weight must be 0 in either order of its ends.
  const int a = V({0, 0, 0}), b = V({1, 0, 0});
  EXPECT_EQ(EdgeEdgeCrossingWeight(*k, a, b, a, b), 0.0) << "the same edge";
  EXPECT_EQ(EdgeEdgeCrossingWeight(*k, a, b, b, a), 0.0);
}

TEST_F(CrossingPredicatesTest, SegmentSegmentIntersectionTable) {
  struct Row {
    const char* name;
    P p0, p1, p2, p3;
    double weight;
  };
  // The second row lifts one end by only 1e-9 and the weight drops from 1 to 0, so this test is
  // far stricter about coplanarity than the weights for edges sharing a vertex. The collinear
  // disjoint row leaves a gap of 5e-5, which must still count as disjoint.
  const Row rows[] = {
      {"crossing", {0, 0, 0}, {1, 1, 0}, {1, 0, 0}, {0, 1, 0}, 1.0},
      {"crossing 1e-9 out of plane", {0, 0, 0}, {1, 1, 0}, {1, 0, 0}, {0, 1, -1e-9}, 0.0},
      {"collinear overlapping", {0, 0, 0}, {2, 0, 0}, {1, 0, 0}, {3, 0, 0}, 1.0},
      {"collinear disjoint", {0, 0, 0}, {1, 0, 0}, {1.00005, 0, 0}, {3, 0, 0}, 0.0},
      {"boxes apart", {0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, 1, 0}, 0.0},
      {"coplanar, passing beside", {0, 0, 0}, {1, 0, 0}, {0.5, 0.1, 0}, {0.6, 1, 0}, 0.0},
      {"touching at an end", {0, 0, 0}, {1, 0, 0}, {0.5, 0, 0}, {0.5, 1, 0}, 1.0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const double* p[4] = {&row.p0.x, &row.p1.x, &row.p2.x, &row.p3.x};
    EXPECT_EQ(kernel::SegmentSegmentIntersection(p[0], p[1], p[2], p[3]), row.weight);
    // Each call of V adds a vertex, so the two edges share no id even where they touch, and the
    // mesh predicate has to agree with the coordinate function above.
    EXPECT_EQ(EdgeEdgeCrossingWeight(*k, V(row.p0), V(row.p1), V(row.p2), V(row.p3)), row.weight);
  }
}

TEST_F(CrossingPredicatesTest, AnEdgeFromACornerWeighsItsEndAgainstTheTriangle) {
  const double s = std::sqrt(3.0) / 2.0;
  const int t0 = V({0, 0, 0}), t1 = V({1, 0, 0}), t2 = V({0.5, s, 0});
  // The centroid of the equilateral triangle, s / 3 (about 0.289) from each side, so that only the
  // height above the plane decides the weight.
  const P middle{0.5, s / 3.0, 0};
  struct Row {
    double height;
    double weight;
  };
  for (const Row row : {Row{0.0005, 0.5}, Row{1e-7, 0.75}, Row{1e-13, 1.0}, Row{0.002, 0.0}}) {
    SCOPED_TRACE(row.height);
    const int p = V({middle.x, middle.y, row.height});
    // One end is a corner of the triangle, so the other end alone decides. The next line uses
    // another corner and puts the free end first; both must equal the plain point weight.
    EXPECT_EQ(SegmentTriangleCrossingWeight(*k, t0, p, t0, t1, t2), row.weight);
    EXPECT_EQ(SegmentTriangleCrossingWeight(*k, p, t1, t0, t1, t2), row.weight);
    EXPECT_EQ(PointInTriangleWeight(*k, p, t0, t1, t2), row.weight);
  }
  // The height is 0 here, but a point on a side gets 0.5 where one over the interior would get 1.
  EXPECT_EQ(PointInTriangleWeight(*k, V({0.5, 0, 0}), t0, t1, t2), 0.5) << "on a side";
  EXPECT_EQ(PointInTriangleWeight(*k, V({0.5, -0.5, 0}), t0, t1, t2), 0.0) << "outside";
  EXPECT_EQ(SegmentTriangleCrossingWeight(*k, t0, t1, t0, t1, t2), 0.0) << "a side of the triangle";
}

TEST_F(CrossingPredicatesTest, EdgeCrossesTriangleNeedsEveryOrderToCross) {
  const int tri[3] = {V({0, 0, 0}), V({1, 0, 0}), V({0, 1, 0})};
  const int through[2] = {V({0.25, 0.25, -1}), V({0.25, 0.25, 1})};
  // This edge passes through (0.5, 0, 0), the middle of a side, and is expected not to cross; the
  // edge before it meets the interior at (0.25, 0.25, 0).
  const int side[2] = {V({0.5, 0, -1}), V({0.5, 0, 1})};
  const int beside[2] = {V({2, 2, -1}), V({2, 2, 1})};
  EXPECT_EQ(EdgeCrossesTriangle(*k, through, tri), 1);
  EXPECT_EQ(EdgeCrossesTriangle(*k, side, tri), 0);
  EXPECT_EQ(EdgeCrossesTriangle(*k, beside, tri), 0);
  EXPECT_EQ(EdgeCrossesTriangle(*k, nullptr, tri), 0);
  EXPECT_EQ(EdgeCrossesTriangle(*k, through, nullptr), 0);
}

TEST(SegmentCrossingsTest, NormalProjectionStaysInsideTheSegment) {
  const double t0[3] = {0, 0, 0}, t1[3] = {1, 0, 0}, t2[3] = {0, 1, 0};
  struct Row {
    const char* name;
    P p0, p1, expected;
  };
  // The result is p0 + tau (p1 - p0), with tau kept between 1e-8 and 0.99999999. In the first row
  // z runs from -1 to 3, so tau is 1/4 and z becomes 0; in the last it runs from 1 to -0.5 and tau
  // is 2/3. The parallel row has no crossing and takes the upper limit.
  const Row rows[] = {
      {"crossing", {0.2, 0.2, -1}, {0.2, 0.2, 3}, {0.2, 0.2, 0}},
      {"parallel", {0, 0, 1}, {1, 0, 1}, {0.99999999, 0, 1}},
      {"moving away from the plane: tau 1e-8", {0, 0, 1}, {0, 0, 2}, {0, 0, 1 + 1e-8}},
      {"through the plane", {0, 0, 1}, {0, 0, -0.5}, {0, 0, 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    double out[3];
    EXPECT_EQ(kernel::TriangleNormalProjection(&row.p0.x, &row.p1.x, t0, t1, t2, out), 1);
    EXPECT_NEAR(out[0], row.expected.x, 1e-15);
    EXPECT_NEAR(out[1], row.expected.y, 1e-15);
    EXPECT_NEAR(out[2], row.expected.z, 1e-15);
  }
  // tau >= 1 is replaced by 0.99999999: the plane beyond p1.
  const double p0[3] = {0, 0, 1}, p1[3] = {0, 0, 2};
  double out[3];
  // Going from z = 2 towards z = 1, the plane would be reached at tau = 2, so the capped value
  // gives z = 1.00000001.
  kernel::TriangleNormalProjection(p1, p0, t0, t1, t2, out);
  EXPECT_NEAR(out[2], 2.0 - 0.99999999, 1e-15);
}

TEST(SegmentCrossingsTest, AngleCosineIsClampedAndZeroForADegenerateSide) {
  const double m[3] = {0, 0, 0}, a[3] = {1, 0, 0}, c[3] = {1, 1, 0}, d[3] = {-3, 0, 0};
  EXPECT_NEAR(kernel::AngleCosine(a, m, c), std::sqrt(0.5), 1e-15);
  EXPECT_EQ(kernel::AngleCosine(a, m, d), -1.0);
  EXPECT_EQ(kernel::AngleCosine(a, m, a), 1.0);
  // The first side runs from m to m and has no length; the answer is a plain 0 instead of a
  // division by zero.
  EXPECT_EQ(kernel::AngleCosine(m, m, a), 0.0);
}

TEST_F(CrossingPredicatesTest, RandomNormalFollowsThePolarMethod) {
  k->mesh.options.rngState = 12345;
  EXPECT_EQ(RandomNormal(*k, 3.5, 0.0), 3.5);
  EXPECT_EQ(k->mesh.options.rngState, 12345u) << "no draw for sigma 0";

  // A second generator started from the same state repeats the draws, so the expected values can
  // be computed here step by step.
  Kernel replay;
  replay.mesh.options.rngState = 12345;
  std::vector<double> expected;
  for (int i = 0; i < 20; ++i) {
    for (;;) {
      // The remainder is 0 to 999999, which maps to steps of 2e-6 from -1 up to just below 1. u1
      // must be drawn before u2, since each draw advances the state.
      const double u1 = std::min(2.0, 2.0 * (kernel::KernelMesh::NextRandom(replay) % 1000000u) / 1e6) - 1.0;
      const double u2 = std::min(2.0, 2.0 * (kernel::KernelMesh::NextRandom(replay) % 1000000u) / 1e6) - 1.0;
      const double s = u1 * u1 + u2 * u2;
      if (s >= 1.0) continue;
      // Mean 1 and sigma 0.5 with the u1 half of the polar pair; u2 only enters s. For u1 = 0.6
      // and u2 = 0, s is 0.36, the root about 2.382 and the value about 1.715. The comparison
      // below is exact, so the order of the operations matters.
      expected.push_back(1.0 + 0.5 * u1 * std::sqrt(2.0 * (1.0 / s) * std::log(1.0 / s)));
      break;
    }
  }
  for (int i = 0; i < 20; ++i) EXPECT_EQ(RandomNormal(*k, 1.0, 0.5), expected[i]) << i;
  // Equal end states show that rejected pairs consumed the same number of draws too.
  EXPECT_EQ(k->mesh.options.rngState, replay.mesh.options.rngState);
}

TEST_F(CrossingPredicatesTest, ApexOffsetStandsOnTheCentroid) {
  const int tri[3] = {V({0, 0, 0}), V({3, 0, 0}), V({0, 3, 0})};
  double c[3], o[3];
  ASSERT_EQ(TriangleApexOffset(*k, tri, c, o), 0);
  EXPECT_DOUBLE_EQ(c[0], 1.0);
  EXPECT_DOUBLE_EQ(c[1], 1.0);
  EXPECT_EQ(c[2], 0.0);
  // The mean distance of the corners from the centroid (1, 1, 0): sqrt(2) for the first and
  // sqrt(5) for the other two. The offset is this mean times sqrt(2/3), about 1.602, along the
  // normal and relative to the centroid.
  const double r = (std::sqrt(2.0) + 2.0 * std::sqrt(5.0)) / 3.0;
  EXPECT_EQ(o[0], 0.0);
  EXPECT_EQ(o[1], 0.0);
  EXPECT_DOUBLE_EQ(o[2], r * std::sqrt(2.0 / 3.0));

  // Three collinear points have no normal: the call still succeeds, with a zero offset, so a
  // caller cannot tell this case from the return code.
  const int flat[3] = {V({0, 0, 0}), V({1, 1, 1}), V({2, 2, 2})};
  ASSERT_EQ(TriangleApexOffset(*k, flat, c, o), 0);
  EXPECT_EQ(o[0], 0.0);
  EXPECT_EQ(o[1], 0.0);
  EXPECT_EQ(o[2], 0.0);
  EXPECT_EQ(TriangleApexOffset(*k, nullptr, c, o), -1);
}

}  // namespace
}  // namespace kyt::surface
