// The vertex mask of a tetrahedron's four ids and the local position read from it.
#include <gtest/gtest.h>

#include "kernel/operations/balls/ball_support.hpp"

namespace kyt::kernel::balltest {
namespace {

TEST(BallSupport, VertexMaskMarksEverySlotHoldingTheIdAndNoOther) {
  // Ids that share their low bytes or their high bytes with the one looked for.
  const int v = 0x12345678;
  struct Case {
    int tv[4];
    unsigned mask;
  };
  const Case cases[] = {
      {{v, 7, 9, 11}, 1u},
      {{7, v, 9, 11}, 2u},
      {{7, 9, v, 11}, 4u},
      {{7, 9, 11, v}, 8u},
      {{v + (1 << 24), v ^ 0xFF, v - (1 << 16), 0x5678}, 0u},
      {{v, 3, v, 5}, 5u},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(balls::VertexMask(c.tv, v), c.mask) << c.tv[0] << ' ' << c.tv[1] << ' ' << c.tv[2] << ' ' << c.tv[3];
  }
}

}  // namespace
}  // namespace kyt::kernel::balltest
