// Where a vertex id sits among a tetrahedron's four: the mask and the local position read
// from it.
#include <gtest/gtest.h>

#include "foundation/mesh/tetra_local_vertices.hpp"

namespace kyt::kernel {
namespace {

TEST(TetraLocalVertices, TheMaskMarksEverySlotHoldingTheIdAndThePositionIsTheFirst) {
  // Ids that share their low bytes or their high bytes with the one looked for, a repeated
  // id, and the id negated (an operator's mark), which is another id.
  const int v = 0x12345678;
  struct Case {
    int tv[4];
    unsigned mask;
    int position;
  };
  const Case cases[] = {
      {{v, 7, 9, 11}, 1u, 1},
      {{7, v, 9, 11}, 2u, 2},
      {{7, 9, v, 11}, 4u, 3},
      {{7, 9, 11, v}, 8u, 4},
      {{v + (1 << 24), v ^ 0xFF, v - (1 << 16), 0x5678}, 0u, 0},
      {{-v, 3, 5, 7}, 0u, 0},
      {{3, v, 5, v}, 10u, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.tv[0] << ' ' << c.tv[1] << ' ' << c.tv[2] << ' ' << c.tv[3]);
    EXPECT_EQ(TetraVertexMask(c.tv, v), c.mask);
    EXPECT_EQ(LocalVertexOf(c.tv, v), c.position);
    EXPECT_EQ(TetraHoldsVertex(c.tv, v), c.position != 0);
  }
}

}  // namespace
}  // namespace kyt::kernel
