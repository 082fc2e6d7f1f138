// The boundary edge map of the insertion workspace: pairing of faces along edges,
// refusal of non-manifold edges, growth of the records, and the component test.
#include <gtest/gtest.h>

#include <array>
#include <vector>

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

// The directed edges (from, to, third, face, slot) of outward faces as the boundary step
// makes them, rising ones first (`rising` of them).
std::vector<int> HalfEdges(const std::vector<std::array<int, 3>>& faces, int* rising) {
  std::vector<int> up, down;
  int number = 0;
  for (const auto& f : faces) {
    ++number;
    const int edges[3][4] = {{f[0], f[1], f[2], 4}, {f[1], f[2], f[0], 2}, {f[2], f[0], f[1], 3}};
    for (const auto& e : edges) {
      std::vector<int>& to = e[0] < e[1] ? up : down;
      to.insert(to.end(), {e[0], e[1], e[2], number, e[3]});
    }
  }
  *rising = static_cast<int>(up.size() / 5);
  up.insert(up.end(), down.begin(), down.end());
  return up;
}

TEST(BoundaryEdgeMap, HalfEdgePairingMatchesTheEdgeByEdgeMapAndRefusesBrokenBoundaries) {
  CavityKernel ck;
  ck.map = std::make_unique<IndexMap>(ck.k, 8);
  IndexMap& map = *ck.map;
  const std::vector<std::array<int, 3>> closed = {{12, 13, 14}, {11, 14, 13}, {11, 12, 14}, {11, 13, 12}};
  struct Case {
    const char* name;
    std::vector<std::array<int, 3>> faces;
    bool pairs;
  };
  const Case cases[] = {
      {"closed tetrahedron boundary", closed, true},
      {"an open boundary (an edge without twin)", {{12, 13, 14}, {11, 14, 13}, {11, 12, 14}}, false},
      {"a face twice (an edge twice in one direction)", {{12, 13, 14}, {12, 13, 14}}, false},
      {"the same triangle from both sides", {{1, 2, 3}, {2, 1, 3}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(IndexMap::ResetBoundaryMap(map, 4), 0);
    ASSERT_EQ(IndexMap::ReserveBoundary(map, 2 * static_cast<int>(c.faces.size())), 0);
    int rising = 0;
    const std::vector<int> half = HalfEdges(c.faces, &rising);
    const int count = static_cast<int>(half.size() / 5);
    EXPECT_EQ(IndexMap::PairHalfEdges(map, half.data(), rising, half.data() + 5 * rising, count - rising), c.pairs);
  }
  // The closed boundary gives the records the edge-by-edge registration gives.
  ASSERT_EQ(IndexMap::ResetBoundaryMap(map, 4), 0);
  ASSERT_EQ(IndexMap::ReserveBoundary(map, 8), 0);
  int rising = 0;
  const std::vector<int> half = HalfEdges(closed, &rising);
  const int count = static_cast<int>(half.size() / 5);
  ASSERT_TRUE(IndexMap::PairHalfEdges(map, half.data(), rising, half.data() + 5 * rising, count - rising));
  EXPECT_EQ(map.edgeCount, 6);
  for (int r = 1; r <= map.edgeCount; ++r) {
    const BoundaryEdgeRecord& e = map.edges[r];
    EXPECT_EQ(e.uses, 2);
    EXPECT_EQ(IndexMap::FindBoundaryEdge(map, e.b, e.a), r);
    // Each face's third vertex and slot: the third vertex sits at that slot of (v, f0, f1, f2).
    for (int side = 0; side < 2; ++side) {
      const auto& f = closed[static_cast<std::size_t>(e.face[side] - 1)];
      EXPECT_EQ(f[static_cast<std::size_t>(e.slot[side] - 2)], e.third[side]);
    }
  }
}

}  // namespace
}  // namespace kyt::kernel::cavity_test
