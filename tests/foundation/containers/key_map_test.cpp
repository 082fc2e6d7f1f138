/*
 * Exercises the maps that pair a key table with a value array, where the value of entry e is at
 * values[e]. Insert finds or adds the key, then stores the value under the entry number it
 * returns, so the value array has to keep a slot for each entry as the key table grows. The tests
 * therefore compare valueCapacity with the key table's capacity and count after growth, resizing
 * and injected failures. The resize calls return 0 on success and a negative code when they refuse
 * or run out of memory.
 */
#include <gtest/gtest.h>

#include <memory>

#include "foundation/containers/allocator.hpp"
#include "foundation/containers/key_table.hpp"

namespace kyt::kernel {
namespace {

// The deleter is a plain function pointer, so each owner must be given the map's own Free when it
// is built.
template <class Map>
using MapPtr = std::unique_ptr<Map, void (*)(Map*)>;

TEST(LegacyIntMap, CreateSizesBothPartsAndRefusesNoBuckets) {
  EXPECT_EQ(LegacyIntMap::Create(0, 5), nullptr);
  EXPECT_EQ(LegacyIntMap::Create(0), nullptr);
  MapPtr<LegacyIntMap> m(LegacyIntMap::Create(17), &LegacyIntMap::Free);  // (17, 17)
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->keyTable->bucketCount, 17);
  EXPECT_EQ(m->keyTable->capacity, 17);
  EXPECT_EQ(m->valueCapacity, 17);
  // Header, key table (header, keys, links, heads), values.
  for (int k = 1; k <= 6; ++k) {
    ScopedAllocFailure fail(k);
    EXPECT_EQ(LegacyIntMap::Create(5, 5), nullptr) << k;
  }
}

TEST(LegacyIntMap, InsertKeepsValuesAcrossGrowthAndOverwritesOnReinsert) {
  MapPtr<LegacyIntMap> m(LegacyIntMap::Create(7, 1), &LegacyIntMap::Free);
  // Entries are numbered from 1 in insertion order, so key -30 gets entry 1 and key 30 gets entry
  // 61. Room for one entry at the start forces repeated growth on the way.
  for (int key = -30; key <= 30; ++key) ASSERT_EQ(LegacyIntMap::Insert(m.get(), key, 100 * key), key + 31);
  EXPECT_GE(m->valueCapacity, m->keyTable->count);
  EXPECT_EQ(m->valueCapacity, m->keyTable->capacity);
  for (int key = -30; key <= 30; ++key) {
    const int e = KeyTable1::Find(m->keyTable, &key);
    ASSERT_EQ(e, key + 31);
    EXPECT_EQ(m->values[e], 100 * key);
  }
  // Key 0 was the 31st inserted, so it keeps entry 31 and just its value changes.
  EXPECT_EQ(LegacyIntMap::Insert(m.get(), 0, 5), 31);
  EXPECT_EQ(m->values[31], 5);
  EXPECT_EQ(LegacyIntMap::Resize(m.get(), 200), 0);  // (map, 0, 200)
  EXPECT_EQ(m->valueCapacity, 200);
  EXPECT_EQ(m->keyTable->capacity, 200);
  EXPECT_EQ(m->keyTable->bucketCount, 7);
  // The map holds 61 keys, so room for 10 would cut live entries and is refused.
  EXPECT_EQ(LegacyIntMap::Resize(m.get(), 0, 10), -1);  // below the key count
}

TEST(LegacyIntMap, FailedInsertTakesTheNewKeyBack) {
  // A full map: the key table grows (keys, links), then the values follow (values, keys,
  // links). Any of those failing leaves the map without the new key.
  for (int k = 1; k <= 5; ++k) {
    SCOPED_TRACE(k);
    MapPtr<LegacyIntMap> m(LegacyIntMap::Create(3, 2), &LegacyIntMap::Free);
    // With 3 buckets the keys 1, 4, 7 and 10 all leave remainder 1 and share one chain, so taking
    // 7 back must not break the links of the others.
    LegacyIntMap::Insert(m.get(), 1, 10);
    LegacyIntMap::Insert(m.get(), 4, 40);  // same bucket as 1
    {
      ScopedAllocFailure fail(k);
      EXPECT_EQ(LegacyIntMap::Insert(m.get(), 7, 70), 0);  // same bucket again
    }
    EXPECT_EQ(m->keyTable->count, 2);
    const int k7 = 7, k1 = 1, k4 = 4;
    EXPECT_EQ(KeyTable1::Find(m->keyTable, &k7), 0);
    EXPECT_EQ(m->values[KeyTable1::Find(m->keyTable, &k1)], 10);
    EXPECT_EQ(m->values[KeyTable1::Find(m->keyTable, &k4)], 40);
    // Entry 3 is handed out again, which shows that the failed insertion left no hole in the
    // numbering.
    EXPECT_EQ(LegacyIntMap::Insert(m.get(), 7, 70), 3);
    EXPECT_EQ(m->values[3], 70);
    // Another key on the same chain, to show that 7 stays reachable after a later insertion.
    EXPECT_EQ(LegacyIntMap::Insert(m.get(), 10, 100), 4);
    EXPECT_EQ(KeyTable1::Find(m->keyTable, &k7), 3);
  }
}

TEST(KeyTable3Map, CreateAndResizeNoThrow2) {
  EXPECT_EQ(KeyTable3Map::Create(0, 4), nullptr);
  MapPtr<KeyTable3Map> m(KeyTable3Map::Create(9), &KeyTable3Map::Free);  // (9, 9)
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->keyTable->bucketCount, 9);
  EXPECT_EQ(m->valueCapacity, 9);

