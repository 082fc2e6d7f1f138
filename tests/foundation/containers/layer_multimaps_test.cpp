// The two keyed multimaps of the boundary layers and the regular fill: IdTable (pair keys
// in either order) and RowHashTable::Insert on a LegacyMultiMap (one-int keys), checked
// against a std::map model, for repeats, and under failed allocations at every growth.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "foundation/containers/allocator.hpp"
#include "foundation/containers/keyed_multimaps.hpp"

namespace kyt::kernel {
namespace {

using Key = std::pair<int, int>;
using Model = std::map<Key, std::set<int>>;

// The two tables under one interface; RowHashTable's keys are (key, 0).
struct IdTableOps {
  using Table = IdTable;
  static constexpr bool kPairs = true;
  static Table* Create(int keys, int width, int perKey) { return IdTable::Create(keys, keys, width, perKey); }
  static void Free(Table* t) { IdTable::Free(t); }
  static int Insert(Table* t, Key key, int value) { return IdTable::Find(t, key.first, key.second, value); }
  static Key KeyOf(const Table& t, int e) { return {t.keys->keys[2 * e], t.keys->keys[2 * e + 1]}; }
};

struct RowHashOps {
  using Table = LegacyMultiMap;
  static constexpr bool kPairs = false;
  static Table* Create(int keys, int width, int perKey) { return LegacyMultiMap::Create(keys, keys, width, perKey); }
  static void Free(Table* t) { LegacyMultiMap::Free(t); }
  static int Insert(Table* t, Key key, int value) { return RowHashTable::Insert(t, key.first, value); }
  static Key KeyOf(const Table& t, int e) { return {t.keys->keys[e], 0}; }
};

Key Normal(Key k) { return k.first <= k.second ? k : Key{k.second, k.first}; }

// What the table holds, key by key, each value checked to sit on its own chain once.
template <class Ops>
Model Contents(const typename Ops::Table& t) {
  Model out;
  for (int e = 1; e <= t.keys->count; ++e) {
    const Key key = Ops::kPairs ? Normal(Ops::KeyOf(t, e)) : Ops::KeyOf(t, e);
    std::set<int>& values = out[key];
    for (int b = 0; b < t.width; ++b) {
      for (int i = t.rows[(e - 1) * t.width + b]; i != 0; i = t.itemNext[i]) {
        const int v = t.items[i];
        EXPECT_EQ(static_cast<int>((static_cast<unsigned>(v) % static_cast<unsigned>(t.width)) & 0x7fffffffu), b)
            << "value " << v << " on the wrong chain";
        EXPECT_TRUE(values.insert(v).second) << "value " << v << " stored twice";
      }
    }
  }
  return out;
}

template <class Ops>
class LayerMultimaps : public ::testing::Test {};
using Tables = ::testing::Types<IdTableOps, RowHashOps>;
TYPED_TEST_SUITE(LayerMultimaps, Tables);

TYPED_TEST(LayerMultimaps, RepeatsReturnTheEntryAndKeysMatchInEitherOrder) {
  using Ops = TypeParam;
  std::unique_ptr<typename Ops::Table, void (*)(typename Ops::Table*)> t(Ops::Create(3, 2, 1), &Ops::Free);
  ASSERT_NE(t, nullptr);
  const int e = Ops::Insert(t.get(), {4, 9}, -7);  // a negative value takes the chain of its low bits
  ASSERT_GT(e, 0);
  EXPECT_EQ(Ops::Insert(t.get(), {4, 9}, -7), e);
  EXPECT_EQ(t->itemCount, 1);
  if constexpr (Ops::kPairs) {
    EXPECT_EQ(Ops::Insert(t.get(), {9, 4}, -7), e);
    EXPECT_EQ(t->keys->count, 1);
    EXPECT_NE(Ops::Insert(t.get(), {9, 4}, 3), e);
    EXPECT_EQ(Contents<Ops>(*t), (Model{{{4, 9}, {-7, 3}}}));
  }
  // The same value under another key is a second entry.
  const int other = Ops::Insert(t.get(), {5, 1}, -7);
  EXPECT_GT(other, 0);
  EXPECT_NE(other, e);
}

TYPED_TEST(LayerMultimaps, RandomInsertsMatchAModel) {
  using Ops = TypeParam;
  // Small starting sizes, so that keys, rows and the value pool all grow many times.
  std::unique_ptr<typename Ops::Table, void (*)(typename Ops::Table*)> t(Ops::Create(1, 5, 0), &Ops::Free);
  ASSERT_NE(t, nullptr);
  Model model;
  std::map<std::pair<Key, int>, int> entries;
  std::mt19937 rng(135);
  std::uniform_int_distribution<int> id(1, 60), value(-40, 400);
  for (int i = 0; i < 10000; ++i) {
    Key key{id(rng), Ops::kPairs ? id(rng) : 0};
    const int v = value(rng);
    const int e = Ops::Insert(t.get(), key, v);
    ASSERT_GT(e, 0) << i;
    const Key normal = Ops::kPairs ? Normal(key) : key;
    model[normal].insert(v);
    // An entry, once handed out, names its value for good.
    const auto [it, fresh] = entries.emplace(std::make_pair(normal, v), e);
    ASSERT_EQ(it->second, e) << i;
    ASSERT_EQ(t->items[e], v);
    (void)fresh;
  }
  EXPECT_EQ(Contents<Ops>(*t), model);
  EXPECT_EQ(t->itemCount, static_cast<int>(entries.size()));
}

TYPED_TEST(LayerMultimaps, FailedGrowthLeavesThePreviousContents) {
  using Ops = TypeParam;
  // Fill the first sizes exactly, then insert a new key with a new value: the key table,
  // the rows and the value pool must all grow. Fail each allocation in turn.
  for (int k = 1;; ++k) {
    std::unique_ptr<typename Ops::Table, void (*)(typename Ops::Table*)> t(Ops::Create(2, 2, 1), &Ops::Free);
    ASSERT_NE(t, nullptr);
    ASSERT_GT(Ops::Insert(t.get(), {1, 2}, 10), 0);
    ASSERT_GT(Ops::Insert(t.get(), {3, 4}, 20), 0);
    ASSERT_EQ(t->itemCount, t->itemCapacity);
    ASSERT_EQ(t->keys->count, t->keys->capacity);
    const Model before = Contents<Ops>(*t);
    int e = 0;
    int attempts = 0;
    {
      ScopedAllocFailure fail(k);
      e = Ops::Insert(t.get(), {5, 6}, 30);
      attempts = AllocFailureInjector::Attempts();
    }
    if (attempts < k) {
      // No k-th allocation: every failure position has been tried.
      ASSERT_GT(e, 0);
      ASSERT_GT(k, 2) << "the insertion grew nothing";
      break;
    }
    SCOPED_TRACE(k);
    EXPECT_EQ(e, 0);
    EXPECT_EQ(Contents<Ops>(*t), before);
    // Still usable: the same insertion now succeeds.
    const int again = Ops::Insert(t.get(), {5, 6}, 30);
    EXPECT_GT(again, 0);
    Model after = before;
    after[Ops::kPairs ? Key{5, 6} : Key{5, 0}].insert(30);
    EXPECT_EQ(Contents<Ops>(*t), after);
  }
}

TEST(LayerMultimapsIdTable, CreateAndResizeRefuseOrFailCleanly) {
  EXPECT_EQ(IdTable::Create(0, 4, 2, 2), nullptr);
  EXPECT_EQ(IdTable::Create(4, 4, 0, 2), nullptr);
  EXPECT_EQ(IdTable::Create(4, -1, 2, 2), nullptr);
  // Header, key table (header, keys, links, heads), rows, values, links: each failure
  // gives null and leaks nothing (the sanitizer build checks).
  int positions = 0;
  for (int k = 1; k <= 12; ++k) {
    IdTable* t = nullptr;
    int attempts = 0;
    {
      ScopedAllocFailure fail(k);
      t = IdTable::Create(7, 6, 5, 5);
      attempts = AllocFailureInjector::Attempts();
    }
    if (attempts < k) {
      ASSERT_NE(t, nullptr);
      IdTable::Free(t);
      break;
    }
    EXPECT_EQ(t, nullptr) << k;
    ++positions;
  }
  EXPECT_GE(positions, 6);

  std::unique_ptr<IdTable, void (*)(IdTable*)> t(IdTable::Create(7, 2, 3, 1), &IdTable::Free);
  ASSERT_NE(t, nullptr);
  ASSERT_GT(IdTable::Find(t.get(), 1, 2, 5), 0);
  ASSERT_GT(IdTable::Find(t.get(), 2, 3, 6), 0);
  Model before = Contents<IdTableOps>(*t);
  for (int k = 1; k <= 3; ++k) {
    if (k > 1) before = Contents<IdTableOps>(*t);
    int rc = 0;
    {
      ScopedAllocFailure fail(k);
      rc = IdTable::Resize(t.get(), 0, 40, 100);
    }
    EXPECT_EQ(rc, -5) << k;
    EXPECT_EQ(Contents<IdTableOps>(*t), before) << k;
    EXPECT_GT(IdTable::Find(t.get(), 3, 1, 7), 0) << k;  // usable after the failure
  }
  EXPECT_EQ(IdTable::Resize(t.get(), 0, 40, 100), 0);
  EXPECT_EQ(t->rowCapacity, 40);
  EXPECT_EQ(t->itemCapacity, 100);
  for (int i = 3 * 3; i < 40 * 3; ++i) EXPECT_EQ(t->rows[i], 0) << i;
  EXPECT_EQ(IdTable::Resize(t.get(), 0, 1, 0), -1);  // below the keys in use
  EXPECT_EQ(Contents<IdTableOps>(*t), (Model{{{1, 2}, {5}}, {{2, 3}, {6}}, {{1, 3}, {7}}}));
}

}  // namespace
}  // namespace kyt::kernel
