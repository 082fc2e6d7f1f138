// The shortest and longest side of a triangle.
#include <gtest/gtest.h>

#include "foundation/geometry/triangle_measures.hpp"

namespace kyt::kernel {
namespace {

TEST(TriangleEdgeLengthRange, ThreeFourFiveInAnyOrder) {
  const double a[3] = {1, 1, 1}, b[3] = {4, 1, 1}, c[3] = {1, 5, 1};
  double lo = 0, hi = 0;
  TriangleEdgeLengthRange(a, b, c, &lo, &hi);
  EXPECT_DOUBLE_EQ(lo, 3.0);
  EXPECT_DOUBLE_EQ(hi, 5.0);
  TriangleEdgeLengthRange(c, a, b, &lo, &hi);
  EXPECT_DOUBLE_EQ(lo, 3.0);
  EXPECT_DOUBLE_EQ(hi, 5.0);
}

}  // namespace
}  // namespace kyt::kernel
