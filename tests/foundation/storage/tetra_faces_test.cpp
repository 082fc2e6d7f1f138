// The local face of a tetrahedron that a triangle is.
#include <gtest/gtest.h>

#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/tetra_faces.hpp"

namespace kyt::kernel {
namespace {

TEST(TetFaceOfTriangle, FindsEveryFaceInEveryRotationAndOrientation) {
  const int tetra[4] = {11, 12, 13, 14};
  for (int face = 1; face <= 4; ++face) {
    // The table rows are read from 1 to 4 and hold 1-based vertex positions, so 1 is subtracted
    // before indexing the 0-based array.
    const int f[3] = {tetra[kFaceTableA[face][0] - 1], tetra[kFaceTableA[face][1] - 1],
                      tetra[kFaceTableA[face][2] - 1]};
    // Three starting corners, each in two directions, give all six orders of the corners. For r =
    // 1, same is (f[1], f[2], f[0]) and reversed is (f[1], f[0], f[2]).
    for (int r = 0; r < 3; ++r) {
      const int same[3] = {f[r], f[(r + 1) % 3], f[(r + 2) % 3]};
      const int reversed[3] = {f[r], f[(r + 2) % 3], f[(r + 1) % 3]};
      EXPECT_EQ(TetFaceOfTriangle(tetra, same), face) << face << " " << r;
      EXPECT_EQ(TetFaceOfTriangle(tetra, reversed), face) << face << " " << r;
    }
  }
}

TEST(TetFaceOfTriangle, BothOrientationsOfTheLastFaceAndNonFaces) {
  const int tetra[4] = {1, 2, 3, 4};
  const int a[3] = {1, 2, 3}, b[3] = {1, 3, 2};
  EXPECT_EQ(TetFaceOfTriangle(tetra, a), 4);
  EXPECT_EQ(TetFaceOfTriangle(tetra, b), 4);
  const int foreign[3] = {1, 2, 5};
  // Both distinct corners belong to the tetrahedron, so a test of membership alone would accept
  // this triangle. It covers only positions 1 and 2, which leaves two positions free instead of
  // one.
  const int repeated[3] = {1, 1, 2};
  const int all[3] = {7, 8, 9};
  EXPECT_EQ(TetFaceOfTriangle(tetra, foreign), 0);
  EXPECT_EQ(TetFaceOfTriangle(tetra, repeated), 0);
  EXPECT_EQ(TetFaceOfTriangle(tetra, all), 0);
  // A degenerate tetrahedron whose vertices all lie on the triangle has no free position.
  const int flat[4] = {1, 2, 3, 1};
  EXPECT_EQ(TetFaceOfTriangle(flat, a), 0);
}

}  // namespace
}  // namespace kyt::kernel
