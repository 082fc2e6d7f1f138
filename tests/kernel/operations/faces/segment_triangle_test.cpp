// The segment-triangle classification: one table giving every value it returns, with the
// segment taken in both directions where the answer must not depend on it.
#include <gtest/gtest.h>

#include <array>

#include "kernel/operations/faces/face_ops.hpp"

namespace kyt::kernel {
namespace {

using Point = std::array<double, 3>;

TEST(SegmentTriangleIntersection, EveryClassification) {
  // The triangle (0,0,0), (1,0,0), (0,1,0) of the plane z = 0, except where given. A
  // crossing at distance 1e-13 from the side y = 0 is within the tolerance (L^3 x 1e-12)
  // but beyond the inner margin (L^3 x 1e-15).
  const Point a{0, 0, 0}, b{1, 0, 0}, c{0, 1, 0};
  const Point tiltedB{1, 0, 1};  // makes the plane z = x
  const double near = 1e-13;
  struct Case {
    const char* name;
    Point p, q;
    double expected;
    bool tilted = false;
  };
  const Case cases[] = {
      {"clean crossing of the interior", {0.2, 0.2, 1}, {0.2, 0.2, -1}, 1.0},
      {"both ends strictly above the tilted plane", {0.2, 0.2, 0.5}, {0.6, 0.2, 0.8}, 0.0, true},
      {"the box of the segment misses the triangle", {5, 5, 1}, {5, 5, -1}, 0.0},
      {"crossing the plane beside the triangle", {0.8, 0.8, 1}, {0.8, 0.8, -1}, 0.0},
      {"ending on the plane inside the triangle", {0.2, 0.2, 1}, {0.2, 0.2, 0}, 0.5},
      {"crossing exactly on a side", {0.3, 0, 1}, {0.3, 0, -1}, 0.5},
      {"segment in the triangle's plane", {0.1, 0.1, 0}, {0.5, 0.2, 0}, 0.5},
      {"crossing just inside a side", {0.3, near, 1}, {0.3, near, -1}, 0.75},
      {"crossing just outside a side", {0.3, -near, 1}, {0.3, -near, -1}, 0.25},
      {"touching the plane just inside a side", {0.3, near, 1}, {0.3, near, 0}, 0.375},
      {"touching the plane exactly on a side", {0.3, 0, 1}, {0.3, 0, 0}, 0.25},
      {"touching the plane just outside a side", {0.3, -near, 1}, {0.3, -near, 0}, 0.125},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const double* bb = k.tilted ? tiltedB.data() : b.data();
    EXPECT_EQ(SegmentTriangleIntersection(nullptr, k.p.data(), k.q.data(), a.data(), bb, c.data()), k.expected);
    // A crossing reads the same from either end.
    if (k.q[2] == -1 && k.p[2] == 1) {
      EXPECT_EQ(SegmentTriangleIntersection(nullptr, k.q.data(), k.p.data(), a.data(), bb, c.data()), k.expected);
    }
  }
}

}  // namespace
}  // namespace kyt::kernel
