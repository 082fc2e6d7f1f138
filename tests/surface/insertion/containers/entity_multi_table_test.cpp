// The pair multi-table (ordered pairs under one-int keys) and the point-to-segment
// distance that the triangle steps use with it.
#include <gtest/gtest.h>

#include <new>
#include <set>
#include <string>
#include <utility>

#include "foundation/containers/allocator.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/geometry/point_segment_distance.hpp"
#include "surface/insertion/containers/entity_multi_table.hpp"

namespace kyt::surface {
namespace {

using kernel::KernelException;
using kernel::ScopedAllocFailure;

using Pair = std::pair<int, int>;

// The pairs of a key, read through the rows, each on the chain its hash names.
std::set<Pair> PairsOf(const EntityMultiTable& t, int key) {
  std::set<Pair> out;
  const int e = kernel::KeyTable1::Find(t.keys, &key);
  if (e == 0) return out;
  for (int c = 0; c < t.width; ++c) {
    for (int i = t.rows[(e - 1) * t.width + c]; i != 0; i = t.itemNext[i]) {
      const int* p = t.items + 2 * i;
      EXPECT_EQ(t.ChainOf(p), static_cast<std::uint32_t>(c));
      EXPECT_TRUE(out.emplace(p[0], p[1]).second) << "pair stored twice";
    }
  }
  return out;
}

TEST(EntityMultiTable, ConstructorSizesAndRefusals) {
  EntityMultiTable t(11, 4, 3, 2);
  EXPECT_EQ(t.keys->bucketCount, 11);
  EXPECT_EQ(t.keys->capacity, 4);
  EXPECT_EQ(t.width, 3);
  EXPECT_EQ(t.rowCapacity, 4);
  EXPECT_EQ(t.itemCapacity, 8);
  EXPECT_EQ(t.itemCount, 0);
  EXPECT_EQ(t.items[0], 0);
  EXPECT_EQ(t.items[1], 0);
  EXPECT_EQ(t.itemNext[0], 0);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(t.rows[i], 0);
  EntityMultiTable bare(5, 0, 2, 3);
  EXPECT_EQ(bare.rows, nullptr);
  EXPECT_EQ(bare.items, nullptr);

  struct Bad {
    int b, c, r, a;
  };
  for (const Bad bad : {Bad{0, 4, 3, 2}, Bad{4, 4, 0, 2}, Bad{-1, 4, 3, 2}, Bad{4, -1, 3, 2}}) {
    try {
      EntityMultiTable refused(bad.b, bad.c, bad.r, bad.a);
      ADD_FAILURE() << "no exception for " << bad.b << ", " << bad.c << ", " << bad.r;
    } catch (const KernelException& e) {
      EXPECT_NE(std::string(e.what()).find("Invalid mmap size"), std::string::npos);
    }
  }
  // Key table header, keys, links, heads, rows, items, item links.
  for (int k = 1; k <= 7; ++k) {
    ScopedAllocFailure fail(k);
    EXPECT_THROW({ EntityMultiTable failing(5, 4, 3, 2); }, std::bad_alloc) << k;
  }
}

TEST(EntityMultiTable, OrderedPairsPerKey) {
  EntityMultiTable t(7, 4, 5, 2);
  const int p35[] = {3, 5}, p53[] = {5, 3}, p01[] = {0, 1}, p10[] = {1, 0};
  // (3, 5) and (5, 3) share a chain but are two items; so are (0, 1) and (1, 0).
  EXPECT_EQ(t.ChainOf(p35), t.ChainOf(p53));
  EXPECT_EQ(EntityMultiTable::Add(t, 9, p35), 1);
  EXPECT_EQ(EntityMultiTable::Add(t, 9, p53), 2);
  EXPECT_EQ(EntityMultiTable::Add(t, 9, p01), 3);
  EXPECT_EQ(EntityMultiTable::Add(t, 9, p10), 4);
  EXPECT_EQ(EntityMultiTable::Add(t, 9, p35), 1);  // present: its number, nothing added
  EXPECT_EQ(EntityMultiTable::Add(t, 0, p35), 5);  // the same pair under another key
  EXPECT_EQ(t.itemCount, 5);
  EXPECT_EQ(PairsOf(t, 9), (std::set<Pair>{{3, 5}, {5, 3}, {0, 1}, {1, 0}}));
  EXPECT_EQ(PairsOf(t, 0), (std::set<Pair>{{3, 5}}));

  EXPECT_EQ(EntityMultiTable::RemovePair(t, 9, p53), 2);
  EXPECT_EQ(EntityMultiTable::Find(t, 9, p35), 1);
  EXPECT_EQ(EntityMultiTable::Find(t, 9, p53), 0);
  EXPECT_EQ(EntityMultiTable::Find(t, 0, p35), 5);
  EXPECT_EQ(EntityMultiTable::RemovePair(t, 9, p53), 0);   // gone already
  EXPECT_EQ(EntityMultiTable::RemovePair(t, 42, p35), 0);  // no such key
  EXPECT_EQ(PairsOf(t, 9), (std::set<Pair>{{3, 5}, {0, 1}, {1, 0}}));
}

TEST(EntityMultiTable, ItemNumbersAreNeverReusedExceptTheHighest) {
  EntityMultiTable t(7, 2, 3, 3);
  const int a[] = {1, 2}, b[] = {2, 3}, c[] = {3, 4}, d[] = {4, 5};
  for (const int* p : {a, b, c}) EntityMultiTable::Add(t, 1, p);
  EXPECT_EQ(EntityMultiTable::RemovePair(t, 1, c), 3);  // the highest: the count drops
  EXPECT_EQ(t.itemCount, 2);
  EXPECT_EQ(EntityMultiTable::RemovePair(t, 1, a), 1);  // another: the count stays
  EXPECT_EQ(t.itemCount, 2);
  EXPECT_EQ(EntityMultiTable::Add(t, 1, d), 3);  // 1 is not handed out again
  EXPECT_EQ(EntityMultiTable::Add(t, 1, a), 4);
  EXPECT_EQ(PairsOf(t, 1), (std::set<Pair>{{2, 3}, {4, 5}, {1, 2}}));
}

TEST(EntityMultiTable, ItemsAndRowsGrowWithTheirContents) {
  EntityMultiTable t(13, 11, 3, 8);
  EXPECT_EQ(t.itemCapacity, 88);
  for (int key = 1; key <= 11; ++key) {
    for (int j = 1; j <= 8; ++j) {
      const int p[] = {key, j};
      ASSERT_EQ(EntityMultiTable::Add(t, key, p), (key - 1) * 8 + j);
    }
  }
  EXPECT_EQ(t.itemCapacity, 88);
  const int extra[] = {99, 1};
  EXPECT_EQ(EntityMultiTable::Add(t, 12, extra), 89);  // a new key past the rows, too
  EXPECT_EQ(t.itemCapacity, 105);
  EXPECT_EQ(t.keys->capacity, 32);
  EXPECT_EQ(t.rowCapacity, 32);
  for (int key = 1; key <= 11; ++key) {
    std::set<Pair> expected;
    for (int j = 1; j <= 8; ++j) expected.emplace(key, j);
    EXPECT_EQ(PairsOf(t, key), expected) << key;
  }
  EXPECT_EQ(PairsOf(t, 12), (std::set<Pair>{{99, 1}}));

  // A key index without buckets takes nothing.
  kernel::KeyTable1::Rehash(t.keys, 0);
  EXPECT_EQ(EntityMultiTable::Add(t, 50, extra), 0);
  EXPECT_EQ(t.itemCount, 89);
}

TEST(EntityMultiTable, FailedGrowthTakesTheNewKeyBack) {
  // A new key on a full table grows the keys (keys, links) and the rows, and its first
  // pair the items (items, links): five allocations, each may fail.
  for (int k = 1; k <= 5; ++k) {
    SCOPED_TRACE(k);
    EntityMultiTable t(3, 1, 2, 1);
    const int p[] = {1, 2}, q[] = {3, 4};
    EntityMultiTable::Add(t, 5, p);
    {
      ScopedAllocFailure fail(k);
      EXPECT_THROW(EntityMultiTable::Add(t, 6, q), std::bad_alloc);
    }
    EXPECT_EQ(t.keys->count, 1);
    EXPECT_EQ(t.itemCount, 1);
    EXPECT_EQ(PairsOf(t, 5), (std::set<Pair>{{1, 2}}));
    EXPECT_EQ(EntityMultiTable::Add(t, 6, q), 2);
    EXPECT_EQ(PairsOf(t, 6), (std::set<Pair>{{3, 4}}));
  }
}

// ---- point to segment -----------------------------------------------------------------

TEST(PointSegmentDistance, ClampsTheNearestPointButNotTheParameter) {
  const double a[] = {0, 0, 0}, b[] = {2, 0, 0};
  struct Case {
    double p[3];
    double squared, t, closest[3];
  };
  const Case cases[] = {
      {{3, 1, 0}, 2.0, 1.5, {2, 0, 0}},    // beyond B
      {{-1, 0, 2}, 5.0, -0.5, {0, 0, 0}},  // before A
      {{0.5, 3, 4}, 25.0, 0.25, {0.5, 0, 0}},
  };
  for (const Case& c : cases) {
    double t = -9, q[3] = {-9, -9, -9};
    EXPECT_DOUBLE_EQ(kernel::PointSegmentDistance(c.p, a, b, &t, q), c.squared);
    EXPECT_DOUBLE_EQ(t, c.t);
    for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(q[i], c.closest[i]);
  }
  // A segment of length 0: the distance to A and t = 0; the outputs are optional.
  const double p[] = {1, 2, 2};
  double t = -9;
  EXPECT_DOUBLE_EQ(kernel::PointSegmentDistance(p, a, a, &t), 9.0);
  EXPECT_EQ(t, 0.0);
  EXPECT_DOUBLE_EQ(kernel::PointSegmentDistance(p, a, b), 8.0);
}

}  // namespace
}  // namespace kyt::surface
