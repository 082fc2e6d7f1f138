// The passes' sets of visited vertices and vertex pairs: a pair is one edge in either
// order, each set answers as a plain std::set would, and a cleared set forgets everything.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <utility>

#include "optimization/visited_sets.hpp"

namespace kyt::volume {
namespace {

TEST(VisitedVerticesTest, AnswersAsASetAcrossClears) {
  std::mt19937 random(5);
  VisitedVertices set;
  set.Reserve(8);  // the rest grows as the vertices come
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    std::set<int> reference;
    std::uniform_int_distribution<int> vertex(1, 40 + 40 * round);
    for (int i = 0; i < 500; ++i) {
      const int v = vertex(random);
      ASSERT_EQ(set.Insert(v), reference.insert(v).second) << v;
    }
    set.Clear();
  }
}

TEST(VisitedPairsTest, APairIsOneEdgeInEitherOrder) {
  VisitedPairs set;
  set.Reserve(10);
  EXPECT_TRUE(set.Insert(3, 7));
  EXPECT_FALSE(set.Insert(7, 3));
  EXPECT_FALSE(set.Insert(3, 7));
  EXPECT_TRUE(set.Insert(3, 8));  // the same smaller vertex, another partner
  EXPECT_TRUE(set.Insert(7, 8));
  EXPECT_TRUE(set.Insert(1, 3));  // 3 as the larger vertex
  EXPECT_TRUE(set.Insert(25, 40));  // past the reserved vertices
  EXPECT_FALSE(set.Insert(40, 25));
  EXPECT_EQ(set.size(), 5u);
}

// Random pairs over a few vertices (many repeats, long chains), with clears between
// rounds: every answer is that of a std::set of sorted pairs.
TEST(VisitedPairsTest, AnswersAsASetOfSortedPairsAcrossClears) {
  std::mt19937 random(7);
  VisitedPairs set;
  set.Reserve(5);  // the rest grows as the pairs come
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    std::set<std::pair<int, int>> reference;
    const int vertices = 20 + 30 * round;
    std::uniform_int_distribution<int> vertex(1, vertices);
    for (int i = 0; i < 3000; ++i) {
      const int a = vertex(random), b = vertex(random);
      if (a == b) continue;
      const bool added = reference.insert({std::min(a, b), std::max(a, b)}).second;
      ASSERT_EQ(set.Insert(a, b), added) << a << " " << b;
    }
    EXPECT_EQ(set.size(), reference.size());
    set.Clear();
    EXPECT_EQ(set.size(), 0u);
  }
}

}  // namespace
}  // namespace kyt::volume
