// The boundary edge map of the insertion workspace: pairing of faces along edges,
// refusal of non-manifold edges, growth of the records, and the component test.
#include <gtest/gtest.h>

#include "kernel/operations/cavity/cavity_fixture.hpp"

namespace kyt::kernel::cavity_test {
namespace {

// Registers the three edges of face (a, b, c) as the cavity builder does; false when one
// of them is refused.
bool AddFace(IndexMap& map, int face, int a, int b, int c) {
  int fresh = 0;
  const int edges[3][4] = {{a, b, c, 4}, {c, a, b, 3}, {c, b, a, 2}};
  for (const auto& e : edges) {
    EXPECT_EQ(IndexMap::AddBoundaryEdge(map, e[0], e[1], e[2], face, e[3], &fresh), 0);
    if (!fresh) return false;
  }
  return true;
}

// The four outward faces of tetrahedron (a, b, c, d), numbered from `first`.
bool AddTetraBoundary(IndexMap& map, int first, int a, int b, int c, int d) {
  return AddFace(map, first, b, c, d) && AddFace(map, first + 1, a, d, c) && AddFace(map, first + 2, a, b, d) &&
         AddFace(map, first + 3, a, c, b);
}

TEST(BoundaryEdgeMap, ClosedTetrahedronBoundaryPairsEveryEdge) {
  CavityKernel ck;
  IndexMap& map = *(ck.map = std::make_unique<IndexMap>(ck.k, 1));  // records must grow
  IndexMap::ResetBoundaryMap(map, 1);
  ASSERT_TRUE(AddTetraBoundary(map, 1, 11, 12, 13, 14));
  EXPECT_EQ(map.edgeCount, 6);
  EXPECT_EQ(map.faceCount, 4);
  for (int r = 1; r <= map.edgeCount; ++r) {
    const BoundaryEdgeRecord& e = map.edges[r];
    EXPECT_EQ(e.uses, 2);
    EXPECT_NE(e.face[0], e.face[1]);
    EXPECT_NE(e.third[0], e.third[1]);
  }
  const int r = IndexMap::FindBoundaryEdge(map, 14, 12);
  ASSERT_NE(r, 0);
  EXPECT_EQ(r, IndexMap::FindBoundaryEdge(map, 12, 14));
  EXPECT_EQ(IndexMap::FindBoundaryEdge(map, 11, 99), 0);
  int one = 0;
  EXPECT_EQ(IndexMap::IsBoundaryConnected(map, &one), 0);
  EXPECT_EQ(one, 1);
}

TEST(BoundaryEdgeMap, RefusesAThirdFaceAndASecondFaceOnTheSameVertices) {
  CavityKernel ck;
  ck.map = std::make_unique<IndexMap>(ck.k, 8);
  IndexMap& map = *ck.map;
  IndexMap::ResetBoundaryMap(map, 4);
  ASSERT_TRUE(AddFace(map, 1, 1, 2, 3));
  ASSERT_TRUE(AddFace(map, 2, 2, 1, 4));
  EXPECT_FALSE(AddFace(map, 3, 1, 2, 5));  // edge (1, 2) would bound three faces
  IndexMap::ResetBoundaryMap(map, 4);
  ASSERT_TRUE(AddFace(map, 1, 1, 2, 3));
  EXPECT_FALSE(AddFace(map, 2, 2, 1, 3));  // the same triangle seen from both sides
  EXPECT_EQ(IndexMap::AddBoundaryEdge(map, 1, 2, 3, 1, 4, nullptr), -1);
}

TEST(BoundaryEdgeMap, TwoSeparateBoundariesAreTwoComponents) {
  CavityKernel ck;
  ck.map = std::make_unique<IndexMap>(ck.k, 8);
  IndexMap& map = *ck.map;
  IndexMap::ResetBoundaryMap(map, 2);
  ASSERT_TRUE(AddTetraBoundary(map, 1, 1, 2, 3, 4));
  ASSERT_TRUE(AddTetraBoundary(map, 5, 5, 6, 7, 8));
  int one = 1;
  IndexMap::IsBoundaryConnected(map, &one);
  EXPECT_EQ(one, 0);
  // F - E + V = 8 - 12 + 8 = 4: the Euler test refuses it as well.
  EXPECT_EQ(map.faceCount - map.edgeCount + 8, 4);
}

}  // namespace
}  // namespace kyt::kernel::cavity_test
