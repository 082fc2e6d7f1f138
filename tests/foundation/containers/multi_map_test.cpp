/*
 * Checks the keyed multimaps whose item chains hang off key entries: the one-int map, the
 * three-int face map, and the mesh call that releases a pair of maps. Entries and items are
 * numbered from 1, so index 0 ends a chain and a zero result from a key search means not found.
 * The tests add through AddItem, then read the raw arrays back by walking rows and itemNext.
 * Failure cases make one chosen allocation fail, compare the contents with those before, and
 * repeat the call on the same map.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "foundation/containers/allocator.hpp"
#include "foundation/containers/multi_map.hpp"
#include "foundation/process/mesh_release.hpp"
#include "foundation/kernel/single_kernel.hpp"

namespace kyt::kernel {
namespace {

// The deleter is a plain function pointer, so each map is given back through the Free passed in,
// also when an ASSERT leaves the test early.
template <class Map>
using MapPtr = std::unique_ptr<Map, void (*)(Map*)>;

// The result holds null when Create refuses or fails; unique_ptr then never calls the deleter.
MapPtr<LegacyMultiMap> MakeMap(int buckets, int entries, int width, int perEntry) {
  return MapPtr<LegacyMultiMap>(LegacyMultiMap::Create(buckets, entries, width, perEntry), &LegacyMultiMap::Free);
}

// The items stored under key entry e, chain by chain.
std::multiset<int> ItemsOf(const LegacyMultiMap& m, int e) {
  // A multiset keeps a repeat visible: an item stored twice under one key would no longer equal
  // the expected contents.
  std::multiset<int> items;
  for (int s = 0; s < m.width; ++s) {
    // The entry e must be at least 1, because 0 would index before the array. With width 3, entry
    // 2 has its chain heads at rows[3] to rows[5].
    for (int i = m.rows[(e - 1) * m.width + s]; i != 0; i = m.itemNext[i]) {
      items.insert(m.items[i]);
      // The conversion to unsigned gives negative items a valid chain: with width 3, -2 becomes
      // 4294967294, whose remainder is 2, while the signed remainder would be -2.
      EXPECT_EQ(static_cast<int>(static_cast<unsigned>(m.items[i]) % static_cast<unsigned>(m.width)), s)
          << "item " << m.items[i] << " on the wrong chain";
    }
  }
  return items;
}

TEST(LegacyMultiMap, CreateSizesAndRefusals) {
  // No buckets or no chains per row is refused with null.
  EXPECT_EQ(LegacyMultiMap::Create(0, 4, 2, 3), nullptr);
  EXPECT_EQ(LegacyMultiMap::Create(5, 4, 0, 3), nullptr);
  auto m = MakeMap(5, 4, 2, 3);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->width, 2);
  EXPECT_EQ(m->rowCapacity, 4);
  // The pool is sized as 4 entries times 3 items each.
  EXPECT_EQ(m->itemCapacity, 12);
  EXPECT_EQ(m->itemCount, 0);
  EXPECT_EQ(m->items[0], 0);
  EXPECT_EQ(m->itemNext[0], 0);
  // 4 rows of 2 chains make 8 heads, and each must start at 0 to read as an empty chain.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(m->rows[i], 0);
  EXPECT_EQ(m->keys->bucketCount, 5);
  EXPECT_EQ(m->keys->capacity, 4);

  auto noPool = MakeMap(5, 4, 1, 0);
  EXPECT_EQ(noPool->items, nullptr);
  EXPECT_EQ(noPool->itemCapacity, 0);
}

TEST(LegacyMultiMap, AddsEachItemOncePerKey) {
  auto m = MakeMap(3, 0, 3, 0);  // no rows and no pool yet: both grow on demand
  struct Add {
    int key, item;
  };
  // Three of the nine adds are repeats. With width 3, items 1 and 4 share chain 1 under key 7, so
  // finding a repeat means comparing values along the chain. Key 0 and item 0 are ordinary values
  // here.
  const std::vector<Add> adds = {{7, 1}, {7, 1}, {7, 4}, {7, -2}, {0, 1}, {-5, 1}, {7, 4}, {0, 1}, {7, 0}};
  for (const Add& a : adds) ASSERT_EQ(LegacyMultiMap::AddItem(m.get(), a.key, a.item), 0);
  EXPECT_EQ(m->keys->count, 3);
  EXPECT_EQ(m->itemCount, 6);  // {1, 4, -2, 0} under 7, {1} under 0, {1} under -5
  EXPECT_EQ(m->itemCapacity, 11);  // first growth of an empty pool
  EXPECT_GE(m->rowCapacity, 3);
  const int k7 = 7, k0 = 0, k5 = -5;
  EXPECT_EQ(ItemsOf(*m, KeyTable1::Find(m->keys, &k7)), (std::multiset<int>{1, 4, -2, 0}));
  EXPECT_EQ(ItemsOf(*m, KeyTable1::Find(m->keys, &k0)), (std::multiset<int>{1}));
  EXPECT_EQ(ItemsOf(*m, KeyTable1::Find(m->keys, &k5)), (std::multiset<int>{1}));
}

TEST(LegacyMultiMap, PoolAndRowsGrowAndKeepTheirContents) {
  auto m = MakeMap(7, 2, 2, 5);  // pool of 10
  for (int key = 1; key <= 30; ++key) {
    for (int item = 1; item <= 3; ++item) ASSERT_EQ(LegacyMultiMap::AddItem(m.get(), key, key * 10 + item), 0);
  }
  // 30 keys times 3 items fit in the last pool size. The fixed step of 11 holds up to 65, where a
  // fifth, 13, becomes larger.
  EXPECT_EQ(m->itemCount, 90);
  // 10 -> 21 -> 32 -> 43 -> 54 -> 65 -> 78 -> 93: steps of max(n / 5, 11).
  EXPECT_EQ(m->itemCapacity, 93);
  // Rows are addressed by key entry, so fewer rows than keys would put a chain head outside the
  // array.
  EXPECT_GE(m->rowCapacity, m->keys->count);
  for (int key = 1; key <= 30; ++key) {
    const int e = KeyTable1::Find(m->keys, &key);
    ASSERT_GT(e, 0);
    EXPECT_EQ(ItemsOf(*m, e), (std::multiset<int>{key * 10 + 1, key * 10 + 2, key * 10 + 3})) << key;
  }
}

TEST(LegacyMultiMap, FailedGrowthLeavesTheMapAsItWas) {
  // A new key needing key-table growth (keys, links), rows (keys, links, rows) and an
  // item needing the pool (items, links): seven allocations, each may fail.
  for (int k = 1; k <= 7; ++k) {
    SCOPED_TRACE(k);
    // One row and a pool of one item: the first add fills both, so the second has to grow each
    // part.
    auto m = MakeMap(3, 1, 2, 1);
    ASSERT_EQ(LegacyMultiMap::AddItem(m.get(), 5, 50), 0);
    int rc;
    {
      // The failure applies only inside this block, so the lookups and the repeated add below run
      // with normal allocation.
      ScopedAllocFailure fail(k);
      rc = LegacyMultiMap::AddItem(m.get(), 6, 60);
    }
    const int k6 = 6, k5 = 5;
    EXPECT_EQ(rc, -5);
    // Even when a late allocation fails, such as one for the pool, the new key must not remain as
    // an entry without its item.
    EXPECT_EQ(m->keys->count, 1);
    EXPECT_EQ(KeyTable1::Find(m->keys, &k6), 0);
    EXPECT_EQ(m->itemCount, 1);
    EXPECT_EQ(ItemsOf(*m, KeyTable1::Find(m->keys, &k5)), (std::multiset<int>{50}));
    ASSERT_EQ(LegacyMultiMap::AddItem(m.get(), 6, 60), 0);  // the next call succeeds
    EXPECT_EQ(m->keys->count, 2);
    EXPECT_EQ(m->itemCount, 2);
    EXPECT_EQ(ItemsOf(*m, KeyTable1::Find(m->keys, &k6)), (std::multiset<int>{60}));
  }
  // Header, key table (header, keys, links, heads), rows, items, links.
  for (int k = 1; k <= 8; ++k) {
    // Declared inside the loop, so each pass starts a new count of allocations.
    ScopedAllocFailure fail(k);
    EXPECT_EQ(LegacyMultiMap::Create(3, 4, 2, 2), nullptr) << k;
  }
}

TEST(LegacyMultiMap, ResizeRegrowsEachPartAndClearsNewRows) {
  auto m = MakeMap(3, 1, 2, 1);
  LegacyMultiMap::AddItem(m.get(), 9, 1);
  EXPECT_EQ(LegacyMultiMap::Resize(m.get(), 0, 5, 40), 0);
  EXPECT_EQ(m->rowCapacity, 5);
  EXPECT_EQ(m->keys->capacity, 5);
  EXPECT_EQ(m->itemCapacity, 40);
  // Heads 0 and 1 belong to key 9. The new rows 2 to 5 use heads 2 to 9, and a leftover value
  // there would be followed as a chain.
  for (int i = 2; i < 10; ++i) EXPECT_EQ(m->rows[i], 0);
  EXPECT_EQ(LegacyMultiMap::Resize(m.get(), 0, 0, 0), 0);
  EXPECT_EQ(LegacyMultiMap::Resize(nullptr, 0, 1, 1), -1);
  {
    // Only the pool is asked to grow, so the first allocation is one of its own, and the old
    // capacity must survive the failure.
    ScopedAllocFailure fail(1);
    EXPECT_EQ(LegacyMultiMap::Resize(m.get(), 0, 0, 80), -5);
  }
  EXPECT_EQ(m->itemCapacity, 40);
}

TEST(LegacyMultiMap3, MatchesFacesInAnyVertexOrder) {
  MapPtr<LegacyMultiMap3> m(LegacyMultiMap3::Create(11, 2, 2, 2), &LegacyMultiMap3::Free);
  ASSERT_NE(m, nullptr);
  const int face[] = {4, 8, 2}, rotated[] = {2, 4, 8}, other[] = {4, 8, 3};
  // With width 2 the chain is the product modulo 2: (1, 2) and (2, 1) both give 0, while (9, 1)
  // gives 1. Equal products do not make equal items.
  const int t1f2[] = {1, 2}, t9f1[] = {9, 1}, t2f1[] = {2, 1};
  EXPECT_EQ(LegacyMultiMap3::AddItem(m.get(), face, t1f2), 0);
  EXPECT_EQ(LegacyMultiMap3::AddItem(m.get(), rotated, t9f1), 0);
  EXPECT_EQ(LegacyMultiMap3::AddItem(m.get(), rotated, t1f2), 0);  // already there
  EXPECT_EQ(LegacyMultiMap3::AddItem(m.get(), face, t2f1), 0);     // same chain as (1, 2), other item
  EXPECT_EQ(LegacyMultiMap3::AddItem(m.get(), other, t1f2), 0);
  // The first two faces share one key, which holds three items; the third face holds one.
  EXPECT_EQ(m->keys->count, 2);
  EXPECT_EQ(m->itemCount, 4);

  std::set<std::pair<int, int>> items;
  const int e = KeyTable3::Find(m->keys, face);
  for (int s = 0; s < m->width; ++s) {
    for (int i = m->rows[(e - 1) * m->width + s]; i != 0; i = m->itemNext[i]) {
      // Items are stored as pairs, so item i takes slots 2i and 2i + 1.
      const int tetra = m->items[2 * i], local = m->items[2 * i + 1];
      EXPECT_EQ(static_cast<int>((static_cast<unsigned>(tetra) * static_cast<unsigned>(local)) % 2u), s);
      items.insert({tetra, local});
    }
  }
  EXPECT_EQ(items, (std::set<std::pair<int, int>>{{1, 2}, {9, 1}, {2, 1}}));
  // The generic release accepts either variant.
  LegacyMultiMap::Free(m.release());
}

TEST(MeshMultiMaps, FreeMultiMapsReleasesBothAndClearsThePointers) {
  auto kernel = std::make_unique<Kernel>();
  kernel->mesh.tessellationMaps[0] = LegacyMultiMap::Create(3, 3, 1, 1);
  kernel->mesh.tessellationMaps[1] = nullptr;
  // The pointers must be cleared as well as released, or the second call below would free the
  // first map again.
  KernelMesh::FreeMultiMaps(*kernel);
  EXPECT_EQ(kernel->mesh.tessellationMaps[0], nullptr);
  EXPECT_EQ(kernel->mesh.tessellationMaps[1], nullptr);
  KernelMesh::FreeMultiMaps(*kernel);  // nothing left to release
}

}  // namespace
}  // namespace kyt::kernel
