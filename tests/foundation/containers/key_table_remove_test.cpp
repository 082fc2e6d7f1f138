// Removal from the one-int and three-int key tables against standard-library models: a
// long random run of inserts, lookups and removals (triples given in any rotation and
// orientation), checking after each removal that the former last entry took the freed
// slot and is still reached through its chain.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "foundation/containers/int_hash_table.hpp"
#include "foundation/containers/key_table.hpp"

namespace kyt::kernel {
namespace {

using Triple = std::array<int, 3>;

// Serves as the model's key, because this table matches triples in any order.
Triple Sorted(Triple t) {
  std::sort(t.begin(), t.end());
  return t;
}

// The triple in a random rotation, reversed half of the time.
Triple Disguised(Triple t, std::mt19937& rng) {
  // Three rotations, each reversed or not, reach all six orders of a triple.
  std::rotate(t.begin(), t.begin() + rng() % 3, t.end());
  if (rng() & 1) std::reverse(t.begin(), t.end());
  return t;
}

// Walks the chain by hand instead of calling Find, which could stop at another entry with an equal
// key and hide that e itself was lost.
template <class T>
bool OnItsChain(const T& t, int e) {
  const int* key = t.keys + static_cast<std::size_t>(e) * T::kWidth;
  const std::uint32_t b = T::kWidth == 1 ? KeyBucket1(key[0], t.bucketCount) : KeyBucketProduct(key, T::kWidth, t.bucketCount);
  for (int x = t.heads[b]; x != 0; x = t.next[x]) {
    if (x == e) return true;
  }
  return false;
}

// Every entry 1..count on exactly one chain, and no chain longer than the count.
template <class T>
void ExpectChainsHoldEveryEntryOnce(const T& t) {
  // Indexed by entry number; slot 0 stays unused.
  std::vector<int> seen(static_cast<std::size_t>(t.count) + 1, 0);
  int total = 0;
  for (int b = 0; b < t.bucketCount; ++b) {
    for (int x = t.heads[b]; x != 0; x = t.next[x]) {
      ASSERT_GE(x, 1);
      ASSERT_LE(x, t.count);
      // The total runs over all chains together, so a loop or an entry linked twice pushes it past
      // the count and ends the walk. The range checks come first because x indexes seen just
      // below.
      ASSERT_LE(++total, t.count) << "a chain loops or holds a dead entry";
      ++seen[x];
    }
  }
  for (int e = 1; e <= t.count; ++e) ASSERT_EQ(seen[e], 1) << e;
}

TEST(KeyTableRemove, RandomRunAgreesWithStandardModels) {
  std::mt19937 rng(20261228);
  // IntHashTable is usable as a KeyTable1, so the run can mix the functions of both on one object.
  IntHashTable ints(37, 0);
  KeyTable3* triples = KeyTable3::Create(53, 0);
  ASSERT_NE(triples, nullptr);
  std::set<int> intModel;
  // The placeholder at index 0 makes index and entry number agree, and size() is then the number
  // the next new entry must get.
  std::vector<int> intAt{0};      // entry -> key
  // A multiset, since Insert may store equal triples several times, whereas the ints are kept
  // unique.
  std::multiset<Triple> triModel;  // sorted triples
  std::vector<Triple> triAt{{}};  // entry -> sorted triple
  std::uniform_int_distribution<int> intKey(-150, 150);
  // Ten vertices give 10 * 11 * 12 / 6 = 220 distinct sorted triples, so repeats are frequent.
  std::uniform_int_distribution<int> vertex(0, 9);
  int removedNonLast = 0;

  for (int step = 0; step < 100000; ++step) {
    const int op = static_cast<int>(rng() % 6);
    if (op == 0) {
      const int k = intKey(rng);
      const int e = (rng() & 1) ? IntHashTable::FindOrInsert(ints, k) : KeyTable1::FindOrInsert(&ints, &k);
      // insert().second tells whether the key was new to the model, and so whether the table had
      // to add an entry.
      if (intModel.insert(k).second) {
        ASSERT_EQ(e, static_cast<int>(intAt.size()));
        intAt.push_back(k);
      } else {
        ASSERT_EQ(intAt[e], k);
      }
    } else if (op == 1) {
      const int k = intKey(rng);
      const int e = KeyTable1::Find(&ints, &k);
      ASSERT_EQ(e != 0, intModel.count(k) == 1) << k;
      if (e != 0) {
        ASSERT_EQ(intAt[e], k);
      }
    } else if (op == 2) {
      const int k = intKey(rng);
      // The entry and the count are read before Remove, which changes both.
      const int e = KeyTable1::Find(&ints, &k);
      const int last = ints.count;
      ASSERT_EQ(KeyTable1::Remove(&ints, &k), intModel.erase(k) == 1 ? 1 : 0);
      if (e != 0) {
        if (e != last) {
          ++removedNonLast;
          // The model repeats the move: with 8 entries and entry 3 removed, key 8 is now at 3 and
          // must be found there.
          intAt[e] = intAt[last];
          ASSERT_EQ(ints.keys[e], intAt[e]);
          ASSERT_EQ(KeyTable1::Find(&ints, &intAt[e]), e);
        }
        intAt.pop_back();
      }
      ASSERT_EQ(ints.count, static_cast<int>(intModel.size()));
    } else if (op == 3) {
      Triple t{vertex(rng), vertex(rng), vertex(rng)};
      // Insert adds equal keys; find-or-insert only new ones.
      const bool plain = rng() & 1;
      // Looked up before the insertion, as a plain Insert could put an equal entry in front of the
      // one already stored.
      const int found = KeyTable3::Find(triples, t.data());
      const int e = plain ? KeyTable3::Insert(triples, t.data()) : KeyTable3::FindOrInsert(triples, t.data());
      ASSERT_NE(e, 0);
      if (plain || found == 0) {
        ASSERT_EQ(e, static_cast<int>(triAt.size()));
        triModel.insert(Sorted(t));
        triAt.push_back(Sorted(t));
      } else {
        ASSERT_EQ(e, found);
      }
    } else if (op == 4) {
      const Triple t = Disguised({vertex(rng), vertex(rng), vertex(rng)}, rng);
      // Equal triples may be stored more than once, so the check compares the contents of the
      // entry found and not its number.
      const int e = KeyTable3::Find(triples, t.data());
      ASSERT_EQ(e != 0, triModel.count(Sorted(t)) > 0);
      if (e != 0) {
        ASSERT_EQ(triAt[e], Sorted(t));
      }
    } else {
      // Remove a stored triple most of the time, given in another rotation or orientation.
      Triple t{vertex(rng), vertex(rng), vertex(rng)};
      // The index runs from 1 to count, which keeps the placeholder out. The remaining draws are
      // purely random and also cover absent triples.
      if (triples->count > 0 && rng() % 4 != 0) t = triAt[1 + rng() % triples->count];
      t = Disguised(t, rng);
      const int e = KeyTable3::Find(triples, t.data());
      const int last = triples->count;
      const auto it = triModel.find(Sorted(t));
      ASSERT_EQ(KeyTable3::Remove(triples, t.data()), it != triModel.end() ? 1 : 0);
      if (it != triModel.end()) {
        // Erases one copy through the iterator; erasing by value would drop all equal triples
        // while the table loses just one entry.
        triModel.erase(it);
        ASSERT_NE(e, 0);
        if (e != last) {
          ++removedNonLast;
          triAt[e] = triAt[last];
          const int* moved = triples->keys + 3 * e;
          ASSERT_EQ(Sorted({moved[0], moved[1], moved[2]}), triAt[e]);
          ASSERT_TRUE(OnItsChain(*triples, e));
          // Any non-zero entry will do, because a duplicate of the moved triple may come first.
          // OnItsChain above has already shown that e itself is linked.
          ASSERT_NE(KeyTable3::Find(triples, moved), 0);
        }
        triAt.pop_back();
      }
      ASSERT_EQ(triples->count, static_cast<int>(triModel.size()));
    }
    if (step % 5000 == 0) {
      SCOPED_TRACE(step);
      // The cast selects the KeyTable1 form of the template, with that type's key width.
      ExpectChainsHoldEveryEntryOnce(static_cast<const KeyTable1&>(ints));
      ExpectChainsHoldEveryEntryOnce(*triples);
    }
  }
  ExpectChainsHoldEveryEntryOnce(static_cast<const KeyTable1&>(ints));
  ExpectChainsHoldEveryEntryOnce(*triples);
  for (int e = 1; e <= ints.count; ++e) ASSERT_EQ(KeyTable1::Find(&ints, &intAt[e]), e);
  // Guards the test itself: without enough removals from the middle, the moving of the last entry
  // would hardly be tried.
  EXPECT_GT(removedNonLast, 1000);
  KeyTable3::Free(triples);
}

TEST(KeyTableRemove, LastEntryAndAbsentKeysAndUnhashedTables) {
  IntHashTable t(3, 0);
  for (int k = 1; k <= 4; ++k) IntHashTable::FindOrInsert(t, k);
  int absent = 9;
  EXPECT_EQ(KeyTable1::Remove(&t, &absent), 0);
  int last = 4;
  EXPECT_EQ(KeyTable1::Remove(&t, &last), 1);
  EXPECT_EQ(t.count, 3);
  // Removing the last entry moves nothing, so the others keep their numbers.
  for (int k = 1; k <= 3; ++k) EXPECT_EQ(KeyTable1::Find(&t, &k), k);
  EXPECT_EQ(KeyTable1::Find(&t, &last), 0);
  // The head of a chain (1 and 4 shared bucket 1) with the last entry behind it.
  IntHashTable::FindOrInsert(t, 4);
  int first = 1;
  EXPECT_EQ(KeyTable1::Remove(&t, &first), 1);
  // Key 4 was the last entry and moves into slot 1. It is now alone in bucket 1 (4 mod 3), so the
  // head must name slot 1 and the link must end there.
  EXPECT_EQ(t.keys[1], 4);
  EXPECT_EQ(t.heads[1], 1);
  EXPECT_EQ(t.next[1], 0);
  ExpectChainsHoldEveryEntryOnce(static_cast<const KeyTable1&>(t));

  // Zero buckets make a plain array with no chains, so removal has just the keys to move: b goes
  // from entry 2 to entry 1.
  KeyTable3* plain = KeyTable3::Create(0, 4);
  const int a[3] = {1, 2, 3}, b[3] = {4, 5, 6}, probe[3] = {3, 2, 1};
  KeyTable3::Insert(plain, a);
  KeyTable3::Insert(plain, b);
  EXPECT_EQ(KeyTable3::Remove(plain, probe), 1);
  EXPECT_EQ(plain->count, 1);
  EXPECT_EQ(KeyTable3::Find(plain, b), 1);
  EXPECT_EQ(KeyTable3::Remove(plain, probe), 0);
  KeyTable3::Free(plain);
  EXPECT_EQ(KeyTable3::Remove(nullptr, probe), 0);
}

}  // namespace
}  // namespace kyt::kernel