  EXPECT_EQ(KeyTable3Map::ResizeNoThrow2(m.get(), 40), 0);  // (t, 0, 40)
  EXPECT_EQ(m->valueCapacity, 40);
  EXPECT_EQ(m->keyTable->capacity, 40);
  EXPECT_EQ(m->keyTable->bucketCount, 9);
  // Entry 0 is the end-of-chain mark, so its link has to be 0 after the links are reallocated.
  EXPECT_EQ(m->keyTable->next[0], 0);

  // An empty map may take a new bucket count directly; new heads are empty.
  EXPECT_EQ(KeyTable3Map::ResizeNoThrow2(m.get(), 31, 0), 0);
  EXPECT_EQ(m->keyTable->bucketCount, 31);
  for (int b = 0; b < 31; ++b) EXPECT_EQ(m->keyTable->heads[b], 0);

  // Sizes are recorded only once their arrays are in place.
  {
    ScopedAllocFailure fail(1);
    EXPECT_EQ(KeyTable3Map::ResizeNoThrow2(m.get(), 50, 80), -5);
  }
  // The first allocation failed, so none of the three sizes moved.
  EXPECT_EQ(m->valueCapacity, 40);
  EXPECT_EQ(m->keyTable->capacity, 40);
  EXPECT_EQ(m->keyTable->bucketCount, 31);
  {
    ScopedAllocFailure fail(2);
    EXPECT_EQ(KeyTable3Map::ResizeNoThrow2(m.get(), 50, 80), -5);
  }
  // The values are resized first and stay at 80 when the following allocation fails. A value array
  // larger than the key table is still consistent, because each entry has its slot.
  EXPECT_EQ(m->valueCapacity, 80);
  EXPECT_EQ(m->keyTable->capacity, 40);

  const int face[] = {3, 1, 2}, same[] = {2, 3, 1}, flipped[] = {1, 3, 2};
  EXPECT_EQ(KeyTable3Map::Insert(m.get(), face, 7), 1);
  EXPECT_EQ(KeyTable3Map::Insert(m.get(), same, 8), 1);  // any order is the same key
  EXPECT_EQ(KeyTable3Map::Insert(m.get(), flipped, 9), 1);
  // Three insertions made one entry, and the last value stored wins.
  EXPECT_EQ(m->values[1], 9);
}

TEST(KeyTable5Map, InsertFollowsTheFiveIntRule) {
  EXPECT_EQ(KeyTable5Map::Create(0, 1), nullptr);
  MapPtr<KeyTable5Map> m(KeyTable5Map::Create(5, 0), &KeyTable5Map::Free);
  ASSERT_NE(m, nullptr);
  // The first two ints match in either order and the last three up to rotation. So (2, 1 | 4, 5,
  // 3) equals (1, 2 | 3, 4, 5), while 3, 5, 4 runs the other way round and makes a second entry.
  const int k[] = {1, 2, 3, 4, 5}, rotated[] = {2, 1, 4, 5, 3}, reversed[] = {1, 2, 3, 5, 4};
  EXPECT_EQ(KeyTable5Map::Insert(m.get(), k, 10), 1);
  EXPECT_EQ(m->valueCapacity, 21);  // followed the key table's first growth
  EXPECT_EQ(KeyTable5Map::Insert(m.get(), rotated, 11), 1);
  EXPECT_EQ(KeyTable5Map::Insert(m.get(), reversed, 12), 2);
  EXPECT_EQ(m->values[1], 11);
  EXPECT_EQ(m->values[2], 12);
  EXPECT_EQ(KeyTable5Map::ResizeNoThrow(m.get(), 0, 100), 0);
  EXPECT_EQ(m->valueCapacity, 100);
  EXPECT_EQ(KeyTable5::Find(m->keyTable, reversed), 2);
}

}  // namespace
}  // namespace kyt::kernel
