/*
 * Checks the contract shared by KeyTable1 to KeyTable5, mostly through templates run for several
 * key widths. Entries are numbered densely from 1, 0 means absent or failed, and a hashed table
 * reaches its entries through heads[bucket] and then next[entry]. Tests build tables with Make,
 * drive them through static functions and often finish with ExpectChainsConsistent, which
 * recomputes buckets and so notices bad links that lookups might miss. The later tests arm a
 * ScopedAllocFailure in an inner scope, check the state left behind, and go on using the table.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <memory>
#include <vector>

#include "foundation/containers/allocator.hpp"
#include "foundation/containers/key_table.hpp"
#include "key_table_fixture.hpp"

namespace kyt::kernel {
namespace {

// The k-th distinct key of width W; no two are equal under any member's rule.
template <int W>
std::array<int, W> NthKey(int k) {
  // Key 2 of width 3 is {17, 18, 19}. Keys start 8 apart, so for widths up to 8 their ints do not
  // overlap and no reordering can make two keys equal. Zero and negative k work too.
  std::array<int, W> key{};
  for (int i = 0; i < W; ++i) key[i] = k * 8 + i + 1;
  return key;
}

// Every bucket chain of a hashed table ends, visits only live entries, and together the
// chains hold each entry exactly once, in the bucket its key hashes to.
template <class T>
void ExpectChainsConsistent(const T& t) {
  // A table without buckets has no chains to walk, so callers must pass a hashed one.
  ASSERT_GT(t.bucketCount, 0);
  std::vector<int> seen(static_cast<std::size_t>(t.count) + 1, 0);
  for (int b = 0; b < t.bucketCount; ++b) {
    int steps = 0;
    for (int e = t.heads[b]; e != 0; e = t.next[e]) {
      // Counts steps within one chain; a loop would exceed the number of entries, so the walk
      // stops instead of running on.
      ASSERT_LE(++steps, t.count) << "chain of bucket " << b << " does not end";
      // The range is checked before e is used as an index into seen and keys.
      ASSERT_GE(e, 1);
      ASSERT_LE(e, t.count);
      ++seen[e];
      const int* key = t.keys + static_cast<std::size_t>(e) * T::kWidth;
      const std::uint32_t expected =
          T::kWidth == 1 ? KeyBucket1(key[0], t.bucketCount) : KeyBucketProduct(key, T::kWidth, t.bucketCount);
      // An entry linked under another bucket would be counted once and still be missed by a
      // lookup, which starts from the key's own bucket.
      EXPECT_EQ(expected, static_cast<std::uint32_t>(b)) << "entry " << e;
    }
  }
  for (int e = 1; e <= t.count; ++e) EXPECT_EQ(seen[e], 1) << "entry " << e;
}

TEST(KeyBucket, ProductRuleIsOrderBlindAndSkipsZeros) {
  const int b = 1009;
  // A zero counts as 1 in the product: {0, 5} gives 5 just like {1, 5}, and {0, 0, 0} gives 1.
  // Otherwise all keys with a zero would crowd into bucket 0.
  const int k05[] = {0, 5}, k50[] = {5, 0}, k15[] = {1, 5}, k000[] = {0, 0, 0}, k1[] = {1, 0, 0};
  EXPECT_EQ(KeyBucketProduct(k05, 2, b), KeyBucketProduct(k15, 2, b));
  EXPECT_EQ(KeyBucketProduct(k50, 2, b), KeyBucketProduct(k15, 2, b));
  EXPECT_EQ(KeyBucketProduct(k000, 3, b), KeyBucketProduct(k1, 3, b));
  EXPECT_EQ(KeyBucketProduct(k000, 3, b), 1u);
  const int abc[] = {12345, 678, 91011}, cab[] = {91011, 12345, 678};
  EXPECT_EQ(KeyBucketProduct(abc, 3, b), KeyBucketProduct(cab, 3, b));
  // Large products wrap in unsigned arithmetic and stay inside the table.
  const int big[] = {INT_MAX, INT_MIN, -7, 99991, -1};
  EXPECT_LT(KeyBucketProduct(big, 5, b), static_cast<std::uint32_t>(b));
}

TEST(KeyBucket, OneIntKeysUseTheUnsignedKey) {
  const int b = 71;
  EXPECT_EQ(KeyBucket1(0, b), 0u);
  EXPECT_EQ(KeyBucket1(1, b), 1u);
  // 72 mod 71 = 1, the same bucket as key 1.
  EXPECT_EQ(KeyBucket1(72, b), 1u);
  // As an unsigned 32-bit value -7 is 4294967289, which leaves remainder 2. The signed remainder
  // would be -7, no valid index.
  EXPECT_EQ(KeyBucket1(-7, b), static_cast<std::uint32_t>(-7) % 71u);
  EXPECT_LT(KeyBucket1(INT_MIN, b), 71u);
}

// Growth of the entries: 0 -> 21, 21 -> 42, 1700 -> 1800, for every member.
template <class T>
void CheckGrowth(int created, int inserts, int capacity) {
  // The bucket count is fixed at 13, as the growth of the entries is what is measured here.
  TablePtr<T> t = Make<T>(13, created);
  for (int i = 1; i <= inserts; ++i) {
    const auto key = NthKey<T::kWidth>(i);
    ASSERT_EQ(T::FindOrInsert(t.get(), key.data()), i);
  }
  EXPECT_EQ(t->capacity, capacity) << "width " << T::kWidth << ", created " << created << ", " << inserts
                                   << " inserts";
  for (int i = 1; i <= inserts; ++i) {
    const auto key = NthKey<T::kWidth>(i);
    ASSERT_EQ(T::Find(t.get(), key.data()), i);
  }
  ExpectChainsConsistent(*t);
}

TEST(KeyTable, EntriesGrowByOneSeventeenthAtLeastTwentyOne) {
  struct Case {
    int created, inserts, capacity;
  };
  // The step is the larger of 21 and one seventeenth of the capacity: 0 gives 21, 21 gives 42, and
  // 1700 gives 1700 + 100 = 1800. The {21, 21, 21} case shows that a table which is exactly full
  // has not grown yet.
  const Case cases[] = {{0, 1, 21}, {21, 21, 21}, {21, 22, 42}, {1700, 1701, 1800}};
  for (const Case& c : cases) {
    CheckGrowth<KeyTable1>(c.created, c.inserts, c.capacity);
    CheckGrowth<KeyTable2>(c.created, c.inserts, c.capacity);
    CheckGrowth<KeyTable3>(c.created, c.inserts, c.capacity);
    CheckGrowth<KeyTable4>(c.created, c.inserts, c.capacity);
    CheckGrowth<KeyTable5>(c.created, c.inserts, c.capacity);
  }
}

TEST(KeyTable, AppendAndInsertNoThrowGrowTheSameWay) {
  TablePtr<KeyTable1> t1 = Make<KeyTable1>(5, 21);
  TablePtr<KeyTable2> t2 = Make<KeyTable2>(5, 0);
  TablePtr<KeyTable3> t3 = Make<KeyTable3>(0, 21);  // unhashed: a plain array
  // Twenty-two entries are one more than 21, so t1 and t3 grow at the last step, while t2 starts
  // empty and grows at the first and at the last.
  for (int i = 1; i <= 22; ++i) {
    const int k1 = i;
    const auto k2 = NthKey<2>(i);
    const auto k3 = NthKey<3>(i);
    ASSERT_EQ(KeyTable1::Append(t1.get(), &k1), i);
    ASSERT_EQ(KeyTable2::InsertNoThrow(t2.get(), k2.data()), i);
    ASSERT_EQ(KeyTable3::Insert(t3.get(), k3.data()), i);
  }
  EXPECT_EQ(t1->capacity, 42);
  EXPECT_EQ(t2->capacity, 42);
  EXPECT_EQ(t3->capacity, 42);
  ExpectChainsConsistent(*t1);
  // t3 is left out because it has no buckets.
  ExpectChainsConsistent(*t2);
  // Appending does not look first: the same key twice makes two entries.
  const int again = 3;
  EXPECT_EQ(KeyTable1::Append(t1.get(), &again), 23);
  EXPECT_EQ(KeyTable1::Find(t1.get(), &again), 23);  // front of its chain
}

// Each member's equality rule, probed with Find and with FindOrInsert.
struct EqualityCase {
  std::vector<int> stored;
  std::vector<int> probe;
  bool equal;
};

template <class T>
void CheckEquality(const std::vector<EqualityCase>& cases) {
  for (const EqualityCase& c : cases) {
    // A fresh table per case holds just the stored key, so a result of 1 means equal and 2 means a
    // new entry.
    TablePtr<T> t = Make<T>(7, 4);
    ASSERT_EQ(static_cast<int>(c.stored.size()), T::kWidth);
    ASSERT_EQ(T::FindOrInsert(t.get(), c.stored.data()), 1);
    // Find goes first since it adds nothing; FindOrInsert stores the probe when the keys differ.
    EXPECT_EQ(T::Find(t.get(), c.probe.data()), c.equal ? 1 : 0)
        << "width " << T::kWidth << " probe " << ::testing::PrintToString(c.probe);
    EXPECT_EQ(T::FindOrInsert(t.get(), c.probe.data()), c.equal ? 1 : 2);
  }
}

TEST(KeyTable, EqualityRules) {
  CheckEquality<KeyTable1>({{{0}, {0}, true}, {{-7}, {-7}, true}, {{7}, {-7}, false}});
  CheckEquality<KeyTable2>({{{3, 7}, {7, 3}, true},
                            {{3, 7}, {3, 7}, true},
                            {{3, 7}, {3, 8}, false},
                            {{0, 5}, {5, 0}, true},
                            {{0, 5}, {1, 5}, false},  // same bucket, different key
                            {{4, 4}, {4, 2}, false}});
  CheckEquality<KeyTable3>({{{1, 2, 3}, {3, 1, 2}, true},
                            {{1, 2, 3}, {2, 1, 3}, true},
                            {{1, 2, 3}, {3, 2, 1}, true},
                            {{1, 2, 3}, {1, 2, 4}, false},
                            {{1, 1, 2}, {1, 2, 2}, false},  // same ints, not the same multiset
                            {{0, 2, 3}, {1, 2, 3}, false},
                            {{0, 0, 0}, {0, 0, 0}, true}});
  // The first int must match in place, and the other three may come in any order.
  CheckEquality<KeyTable4>({{{9, 1, 2, 3}, {9, 3, 1, 2}, true},
                            {{9, 1, 2, 3}, {9, 2, 1, 3}, true},
                            {{9, 1, 2, 3}, {1, 9, 2, 3}, false},  // first int fixed
                            {{9, 1, 2, 3}, {9, 1, 2, 9}, false}});
  // The first two ints match in either order and the last three up to rotation: b, c, a and c, a,
  // b are rotations of a, b, c, while a, c, b and c, b, a are not.
  const int x = 11, y = 22, a = 3, b = 4, c = 5;
  CheckEquality<KeyTable5>({{{x, y, a, b, c}, {x, y, a, b, c}, true},
                            {{x, y, a, b, c}, {y, x, b, c, a}, true},
                            {{x, y, a, b, c}, {y, x, c, a, b}, true},
                            {{x, y, a, b, c}, {x, y, a, c, b}, false},  // opposite orientation
                            {{x, y, a, b, c}, {y, x, c, b, a}, false},
                            {{x, y, a, b, c}, {a, y, x, b, c}, false}});  // same bucket, pair differs
}

TEST(KeyTable3, FindOrInsertCopyMatchesRotationsOnly) {
  TablePtr<KeyTable3> t = Make<KeyTable3>(7, 0);
  const int abc[] = {1, 2, 3}, bca[] = {2, 3, 1}, cab[] = {3, 1, 2}, acb[] = {1, 3, 2};
  EXPECT_EQ(KeyTable3::FindOrInsertCopy(t.get(), abc), 1);
  EXPECT_EQ(KeyTable3::FindOrInsertCopy(t.get(), bca), 1);
  EXPECT_EQ(KeyTable3::FindOrInsertCopy(t.get(), cab), 1);
  // FindOrInsert takes all six orders as one key, but this variant sees 1, 3, 2 as the opposite
  // orientation and gives it an entry of its own. The repeat then finds that entry.
  EXPECT_EQ(KeyTable3::FindOrInsertCopy(t.get(), acb), 2);
  EXPECT_EQ(KeyTable3::FindOrInsertCopy(t.get(), acb), 2);
  EXPECT_EQ(t->capacity, 21);
  ExpectChainsConsistent(*t);
}

// Keys 0, 1 and -7 (and the extremes) are found whichever way they went in, before and
// after a rehash, for several bucket counts.
TEST(KeyTable1, FindsZeroOneAndNegativeKeysFromEveryInsertion) {
  // At 71 buckets, 72 falls into bucket 1 beside key 1, so the two must be told apart by value.
  // Six keys in a table created for two also force growth on the way.
  const int keys[] = {0, 1, -7, INT_MIN, INT_MAX, 72};
  // A single bucket puts all keys on one chain.
  for (int buckets : {1, 2, 7, 71}) {
    for (bool viaAppend : {false, true}) {
      TablePtr<KeyTable1> t = Make<KeyTable1>(buckets, 2);
      for (int k : keys) {
        const int e = viaAppend ? KeyTable1::Append(t.get(), &k) : KeyTable1::FindOrInsert(t.get(), &k);
        ASSERT_GT(e, 0);
      }
      // Expects the key at index i to be entry i + 1. It calls FindOrInsert as well, which must
      // find and not add, so the table is unchanged for the next round.
      auto expectAll = [&](const char* when) {
        for (int i = 0; i < 6; ++i) {
          EXPECT_EQ(KeyTable1::Find(t.get(), &keys[i]), i + 1)
              << when << ": key " << keys[i] << ", " << buckets << " buckets, append " << viaAppend;
          EXPECT_EQ(KeyTable1::FindOrInsert(t.get(), &keys[i]), i + 1);
        }
        const int absent = -8;
        EXPECT_EQ(KeyTable1::Find(t.get(), &absent), 0);
        ExpectChainsConsistent(*t);
      };
      expectAll("before rehash");
      // The new count differs from the old one for each size tried, so a new set of heads is
      // needed.
      ASSERT_EQ(KeyTable1::Rehash(t.get(), 2 * buckets + 1), 0);
      expectAll("after rehash");
      ASSERT_EQ(KeyTable1::Rehash(t.get(), 2 * buckets + 1), 0);  // same count: rechain only
      expectAll("after second rehash");
    }
  }
}

TEST(KeyTable1, ClearEmptiesEveryBucket) {
  TablePtr<KeyTable1> t = Make<KeyTable1>(3, 0);
  // Thirty keys on 3 buckets make chains of ten entries each.
  for (int k = 0; k < 30; ++k) KeyTable1::FindOrInsert(t.get(), &k);
  KeyTable1::Clear(t.get());
  EXPECT_EQ(t->count, 0);
  for (int k = 0; k < 30; ++k) EXPECT_EQ(KeyTable1::Find(t.get(), &k), 0);
  const int k = 29;
  // Numbering starts again at 1. A head left over from before would now lead to an entry that is
  // no longer live.
  EXPECT_EQ(KeyTable1::FindOrInsert(t.get(), &k), 1);
  ExpectChainsConsistent(*t);
}

// A table holding few keys for its buckets empties only theirs: whatever the keys went
// through (removals that move the last entry, a rehash), no bucket may keep a chain.
template <class T>
void ExpectClearLeavesNoChain(int keys, int removals, bool rehash) {
  SCOPED_TRACE(testing::Message() << "width " << T::kWidth << ", " << keys << " keys, " << removals
                                  << " removed, rehash " << rehash);
  constexpr int kBuckets = 101;
  TablePtr<T> t = Make<T>(kBuckets, 4);
  std::vector<std::array<int, T::kWidth>> stored;
  for (int i = 0; i < keys; ++i) {
    // Shifts the numbering so that it straddles zero: 5 keys use k from -2 to 2, and the width-1
    // keys run from -15 to 17.
    std::array<int, T::kWidth> key = NthKey<T::kWidth>(i - keys / 2);  // negative ints too
    ASSERT_GT(T::FindOrInsert(t.get(), key.data()), 0);
    stored.push_back(key);
  }
  // Removes stored keys 0, 2, 4 and so on, which requires 2 * (removals - 1) to stay below keys.
  // Each removal may move the last entry, so entry order and insertion order drift apart before
  // the clear.
  for (int i = 0; i < removals; ++i) ASSERT_EQ(T::Remove(t.get(), stored[static_cast<std::size_t>(2 * i)].data()), 1);
  if (rehash) {
    ASSERT_EQ(T::Rehash(t.get(), kBuckets), 0);
  }
  T::Clear(t.get());
  EXPECT_EQ(t->count, 0);
  // Looks at the heads directly, because a leftover head could go unnoticed by the lookups that
  // follow.
  for (int b = 0; b < kBuckets; ++b) EXPECT_EQ(t->heads[b], 0) << "bucket " << b;
  // The list still includes the keys removed earlier, and none of them may come back.
  for (const auto& key : stored) EXPECT_EQ(T::Find(t.get(), key.data()), 0);
  EXPECT_EQ(T::FindOrInsert(t.get(), stored.back().data()), 1);
  ExpectChainsConsistent(*t);
}

TEST(KeyTable, ClearOfAFewKeysEmptiesEveryBucket) {
  struct Case {
    int keys, removals;
    bool rehash;
  };
  // 12 keys is the most a 101-bucket table clears key by key; 13 and 60 clear every bucket.
  for (const Case c : {Case{1, 0, false}, Case{5, 2, false}, Case{12, 0, false}, Case{12, 5, true}, Case{13, 3, false},
                       Case{60, 20, true}}) {
    ExpectClearLeavesNoChain<KeyTable1>(c.keys, c.removals, c.rehash);
    ExpectClearLeavesNoChain<KeyTable2>(c.keys, c.removals, c.rehash);
    ExpectClearLeavesNoChain<KeyTable3>(c.keys, c.removals, c.rehash);
  }
}

TEST(KeyTable, RehashToZeroMakesAPlainArrayAndBackMakesItHashed) {
  TablePtr<KeyTable1> t = Make<KeyTable1>(5, 0);
  // Twenty keys take entries 1 to 20, so key k has entry k + 11, as checked again after the table
  // is hashed once more.
  for (int k = -10; k < 10; ++k) KeyTable1::FindOrInsert(t.get(), &k);
  ASSERT_EQ(KeyTable1::Rehash(t.get(), 0), 0);
  EXPECT_EQ(t->bucketCount, 0);
  EXPECT_EQ(t->heads, nullptr);
  EXPECT_EQ(t->next, nullptr);
  const int extra = 100, more = 101;
  // Without buckets FindOrInsert adds nothing and returns 0; adding to a plain array takes Append.
  EXPECT_EQ(KeyTable1::FindOrInsert(t.get(), &extra), 0);
  EXPECT_EQ(KeyTable1::Append(t.get(), &extra), 21);
  EXPECT_EQ(KeyTable1::Append(t.get(), &more), 22);  // grows the unhashed array to 42
  EXPECT_EQ(t->capacity, 42);
  EXPECT_EQ(KeyTable1::Find(t.get(), &extra), 21);  // searched in order
  ASSERT_EQ(KeyTable1::Rehash(t.get(), 50), 0);
  EXPECT_EQ(t->bucketCount, 50);
  EXPECT_EQ(t->capacity, 50);  // at least the bucket count
  ExpectChainsConsistent(*t);
  for (int k = -10; k < 10; ++k) EXPECT_EQ(KeyTable1::Find(t.get(), &k), k + 11);
  // Appended while the table was a plain array, yet found through the chains now, so the rehash
  // linked those entries too.
  EXPECT_EQ(KeyTable1::FindOrInsert(t.get(), &more), 22);
  const int fresh = 7777;
  EXPECT_EQ(KeyTable1::FindOrInsert(t.get(), &fresh), 23);

  // Each chain lists its entries from the highest down.
  ASSERT_EQ(KeyTable1::Rehash(t.get(), 3), 0);
  for (int b = 0; b < 3; ++b) {
    // The loop stops at the last entry of a chain, whose link is 0 and has nothing to be compared
    // with.
    for (int e = t->heads[b]; e != 0 && t->next[e] != 0; e = t->next[e]) EXPECT_GT(e, t->next[e]);
  }

  TablePtr<KeyTable2> t2 = Make<KeyTable2>(4, 4);
  for (int i = 1; i <= 9; ++i) {
    const auto k = NthKey<2>(i);
    KeyTable2::FindOrInsert(t2.get(), k.data());
  }
  ASSERT_EQ(KeyTable2::Rehash(t2.get(), 0), 0);
  const auto k1 = NthKey<2>(1);
  // The key is stored, so this 0 means that the table has no buckets, not that the key is absent.
  EXPECT_EQ(KeyTable2::FindOrInsert(t2.get(), k1.data()), 0);
  ASSERT_EQ(KeyTable2::Rehash(t2.get(), 17), 0);
  ExpectChainsConsistent(*t2);
  for (int i = 1; i <= 9; ++i) {
    const auto k = NthKey<2>(i);
    // Pairs match in either order, and the rebuilt chains have to respect that.
    const int swapped[] = {k[1], k[0]};
    EXPECT_EQ(KeyTable2::Find(t2.get(), swapped), i);
  }
}

// Remove keeps the entries dense: the last entry moves into the freed slot.
TEST(KeyTable2, RemoveKeepsEveryOtherKeyFindable) {
  // With 3 buckets, bucket of (a, b) is a * b mod 3.
  const int buckets = 3;
  struct Case {
    const char* name;
    std::vector<std::array<int, 2>> keys;
    std::array<int, 2> removed;
    bool lastSharesBucket;  // checked below against the bucket rule
  };
  // In the first case (2, 2) gives 4 mod 3 = 1 and the last key (4, 4) gives 16 mod 3 = 1, so the
  // freed slot and the moved entry share a chain. In the second, (1, 1) gives 1 and (2, 4) gives 8
  // mod 3 = 2, so two chains must be changed.
  const std::vector<Case> cases = {
      {"middle, last in the same bucket", {{1, 1}, {2, 2}, {1, 4}, {4, 4}}, {2, 2}, true},
      {"middle, last in another bucket", {{1, 1}, {1, 2}, {1, 3}, {2, 4}}, {1, 1}, false},
      {"middle of a chain, last further down", {{1, 2}, {2, 4}, {1, 5}, {5, 4}}, {4, 2}, true},
      {"just before the last in its chain", {{1, 2}, {2, 4}, {1, 5}, {5, 4}}, {5, 1}, true},
      {"chain head", {{1, 3}, {2, 3}, {1, 1}}, {3, 1}, false},
      {"last entry", {{1, 1}, {2, 2}, {3, 3}}, {3, 3}, false},
      {"only entry", {{5, 6}}, {6, 5}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TablePtr<KeyTable2> t = Make<KeyTable2>(buckets, 0);
    for (const auto& k : c.keys) ASSERT_GT(KeyTable2::FindOrInsert(t.get(), k.data()), 0);
    const int n = static_cast<int>(c.keys.size());
    const int removedEntry = KeyTable2::Find(t.get(), c.removed.data());
    ASSERT_GT(removedEntry, 0);
    // When the last entry itself is removed nothing moves, and the flag has no meaning.
    if (removedEntry != n) {
      const bool same = KeyBucketProduct(c.removed.data(), 2, buckets) ==
                        KeyBucketProduct(c.keys.back().data(), 2, buckets);
      ASSERT_EQ(same, c.lastSharesBucket) << "fixture does not show what it is named for";
    }

    EXPECT_EQ(KeyTable2::Remove(t.get(), c.removed.data()), 1);
    EXPECT_EQ(t->count, n - 1);
    EXPECT_EQ(KeyTable2::Find(t.get(), c.removed.data()), 0);
    EXPECT_EQ(KeyTable2::Remove(t.get(), c.removed.data()), 0);
    for (const auto& k : c.keys) {
      // The removed key may be given in the opposite order from the stored one, so both orders are
      // skipped.
      if ((k[0] == c.removed[0] && k[1] == c.removed[1]) || (k[0] == c.removed[1] && k[1] == c.removed[0])) {
        continue;
      }
      const int e = KeyTable2::Find(t.get(), k.data());
      // Just the range is checked, since the former last entry has a new number.
      EXPECT_GE(e, 1) << k[0] << "," << k[1];
      EXPECT_LE(e, t->count);
    }
    if (t->count > 0) ExpectChainsConsistent(*t);
    // The freed slot at the end is reused by the next insertion.
    EXPECT_EQ(KeyTable2::FindOrInsert(t.get(), c.removed.data()), n);
    ExpectChainsConsistent(*t);
  }
}

TEST(KeyTable2, RemoveFromAnUnhashedTable) {
  TablePtr<KeyTable2> t = Make<KeyTable2>(0, 4);
  const int a[] = {1, 2}, b[] = {3, 4}, c[] = {5, 6};
  KeyTable2::InsertNoThrow(t.get(), a);
  KeyTable2::InsertNoThrow(t.get(), b);
  KeyTable2::InsertNoThrow(t.get(), c);
  const int ba[] = {2, 1};
  // {2, 1} matches a at entry 1. The last key, c, takes that slot and b stays at entry 2.
  EXPECT_EQ(KeyTable2::Remove(t.get(), ba), 1);
  EXPECT_EQ(t->count, 2);
  EXPECT_EQ(KeyTable2::Find(t.get(), c), 1);
  EXPECT_EQ(KeyTable2::Find(t.get(), b), 2);
}

// ---- allocation failures ------------------------------------------------------------

TEST(KeyTable, CreateReleasesEverythingWhenAnAllocationFails) {
  // Header, keys, next, heads: four allocations. LeakSanitizer checks the releases.
  for (int k = 1; k <= 4; ++k) {
    {
      // The inner braces end this failure before the next is armed, so both Create calls start
      // with a count of their own.
      ScopedAllocFailure fail(k);
      EXPECT_EQ(KeyTable1::Create(7, 10), nullptr) << k;
    }
    ScopedAllocFailure fail(k);
    EXPECT_EQ(KeyTable5::Create(7, 10), nullptr) << k;
  }
  EXPECT_EQ(KeyTable2::Create(-1, 3), nullptr);
  EXPECT_EQ(KeyTable2::Create(3, -1), nullptr);
}

TEST(KeyTable, FailedGrowthReturnsZeroAndLeavesTheTableAsItWas) {
  // Growth of a hashed table reallocates keys, then next: fail either one.
  for (int k = 1; k <= 2; ++k) {
    SCOPED_TRACE(k);
    // Created with exactly 21 slots and then filled, so one more key has to allocate.
    TablePtr<KeyTable2> t = Make<KeyTable2>(5, 21);
    for (int i = 1; i <= 21; ++i) KeyTable2::FindOrInsert(t.get(), NthKey<2>(i).data());
    const auto fresh = NthKey<2>(22);
    {
      ScopedAllocFailure fail(k);
      EXPECT_EQ(KeyTable2::FindOrInsert(t.get(), fresh.data()), 0);
    }
    {
      ScopedAllocFailure fail(k);
      // The same failure through the call that inserts without searching.
      EXPECT_EQ(KeyTable2::InsertNoThrow(t.get(), fresh.data()), 0);
    }
    EXPECT_EQ(t->count, 21);
    // Must hold for k = 2 as well, where the keys were already reallocated when the links failed:
    // the new capacity may be recorded just after both succeed.
    EXPECT_EQ(t->capacity, 21);
    EXPECT_EQ(t->bucketCount, 5);
    for (int i = 1; i <= 21; ++i) EXPECT_EQ(KeyTable2::Find(t.get(), NthKey<2>(i).data()), i);
    EXPECT_EQ(KeyTable2::Find(t.get(), fresh.data()), 0);
    EXPECT_EQ(KeyTable2::FindOrInsert(t.get(), fresh.data()), 22);  // the next call succeeds
    EXPECT_EQ(t->capacity, 42);
    ExpectChainsConsistent(*t);
  }
  for (int k = 1; k <= 2; ++k) {
    TablePtr<KeyTable1> t = Make<KeyTable1>(5, 1);
    // 4 and 9 both fall into bucket 4 of 5, so an entry linked before the growth had succeeded
    // would show up in the chain of the first key.
    const int first = 4, second = 9;
    KeyTable1::Append(t.get(), &first);
    {
      ScopedAllocFailure fail(k);
      EXPECT_EQ(KeyTable1::Append(t.get(), &second), 0);
    }
    EXPECT_EQ(t->count, 1);
    EXPECT_EQ(t->capacity, 1);
    EXPECT_EQ(KeyTable1::Find(t.get(), &second), 0);
    ExpectChainsConsistent(*t);
  }
}

TEST(KeyTable, FailedRehashKeepsTheOldChains) {
  // Rehash to a new count reallocates keys, next, heads in turn.
  for (int k = 1; k <= 3; ++k) {
    SCOPED_TRACE(k);
    TablePtr<KeyTable3> t = Make<KeyTable3>(5, 0);
    // Thirty keys leave the capacity below 97. As a rehash raises it to at least the bucket count,
    // the keys and links are reallocated along with the heads.
    for (int i = 1; i <= 30; ++i) KeyTable3::FindOrInsert(t.get(), NthKey<3>(i).data());
    {
      ScopedAllocFailure fail(k);
      EXPECT_EQ(KeyTable3::Rehash(t.get(), 97), -5);
    }
    EXPECT_EQ(t->bucketCount, 5);
    EXPECT_EQ(t->count, 30);
    // Chains must still fit the old 5 buckets, so relinking may not begin until the last
    // allocation has succeeded.
    ExpectChainsConsistent(*t);
    for (int i = 1; i <= 30; ++i) EXPECT_EQ(KeyTable3::Find(t.get(), NthKey<3>(i).data()), i);
    EXPECT_EQ(KeyTable3::Rehash(t.get(), 97), 0);
    ExpectChainsConsistent(*t);
  }
  // An unhashed table whose way back fails stays a usable plain array.
  for (int k = 1; k <= 2; ++k) {
    // Room for 30 entries already covers 11 buckets, so the keys stay put and the way back
    // allocates two arrays, the links and the heads. That is why k stops at 2.
    TablePtr<KeyTable1> t = Make<KeyTable1>(5, 30);
    for (int i = 1; i <= 30; ++i) KeyTable1::FindOrInsert(t.get(), &i);
    ASSERT_EQ(KeyTable1::Rehash(t.get(), 0), 0);
    {
      ScopedAllocFailure fail(k);
      EXPECT_EQ(KeyTable1::Rehash(t.get(), 11), -5);
    }
    EXPECT_EQ(t->bucketCount, 0);
    const int key = 31;
    EXPECT_EQ(KeyTable1::FindOrInsert(t.get(), &key), 0);
    // The array is full with 30 entries, so this also shows that a plain array can still grow
    // after the failed rehash.
    EXPECT_EQ(KeyTable1::Append(t.get(), &key), 31);
    EXPECT_EQ(KeyTable1::Find(t.get(), &key), 31);
  }
}

TEST(KeyTable, ResizeRefusesToDropLiveEntries) {
  TablePtr<KeyTable1> t = Make<KeyTable1>(5, 0);
  for (int i = 1; i <= 10; ++i) KeyTable1::FindOrInsert(t.get(), &i);
  // Arguments are the bucket count, then the entry count. Room for 5 would drop half of the ten
  // keys, so the call returns -1 and changes nothing.
  EXPECT_EQ(KeyTable1::ResizeNoThrow(t.get(), 0, 5), -1);
  EXPECT_EQ(KeyTable1::ResizeNoThrow(t.get(), -1, 0), -1);
  EXPECT_EQ(t->capacity, 21);
  // Shrinking to exactly the number of live entries is allowed, and a bucket count of 0 leaves the
  // buckets as they are, so all keys are still found.
  EXPECT_EQ(KeyTable1::ResizeNoThrow(t.get(), 0, 10), 0);
  EXPECT_EQ(t->capacity, 10);
  for (int i = 1; i <= 10; ++i) EXPECT_EQ(KeyTable1::Find(t.get(), &i), i);
}

}  // namespace
}  // namespace kyt::kernel
