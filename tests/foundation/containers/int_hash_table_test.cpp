// The throwing keyed containers: IntHashTable over the one-int key table and MultiMap
// over its layout, including growth steps, chain order, failure injection and the legacy
// calls that read the same storage.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "foundation/containers/allocator.hpp"
#include "foundation/containers/int_hash_table.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/containers/multi_map.hpp"
#include "foundation/errors/exceptions.hpp"

namespace kyt::kernel {
namespace {

// The entries along the chain of `key`'s bucket, head first.
std::vector<int> Chain(const KeyTable1& t, int key) {
  std::vector<int> out;
  for (int e = t.heads[KeyBucket1(key, t.bucketCount)]; e != 0; e = t.next[e]) out.push_back(e);
  return out;
}

// The values of key entry k of a multimap, slot by slot, each chain head first.
std::vector<int> ValuesOf(const MultiMap& m, int k) {
  std::vector<int> out;
  for (int s = 0; s < m.rowWidth; ++s) {
    for (int j = m.rows[(k - 1) * m.rowWidth + s]; j != 0; j = m.valueNext[j]) out.push_back(m.values[j]);
  }
  return out;
}

TEST(IntHashTable, ResizeSizesHeadsKeysAndLinks) {
  IntHashTable t;
  IntHashTable::Resize(t, 5, 0);
  EXPECT_EQ(t.bucketCount, 5);
  EXPECT_EQ(t.capacity, 0);
  for (int b = 0; b < 5; ++b) EXPECT_EQ(t.heads[b], 0);
  IntHashTable::Resize(t, 0, 8);
  EXPECT_EQ(t.capacity, 8);
  ASSERT_NE(t.next, nullptr);
  EXPECT_EQ(t.next[0], 0);
  // More buckets while empty: the new heads start empty.
  IntHashTable::Resize(t, 9, 0);
  for (int b = 0; b < 9; ++b) EXPECT_EQ(t.heads[b], 0);
  EXPECT_THROW(IntHashTable::Resize(t, -1, 0), KernelException);

  EXPECT_THROW(IntHashTable::Resize(static_cast<KeyTable1*>(nullptr), 1, 1), KernelException);
  EXPECT_EQ(IntHashTable::FindOrInsert(static_cast<KeyTable1*>(nullptr), 1), 0);

  IntHashTable filled(3, 4);
  for (int k = 0; k < 4; ++k) IntHashTable::FindOrInsert(filled, k);
  EXPECT_THROW(IntHashTable::Resize(filled, 0, 3), KernelException);  // would drop keys
  EXPECT_EQ(filled.capacity, 4);
}

TEST(IntHashTable, FindOrInsertNumbersKeysAndFindsZeroAndNegatives) {
  IntHashTable t(7, 0);
  const int keys[] = {0, -1, INT_MIN, INT_MAX, 7, -7, 14};
  for (int i = 0; i < 7; ++i) ASSERT_EQ(IntHashTable::FindOrInsert(t, keys[i]), i + 1);
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(IntHashTable::FindOrInsert(t, keys[i]), i + 1) << keys[i];
    EXPECT_EQ(KeyTable1::Find(&t, &keys[i]), i + 1) << keys[i];
  }
  EXPECT_EQ(t.count, 7);
  // A negative key hashes through its unsigned value.
  EXPECT_EQ(Chain(t, -1).size(), 1u);
  EXPECT_EQ(t.heads[KeyBucket1(-1, 7)], 2);
  // The names other steps use are the same call.
  int probe = -7;
  EXPECT_EQ(IntHashTable::Find(&t, &probe), 6);
  EXPECT_EQ(IntHashTable::FindOrAdd(t, 99), 8);
}

TEST(IntHashTable, SizesAndFillsALegacyTable) {
  KeyTable1* raw = KeyTable1::Create(0, 0);
  ASSERT_NE(raw, nullptr);
  IntHashTable::Resize(raw, 4, 2);
  const int keys[] = {8, 4, 8, 5};
  EXPECT_EQ(IntHashTable::Find(raw, &keys[0]), 1);
  EXPECT_EQ(IntHashTable::Find(raw, keys[1]), 2);
  EXPECT_EQ(IntHashTable::FindOrAdd(raw, keys[2]), 1);
  EXPECT_EQ(IntHashTable::FindOrInsert(raw, keys[3]), 3);
  EXPECT_EQ(raw->capacity, 23);
  EXPECT_EQ(Chain(*raw, 4), (std::vector<int>{1, 2}));  // 8 and 4 share bucket 0
  KeyTable1::Clear(raw);
  EXPECT_EQ(KeyTable1::Find(raw, &keys[0]), 0);
  KeyTable1::Free(raw);
}

TEST(IntHashTable, CollidingKeysSitAlongTheChainInInsertionOrder) {
  IntHashTable t(5, 0);
  const int keys[] = {3, 8, 13, -3, 18};  // all in bucket 3 (-3 as unsigned is 4294967293)
  for (const int k : keys) ASSERT_EQ(KeyBucket1(k, 5), 3u);
  for (int i = 0; i < 5; ++i) IntHashTable::FindOrInsert(t, keys[i]);
  EXPECT_EQ(Chain(t, 3), (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST(IntHashTable, WithoutBucketsStoresNothing) {
  IntHashTable none;
  EXPECT_EQ(IntHashTable::FindOrInsert(none, 4), 0);
  IntHashTable unhashed(0, 10);
  EXPECT_EQ(IntHashTable::FindOrInsert(unhashed, 4), 0);
  EXPECT_EQ(unhashed.count, 0);
  EXPECT_EQ(unhashed.capacity, 10);
  EXPECT_EQ(unhashed.next, nullptr);
}

TEST(KeyedContainers, GrowthSteps) {
  struct Case {
    int from, to;
  };
  for (const Case c : {Case{0, 21}, Case{340, 361}, Case{357, 378}, Case{1700, 1800}}) {
    SCOPED_TRACE(c.from);
    IntHashTable t(1, c.from);
    for (int k = 1; k <= c.from; ++k) IntHashTable::FindOrInsert(t, k);
    EXPECT_EQ(t.capacity, c.from);
    EXPECT_EQ(IntHashTable::FindOrInsert(t, -5), c.from + 1);
    EXPECT_EQ(t.capacity, c.to);
    for (int k = 1; k <= c.from; ++k) ASSERT_EQ(KeyTable1::Find(&t, &k), k);
  }
  for (const Case c : {Case{0, 11}, Case{100, 120}}) {
    SCOPED_TRACE(c.from);
    MultiMap m(3, 1, 4, c.from);
    EXPECT_EQ(m.valueCapacity, c.from);
    for (int v = 1; v <= c.from; ++v) MultiMap::Insert(m, 5, v);
    EXPECT_EQ(MultiMap::Insert(m, 5, -1), c.from + 1);
    EXPECT_EQ(m.valueCapacity, c.to);
    EXPECT_EQ(m.values[0], 0);
    EXPECT_EQ(m.valueNext[0], 0);
    EXPECT_EQ(ValuesOf(m, 1).size(), static_cast<std::size_t>(c.from) + 1);
  }
}

TEST(IntHashTable, MoveHandsTheArraysOver) {
  IntHashTable a(4, 2);
  IntHashTable::FindOrInsert(a, 10);
  IntHashTable b(std::move(a));
  EXPECT_EQ(a.heads, nullptr);
  EXPECT_EQ(IntHashTable::FindOrInsert(a, 1), 0);
  EXPECT_EQ(IntHashTable::FindOrInsert(b, 10), 1);
  IntHashTable c(2, 2);
  c = std::move(b);
  EXPECT_EQ(IntHashTable::FindOrInsert(c, 10), 1);
  EXPECT_EQ(c.bucketCount, 4);
}

TEST(MultiMap, ConstructorSizes) {
  MultiMap m(4, 3, 5, 2);
  EXPECT_EQ(m.bucketCount, 4);
  EXPECT_EQ(m.capacity, 3);
  EXPECT_EQ(m.rowCount, 3);
  EXPECT_EQ(m.rowWidth, 5);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(m.rows[i], 0);
  EXPECT_EQ(m.valueCapacity, 6);
  EXPECT_EQ(m.values[0], 0);
  EXPECT_EQ(m.valueNext[0], 0);
  EXPECT_EQ(m.valueCount, 0);

  MultiMap bare(2, 0, 1, 9);
  EXPECT_EQ(bare.rowCount, 0);
  EXPECT_EQ(bare.rows, nullptr);
  EXPECT_EQ(bare.valueCapacity, 0);
  EXPECT_EQ(bare.values, nullptr);
  EXPECT_EQ(MultiMap::Insert(bare, 7, 7), 1);  // rows and values come with the first key
  EXPECT_EQ(bare.rowCount, 21);
  EXPECT_EQ(bare.valueCapacity, 11);
}

TEST(MultiMap, InvalidSizesThrowAndKeepNothing) {
  struct Case {
    int b, n, w, m;
  };
  for (const Case c : {Case{0, 4, 2, 2}, Case{-3, 4, 2, 2}, Case{4, 4, 0, 2}, Case{4, 4, -1, 2}, Case{1, 1, 0, 0},
                       Case{4, -1, 2, 2}, Case{4, 2, 2, -1}, Case{4, 1 << 20, 2, 1 << 12}}) {
    SCOPED_TRACE(testing::Message() << c.b << " " << c.n << " " << c.w << " " << c.m);
    try {
      MultiMap m(c.b, c.n, c.w, c.m);
      ADD_FAILURE() << "no exception";
    } catch (const KernelException& e) {
      EXPECT_NE(std::string(e.what()).find("Invalid mmap size"), std::string::npos) << e.what();
    }
  }
}

TEST(MultiMap, EachValueOncePerKeyAndAgainUnderAnotherKey) {
  MultiMap m(3, 2, 2, 2);
  const int j = MultiMap::Insert(m, 10, 4);
  EXPECT_EQ(j, 1);
  EXPECT_EQ(MultiMap::Insert(m, 10, 6), 2);  // same slot (4 and 6 are even): end of the chain
  EXPECT_EQ(m.rows[0], 1);
  EXPECT_EQ(m.valueNext[1], 2);
  EXPECT_EQ(MultiMap::Insert(m, 10, 4), j);
  EXPECT_EQ(m.valueCount, 2);
  EXPECT_EQ(MultiMap::Insert(m, 20, 4), 3);
  EXPECT_EQ(m.valueCount, 3);
  EXPECT_EQ(ValuesOf(m, 1), (std::vector<int>{4, 6}));
  EXPECT_EQ(ValuesOf(m, 2), (std::vector<int>{4}));
  // A negative value goes to the slot of its unsigned value.
  EXPECT_EQ(MultiMap::Insert(m, 20, -1), 4);
  EXPECT_EQ(m.rows[1 * 2 + 1], 4);
  // The key part is an IntHashTable and a KeyTable1.
  const int key = 20;
  EXPECT_EQ(KeyTable1::Find(&m, &key), 2);
  EXPECT_EQ(IntHashTable::Find(m, 20), 2);
}

TEST(MultiMap, KeysPastTheRowsGetEmptyRowsAndEarlierKeysKeepTheirs) {
  MultiMap m(5, 2, 3, 1);
  MultiMap::Insert(m, 100, 1);
  MultiMap::Insert(m, 100, 2);
  MultiMap::Insert(m, 200, 3);
  ASSERT_EQ(m.rowCount, 2);
  // Dirty the pool beyond what is used, so a row that were not cleared would show it.
  for (int k = 3; k <= 30; ++k) MultiMap::Insert(m, 1000 + k, k);
  EXPECT_EQ(m.count, 30);
  EXPECT_EQ(m.rowCount, m.capacity);
  EXPECT_GE(m.rowCount, 30);
  EXPECT_EQ(ValuesOf(m, 1), (std::vector<int>{1, 2}));
  EXPECT_EQ(ValuesOf(m, 2), (std::vector<int>{3}));
  for (int k = 3; k <= 30; ++k) EXPECT_EQ(ValuesOf(m, k), (std::vector<int>{k})) << k;
  for (int i = 30 * 3; i < m.rowCount * 3; ++i) EXPECT_EQ(m.rows[i], 0) << i;
  // A key table grown by a direct resize: rows follow its capacity once a key lies past
  // them.
  const int rowsBefore = m.rowCount;
  MultiMap::Resize(m, 0, 80);
  while (m.count < rowsBefore) MultiMap::Insert(m, 2000 + m.count, 1);
  EXPECT_EQ(m.rowCount, rowsBefore);
  MultiMap::Insert(m, 5000, 8);
  EXPECT_EQ(m.count, rowsBefore + 1);
  EXPECT_EQ(m.rowCount, 80);
  EXPECT_EQ(ValuesOf(m, m.count), (std::vector<int>{8}));
  EXPECT_EQ(ValuesOf(m, 1), (std::vector<int>{1, 2}));
}

TEST(MultiMap, WithoutBucketHeadsInsertGivesZero) {
  MultiMap m(2, 0, 1, 0);
  // A map whose key table lost its heads (moved out) cannot hash keys.
  IntHashTable stolen(std::move(static_cast<IntHashTable&>(m)));
  EXPECT_EQ(MultiMap::Insert(m, 1, 1), 0);
  EXPECT_EQ(m.valueCount, 0);
}

// ---- allocation failures ----------------------------------------------------------

TEST(KeyedContainers, FailedAllocationsThrowOrReturnAndLeaveUsableContainers) {
  {
    IntHashTable t(3, 0);
    {
      ScopedAllocFailure fail(1);
      EXPECT_THROW(IntHashTable::FindOrInsert(t, 1), std::bad_alloc);
    }
    EXPECT_EQ(t.count, 0);
    EXPECT_EQ(t.capacity, 0);
    {
      ScopedAllocFailure fail(2);  // keys grow, links do not
      EXPECT_THROW(IntHashTable::Resize(t, 0, 50), std::bad_alloc);
    }
    EXPECT_EQ(t.capacity, 0);
    EXPECT_EQ(IntHashTable::FindOrInsert(t, 1), 1);
    EXPECT_EQ(IntHashTable::FindOrInsert(t, 2), 2);
    EXPECT_EQ(t.capacity, 21);
  }
  {
    // Keys, links, heads, rows, values, value links: each failure releases the others.
    for (int k = 1; k <= 6; ++k) {
      SCOPED_TRACE(k);
      ScopedAllocFailure fail(k);
      EXPECT_THROW(MultiMap(3, 4, 2, 2), std::bad_alloc);
    }
    ScopedAllocFailure fail(7);
    EXPECT_NO_THROW(MultiMap(3, 4, 2, 2));
  }
  {
    // A new key needs key entries and links, a row and value room: whichever allocation
    // fails, the Insert throws, the map is as it was, and the next attempt succeeds.
    for (int k = 1; k <= 5; ++k) {
      SCOPED_TRACE(k);
      MultiMap m(3, 1, 2, 1);
      MultiMap::Insert(m, 1, 1);
      ASSERT_EQ(m.capacity, 1);
      ASSERT_EQ(m.valueCapacity, 1);
      {
        ScopedAllocFailure fail(k);
        EXPECT_THROW(MultiMap::Insert(m, 2, 5), std::bad_alloc);
      }
      EXPECT_EQ(m.count, 1);
      EXPECT_EQ(m.valueCount, 1);
      const int key = 2;
      EXPECT_EQ(KeyTable1::Find(&m, &key), 0);
      EXPECT_EQ(MultiMap::Insert(m, 2, 5), 2);
      EXPECT_EQ(ValuesOf(m, 1), (std::vector<int>{1}));
      EXPECT_EQ(ValuesOf(m, 2), (std::vector<int>{5}));
    }
    // Value growth under a stored key: the key stays, the value is not added.
    for (int k = 1; k <= 2; ++k) {
      SCOPED_TRACE(k);
      MultiMap m(3, 1, 2, 1);
      MultiMap::Insert(m, 1, 1);
      {
        ScopedAllocFailure fail(k);
        EXPECT_THROW(MultiMap::Insert(m, 1, 999), std::bad_alloc);
      }
      EXPECT_EQ(m.valueCount, 1);
      EXPECT_EQ(m.valueCapacity, 1);
      EXPECT_EQ(m.count, 1);
      EXPECT_EQ(MultiMap::Insert(m, 1, 999), 2);
      EXPECT_EQ(ValuesOf(m, 1), (std::vector<int>{1, 999}));
    }
  }
  {
    KeyTable3Map* map = KeyTable3Map::Create(4, 0);
    ASSERT_NE(map, nullptr);
    const int key[3] = {1, 2, 3};
    {
      ScopedAllocFailure fail(1);
      EXPECT_EQ(KeyTable3::Insert(map->keyTable, key), 0);
    }
    {
      ScopedAllocFailure fail(1);
      EXPECT_EQ(KeyTable3Map::ResizeNoThrow2(map, 10), -5);
    }
    EXPECT_EQ(map->keyTable->count, 0);
    EXPECT_EQ(KeyTable3::Insert(map->keyTable, key), 1);
    EXPECT_EQ(KeyTable3Map::ResizeNoThrow2(map, 30), 0);
    {
      ScopedAllocFailure fail(1, 10);
      EXPECT_EQ(KeyTable3Map::Create(4, 4), nullptr);
    }
    KeyTable3Map::Free(map);
  }
}

TEST(KeyTable3, InsertOfAnEqualKeyMakesASecondEntryFoundFirst) {
  KeyTable3* t = KeyTable3::Create(7, 0);
  const int a[3] = {4, 5, 6};
  const int other[3] = {1, 1, 120};  // the same bucket: 120 = 4 * 5 * 6
  const int same[3] = {6, 4, 5};
  ASSERT_EQ(KeyTable3::Insert(t, a), 1);
  ASSERT_EQ(KeyTable3::Insert(t, other), 2);
  ASSERT_EQ(KeyTable3::Insert(t, same), 3);
  const std::uint32_t b = KeyBucketProduct(a, 3, 7);
  EXPECT_EQ(t->heads[b], 3);
  EXPECT_EQ(t->next[3], 2);
  EXPECT_EQ(t->next[2], 1);
  EXPECT_EQ(KeyTable3::Find(t, a), 3);
  KeyTable3::Free(t);
}

}  // namespace
}  // namespace kyt::kernel
