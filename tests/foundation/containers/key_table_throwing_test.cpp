// The throwing front ends of the key tables (Insert, Resize, FindOrInsertRecovery), the
// valued one-int table EntityTable, and search and removal in a MultiMap's sets.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "foundation/containers/allocator.hpp"
#include "foundation/containers/entity_table.hpp"
#include "foundation/containers/key_table.hpp"
#include "key_table_fixture.hpp"
#include "foundation/containers/multi_map.hpp"
#include "foundation/errors/exceptions.hpp"

namespace kyt::kernel {
namespace {

// The entries along the chain of `key`'s bucket, head first.
template <class T>
std::vector<int> ChainOf(const T& t, const int* key) {
  std::vector<int> out;
  const std::uint32_t b =
      T::kWidth == 1 ? KeyBucket1(key[0], t.bucketCount) : KeyBucketProduct(key, T::kWidth, t.bucketCount);
  for (int e = t.heads[b]; e != 0; e = t.next[e]) out.push_back(e);
  return out;
}

std::string MessageOf(const std::exception& e) { return e.what(); }

TEST(KeyTableFrontEnds, EqualityRulesOfTheRecoveryTables) {
  auto pairs = Make<KeyTable2>(7, 4);
  const int p05[] = {0, 5}, p50[] = {5, 0}, p15[] = {1, 5}, p37[] = {3, 7}, p73[] = {7, 3};
  // The product rule puts all three in one bucket: 0 counts as 1 in front, is skipped behind.
  EXPECT_EQ(KeyBucketProduct(p05, 2, 7), KeyBucketProduct(p50, 2, 7));
  EXPECT_EQ(KeyBucketProduct(p05, 2, 7), KeyBucketProduct(p15, 2, 7));
  EXPECT_EQ(KeyTable2::FindOrInsertRecovery(pairs.get(), p05), 1);
  EXPECT_EQ(KeyTable2::FindOrInsertRecovery(pairs.get(), p50), 1);
  EXPECT_EQ(KeyTable2::FindOrInsertRecovery(pairs.get(), p15), 2);
  EXPECT_EQ(KeyTable2::Insert(pairs.get(), p37), 3);
  EXPECT_EQ(KeyTable2::Find(pairs.get(), p73), 3);
  EXPECT_EQ(pairs->count, 3);

  auto triples = Make<KeyTable3>(11, 4);
  const int abc[] = {4, 9, 2};
  ASSERT_EQ(KeyTable3::FindOrInsertRecovery(triples.get(), abc), 1);
  const std::array<std::array<int, 3>, 6> orders = {{{4, 9, 2}, {9, 2, 4}, {2, 4, 9}, {2, 9, 4}, {9, 4, 2}, {4, 2, 9}}};
  for (const auto& o : orders) {
    EXPECT_EQ(KeyTable3::Find(triples.get(), o.data()), 1);
    EXPECT_EQ(KeyTable3::FindOrInsertRecovery(triples.get(), o.data()), 1);
  }
  EXPECT_EQ(triples->count, 1);

  auto quads = Make<KeyTable4>(11, 4);
  const int q[] = {1, 2, 3, 4}, qShuffled[] = {1, 4, 2, 3}, qHeadMoved[] = {2, 1, 3, 4};
  ASSERT_EQ(KeyTable4::Insert(quads.get(), q), 1);
  EXPECT_EQ(KeyTable4::Find(quads.get(), qShuffled), 1);
  EXPECT_EQ(KeyTable4::Find(quads.get(), qHeadMoved), 0);
}

TEST(KeyTableFrontEnds, GrowthStepsOfEveryAddingCall) {
  struct Case {
    int capacity, grown;
  };
  for (const Case c : {Case{0, 21}, Case{170, 191}, Case{510, 540}}) {
    SCOPED_TRACE(c.capacity);
    // Fill each table to its capacity, then add one more through each adding call.
    auto ones = Make<KeyTable1>(13, c.capacity);
    auto twos = Make<KeyTable2>(13, c.capacity);
    auto threes = Make<KeyTable3>(13, c.capacity);
    auto fours = Make<KeyTable4>(13, c.capacity);
    for (int i = 1; i <= c.capacity + 1; ++i) {
      const int k1[] = {i}, k2[] = {i, 100000 + i}, k3[] = {i, 100000 + i, 200000 + i};
      const int k4[] = {i, 1, 2, 3};
      ASSERT_EQ(KeyTable1::Insert(ones.get(), k1), i);
      ASSERT_EQ(KeyTable2::FindOrInsertRecovery(twos.get(), k2), i);
      ASSERT_EQ(KeyTable3::FindOrInsertRecovery(threes.get(), k3), i);
      ASSERT_EQ(KeyTable4::Insert(fours.get(), k4), i);
    }
    EXPECT_EQ(ones->capacity, c.grown);
    EXPECT_EQ(twos->capacity, c.grown);
    EXPECT_EQ(threes->capacity, c.grown);
    EXPECT_EQ(fours->capacity, c.grown);
  }
}

TEST(KeyTableFrontEnds, InsertLinksAtTheHeadAndFindOrInsertRecoveryAtTheEnd) {
  // Keys 1, 6, 11 share bucket 1 of 5.
  auto inserted = Make<KeyTable2>(5, 0);
  auto found = Make<KeyTable2>(5, 0);
  for (const int k : {1, 6, 11}) {
    const int key[] = {k, 0};
    KeyTable2::Insert(inserted.get(), key);
    KeyTable2::FindOrInsertRecovery(found.get(), key);
  }
  const int probe[] = {1, 0};
  EXPECT_EQ(ChainOf(*inserted, probe), (std::vector<int>{3, 2, 1}));
  EXPECT_EQ(ChainOf(*found, probe), (std::vector<int>{1, 2, 3}));
  // Insert does not look first: an equal key is a second entry, found behind the first.
  KeyTable2::Insert(inserted.get(), probe);
  EXPECT_EQ(inserted->count, 4);
  EXPECT_EQ(KeyTable2::Find(inserted.get(), probe), 4);

  auto fours = Make<KeyTable4>(5, 0);
  const int a[] = {1, 1, 1, 1}, b[] = {6, 1, 1, 1};
  KeyTable4::Insert(fours.get(), a);
  KeyTable4::Insert(fours.get(), b);
  EXPECT_EQ(ChainOf(*fours, a), (std::vector<int>{2, 1}));
}

TEST(KeyTableFrontEnds, FindOrInsertRecoveryWithoutBucketsAddsNothing) {
  auto twos = Make<KeyTable2>(0, 4);
  auto threes = Make<KeyTable3>(0, 4);
  const int k[] = {1, 2, 3};
  EXPECT_EQ(KeyTable2::FindOrInsertRecovery(twos.get(), k), 0);
  EXPECT_EQ(KeyTable3::FindOrInsertRecovery(threes.get(), k), 0);
  EXPECT_EQ(twos->count, 0);
  EXPECT_EQ(threes->count, 0);
  // Insert appends to an unhashed table, which is then searched in order.
  EXPECT_EQ(KeyTable2::Insert(twos.get(), k), 1);
  const int reversed[] = {2, 1};
  EXPECT_EQ(KeyTable2::Find(twos.get(), reversed), 1);
}

TEST(KeyTableFrontEnds, ResizeSizesTheArraysAndRefusesBadSizes) {
  auto t = Make<KeyTable3>(0, 0);
  KeyTable3::Resize(t.get(), 4, 0);
  EXPECT_EQ(t->bucketCount, 4);
  for (int b = 0; b < 4; ++b) EXPECT_EQ(t->heads[b], 0);
  KeyTable3::Resize(t.get(), 0, 9);
  EXPECT_EQ(t->capacity, 9);
  ASSERT_NE(t->next, nullptr);
  EXPECT_EQ(t->next[0], 0);
  KeyTable3::Resize(t.get(), 8, 0);  // still empty: more buckets are fine
  for (int b = 0; b < 8; ++b) EXPECT_EQ(t->heads[b], 0);
  const int k[] = {1, 2, 3};
  KeyTable3::FindOrInsertRecovery(t.get(), k);
  // A larger capacity keeps the chains.
  KeyTable3::Resize(t.get(), 0, 40);
  EXPECT_EQ(KeyTable3::Find(t.get(), k), 1);

  EXPECT_THROW(KeyTable2::Resize(nullptr, 1, 1), KernelException);
  EXPECT_THROW(KeyTable1::Insert(nullptr, k), KernelException);
  EXPECT_THROW(KeyTable3::Resize(t.get(), -1, 0), KernelException);
  auto full = Make<KeyTable4>(3, 2);
  const int a[] = {1, 2, 3, 4}, b[] = {5, 6, 7, 8};
  KeyTable4::Insert(full.get(), a);
  KeyTable4::Insert(full.get(), b);
  EXPECT_THROW(KeyTable4::Resize(full.get(), 0, 1), KernelException);  // would drop an entry
  EXPECT_EQ(full->capacity, 2);
}

TEST(KeyTableFrontEnds, FailedGrowthThrowsAndKeepsTheTable) {
  // Growth of a full hashed table reallocates keys and links: either may fail.
  for (int k = 1; k <= 2; ++k) {
    SCOPED_TRACE(k);
    auto twos = Make<KeyTable2>(5, 1);
    auto threes = Make<KeyTable3>(5, 1);
    auto fours = Make<KeyTable4>(5, 1);
    auto ones = Make<KeyTable1>(5, 1);
    const int first[] = {1, 2, 3, 4}, second[] = {5, 6, 7, 8};
    KeyTable1::Insert(ones.get(), first);
    KeyTable2::Insert(twos.get(), first);
    KeyTable3::Insert(threes.get(), first);
    KeyTable4::Insert(fours.get(), first);
    {
      ScopedAllocFailure fail(k);
      EXPECT_THROW(KeyTable2::Insert(twos.get(), second), std::bad_alloc);
    }
    {
      ScopedAllocFailure fail(k);
      EXPECT_THROW(KeyTable2::FindOrInsertRecovery(twos.get(), second), std::bad_alloc);
    }
    {
      ScopedAllocFailure fail(k);
      EXPECT_THROW(KeyTable3::FindOrInsertRecovery(threes.get(), second), std::bad_alloc);
    }
    {
      ScopedAllocFailure fail(k);
      EXPECT_THROW(KeyTable4::Insert(fours.get(), second), std::bad_alloc);
    }
    {
      ScopedAllocFailure fail(k);
      EXPECT_THROW(KeyTable1::Insert(ones.get(), second), std::bad_alloc);
    }
    {
      ScopedAllocFailure fail(k);
      EXPECT_THROW(KeyTable3::Resize(threes.get(), 0, 50), std::bad_alloc);
    }
    {
      ScopedAllocFailure fail(k);
      EXPECT_THROW(KeyTable4::Resize(fours.get(), 0, 50), std::bad_alloc);
    }
    EXPECT_EQ(twos->count, 1);
    EXPECT_EQ(twos->capacity, 1);
    EXPECT_EQ(threes->capacity, 1);
    EXPECT_EQ(fours->count, 1);
    EXPECT_EQ(ones->count, 1);
    EXPECT_EQ(KeyTable2::Find(twos.get(), first), 1);
    EXPECT_EQ(KeyTable3::Find(threes.get(), first), 1);
    EXPECT_EQ(KeyTable4::Find(fours.get(), first), 1);
    // The failure is not sticky.
    EXPECT_EQ(KeyTable2::Insert(twos.get(), second), 2);
    EXPECT_EQ(KeyTable4::Insert(fours.get(), second), 2);
    EXPECT_EQ(KeyTable3::FindOrInsertRecovery(threes.get(), second), 2);
  }
  // A new bucket array can fail too.
  auto empty = Make<KeyTable2>(0, 0);
  {
    ScopedAllocFailure fail(1);
    EXPECT_THROW(KeyTable2::Resize(empty.get(), 11, 0), std::bad_alloc);
  }
  EXPECT_EQ(empty->bucketCount, 0);
}

// ---- EntityTable ---------------------------------------------------------------------

TEST(EntityTable, ConstructorSizesAndRefusesEmptyBucketArrays) {
  EntityTable t(7, 5);
  EXPECT_EQ(t.bucketCount, 7);
  EXPECT_EQ(t.capacity, 5);
  EXPECT_EQ(t.valueCapacity, 5);
  EXPECT_NE(t.values, nullptr);
  EntityTable noValues(3, 0);
  EXPECT_EQ(noValues.values, nullptr);
  EXPECT_EQ(noValues.valueCapacity, 0);
  for (const int b : {0, -3}) {
    try {
      EntityTable bad(b, 4);
      ADD_FAILURE() << "no exception for " << b << " buckets";
    } catch (const KernelException& e) {
      EXPECT_NE(MessageOf(e).find("Invalid map size"), std::string::npos);
    }
  }
}

TEST(EntityTable, SetValueStoresOneValuePerKeyAndGrowsTheValues) {
  EntityTable t(5, 0);  // no values yet: the first key makes them follow the keys
  EXPECT_EQ(EntityTable::SetValue(t, 0, 40), 1);
  EXPECT_EQ(EntityTable::SetValue(t, 12, 7), 2);
  EXPECT_EQ(EntityTable::SetValue(t, 0, 41), 1);  // same key: same entry, new value
  EXPECT_EQ(t.count, 2);
  EXPECT_EQ(t.valueCapacity, t.capacity);
  EXPECT_EQ(t.capacity, 21);
  EXPECT_EQ(EntityTable::ValueOf(t, 0), 41);
  EXPECT_EQ(EntityTable::ValueOf(t, 12), 7);
  EXPECT_EQ(EntityTable::ValueOf(t, 5, -1), -1);
  for (int k = 100; k < 130; ++k) EntityTable::SetValue(t, k, k * 2);
  EXPECT_EQ(t.capacity, 42);
  EXPECT_EQ(t.valueCapacity, 42);
  for (int k = 100; k < 130; ++k) EXPECT_EQ(EntityTable::ValueOf(t, k), k * 2);

  // Without bucket heads nothing is stored.
  KeyTable1::Rehash(&t, 0);
  EXPECT_EQ(EntityTable::SetValue(t, 999, 1), 0);
  EXPECT_EQ(t.count, 32);
}

TEST(EntityTable, FailedGrowthTakesTheNewKeyBack) {
  // A full table: growing the keys (keys, links) or then the values may fail.
  for (int k = 1; k <= 3; ++k) {
    SCOPED_TRACE(k);
    EntityTable t(3, 1);
    EntityTable::SetValue(t, 8, 80);
    {
      ScopedAllocFailure fail(k);
      EXPECT_THROW(EntityTable::SetValue(t, 9, 90), std::bad_alloc);
    }
    EXPECT_EQ(t.count, 1);
    EXPECT_EQ(EntityTable::ValueOf(t, 9, -1), -1);
    EXPECT_EQ(EntityTable::ValueOf(t, 8), 80);
    EXPECT_EQ(EntityTable::SetValue(t, 9, 90), 2);
    EXPECT_EQ(EntityTable::ValueOf(t, 9), 90);
  }
  // Keys, links, heads, values: each may fail during construction, without a leak.
  for (int k = 1; k <= 4; ++k) {
    ScopedAllocFailure fail(k);
    EXPECT_THROW({ EntityTable t(5, 5); }, std::bad_alloc) << k;
  }
}

// ---- MultiMap search and removal -----------------------------------------------------

TEST(MultiMap, FindAndRemoveWithinTheSetOfAKey) {
  MultiMap m(7, 4, 3, 2);
  // Values 2, 5, 8 share slot 2 of key 1's row.
  for (const int v : {2, 5, 8}) MultiMap::Insert(m, 1, v);
  MultiMap::Insert(m, 4, 5);
  EXPECT_EQ(MultiMap::Find(m, 1, 5), 2);
  EXPECT_EQ(MultiMap::Find(m, 4, 5), 4);
  EXPECT_EQ(MultiMap::Find(m, 4, 2), 0);
  EXPECT_EQ(MultiMap::Find(m, 9, 5), 0);  // no such key

  // The middle of a chain: the count stays, the others stay findable.
  EXPECT_EQ(MultiMap::Remove(m, 1, 5), 2);
  EXPECT_EQ(m.valueCount, 4);
  EXPECT_EQ(MultiMap::Find(m, 1, 5), 0);
  EXPECT_EQ(MultiMap::Find(m, 1, 2), 1);
  EXPECT_EQ(MultiMap::Find(m, 1, 8), 3);
  EXPECT_EQ(MultiMap::Find(m, 4, 5), 4);
  EXPECT_EQ(MultiMap::Remove(m, 1, 5), 0);  // already gone
  // The highest entry: the count drops.
  EXPECT_EQ(MultiMap::Remove(m, 4, 5), 4);
  EXPECT_EQ(m.valueCount, 3);
  // A chain head.
  EXPECT_EQ(MultiMap::Remove(m, 1, 2), 1);
  EXPECT_EQ(MultiMap::Find(m, 1, 8), 3);
  // A removed value comes back as a new entry, after the ones in use.
  EXPECT_EQ(MultiMap::Insert(m, 1, 5), 4);
  EXPECT_EQ(MultiMap::Find(m, 1, 5), 4);
  EXPECT_EQ(MultiMap::Find(static_cast<const MultiMap*>(nullptr), 1, 5), 0);
}

// The pair is added once in either order, hashed or not, and a full table grows by
// max(capacity / 17, 21) entries; a growth that fails throws and leaves the table.
TEST(KeyTableFrontEnds, InsertIfAbsentAddsEachUnorderedPairOnce) {
  for (const int buckets : {0, 3}) {
    SCOPED_TRACE(buckets);
    auto pairs = Make<KeyTable2>(buckets, 2);
    const int p12[] = {1, 2}, p21[] = {2, 1}, p13[] = {1, 3}, p34[] = {3, 4};
    EXPECT_TRUE(KeyTable2::InsertIfAbsent(pairs.get(), p12));
    EXPECT_FALSE(KeyTable2::InsertIfAbsent(pairs.get(), p21));
    EXPECT_TRUE(KeyTable2::InsertIfAbsent(pairs.get(), p13));
    EXPECT_EQ(pairs->count, 2);
    {
      ScopedAllocFailure fail(1);
      EXPECT_THROW(KeyTable2::InsertIfAbsent(pairs.get(), p34), std::bad_alloc);
    }
    EXPECT_EQ(pairs->count, 2);
    EXPECT_EQ(pairs->capacity, 2);
    // Present pairs need no room.
    {
      ScopedAllocFailure fail(1);
      EXPECT_FALSE(KeyTable2::InsertIfAbsent(pairs.get(), p21));
    }
    EXPECT_TRUE(KeyTable2::InsertIfAbsent(pairs.get(), p34));
    EXPECT_EQ(pairs->capacity, 23);
    EXPECT_EQ(KeyTable2::Find(pairs.get(), p34), 3);
  }
  EXPECT_THROW(KeyTable2::InsertIfAbsent(nullptr, std::array<int, 2>{1, 2}.data()), KernelException);
}

}  // namespace
}  // namespace kyt::kernel
