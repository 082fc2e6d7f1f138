// Randomized cross-check of the key tables against standard containers: a long run of
// mixed operations (insert, append, find, remove, rehash, clear) with allocation failures
// injected now and then, the table compared with the model after every step.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "foundation/containers/allocator.hpp"
#include "foundation/containers/key_table.hpp"

namespace kyt::kernel {
namespace {

// std::array compares lexicographically, which lets a key serve in std::map and std::min without a
// comparator.
template <int W>
using Key = std::array<int, W>;

// The representative of a key's equality class under each member's rule.
template <int W>
Key<W> Canonical(Key<W> k) {
  if constexpr (W == 2) {
    if (k[0] > k[1]) std::swap(k[0], k[1]);
  } else if constexpr (W == 3) {
    std::sort(k.begin(), k.end());
  } else if constexpr (W == 5) {
    if (k[0] > k[1]) std::swap(k[0], k[1]);
    // The oriented triple as its lexicographically smallest rotation (unique also when
    // the triple repeats an int).
    const std::array<int, 3> r0{k[2], k[3], k[4]}, r1{k[3], k[4], k[2]}, r2{k[4], k[2], k[3]};
    // For {2, 1, 5, 3, 4} the pair becomes 1, 2 and the candidates are 5 3 4, 3 4 5 and 4 5 3, so
    // the result is {1, 2, 3, 4, 5}. Sorting the triple instead would merge it with its mirror
    // image 3, 5, 4, which is a different key.
    const std::array<int, 3> best = std::min({r0, r1, r2});
    std::copy(best.begin(), best.end(), k.begin() + 2);
  }
  return k;
}

// A random member of the key's class: the same key as the member's rule sees it.
template <int W>
Key<W> Disguise(Key<W> k, std::mt19937& rng) {
  if constexpr (W == 2) {
    if (rng() & 1) std::swap(k[0], k[1]);
  } else if constexpr (W == 3) {
    std::shuffle(k.begin(), k.end(), rng);
  } else if constexpr (W == 5) {
    if (rng() & 1) std::swap(k[0], k[1]);
    // Rotates by 0, 1 or 2 places and does not reverse, since a reversed triple is another key.
    std::rotate(k.begin() + 2, k.begin() + 2 + rng() % 3, k.end());
  }
  return k;
}

// Mirrors the table's dense numbering in both directions. The two containers must change together:
// entryOf[keyAt[e]] is e for each live entry.
template <class T>
struct Model {
  static constexpr int W = T::kWidth;
  std::map<Key<W>, int> entryOf;   // canonical key -> entry
  std::vector<Key<W>> keyAt{Key<W>{}};  // entry -> canonical key (index 0 unused)

  int Count() const { return static_cast<int>(keyAt.size()) - 1; }
  // The key must be absent. It is pushed first so that Count() already gives the new entry's
  // number: with three entries stored, it returns 4.
  void Add(const Key<W>& k) {
    keyAt.push_back(Canonical<W>(k));
    entryOf[keyAt.back()] = Count();
  }
};

// Compares entry by entry, probing with a disguised key so that equality is tested as well as
// storage. A fatal assertion leaves just this function, and the probes advance the caller's random
// generator.
template <class T>
void ExpectSameAsModel(const T* t, const Model<T>& model, std::mt19937& rng) {
  constexpr int W = T::kWidth;
  ASSERT_EQ(t->count, model.Count());
  ASSERT_LE(t->count, t->capacity);
  for (int e = 1; e <= t->count; ++e) {
    Key<W> stored;
    std::copy(t->keys + e * W, t->keys + e * W + W, stored.begin());
    ASSERT_EQ(Canonical<W>(stored), model.keyAt[e]) << "entry " << e;
    const Key<W> probe = Disguise<W>(model.keyAt[e], rng);
    ASSERT_EQ(T::Find(t, probe.data()), e) << "entry " << e;
  }
}

// Drives one table and its model through the same random steps. The remove callback updates both
// and returns false for a table type that has no removal, in which case the step becomes a lookup.
template <class T, class RemoveFn>
void RunModelCheck(unsigned seed, int range, RemoveFn remove) {
  constexpr int W = T::kWidth;
  std::mt19937 rng(seed);
  std::unique_ptr<T, void (*)(T*)> table(T::Create(7, 0), &T::Free);
  ASSERT_NE(table, nullptr);
  T* t = table.get();
  Model<T> model;
  int largest = 0;
  std::uniform_int_distribution<int> value(-range, range);
  auto randomKey = [&] {
    Key<W> k;
    for (int& x : k) x = value(rng);
    return k;
  };

  for (int step = 0; step < 4000; ++step) {
    SCOPED_TRACE(step);
    const int op = static_cast<int>(rng() % 100);
    const Key<W> k = randomKey();
    const auto found = model.entryOf.find(Canonical<W>(k));
    const int expected = found == model.entryOf.end() ? 0 : found->second;
    // A table without buckets is a plain array, and FindOrInsert refuses it with 0 even when the
    // key is stored.
    const bool hashed = t->bucketCount > 0;
    if (op < 55) {
      // Find-or-insert, one time in eight under an allocation failure.
      const bool failing = rng() % 8 == 0;
      // Read before the call, because an armed failure matters just when the table has to grow.
      const bool full = t->count == t->capacity;
      int e;
      {
        std::unique_ptr<ScopedAllocFailure> fail(failing ? new ScopedAllocFailure(1) : nullptr);
        e = T::FindOrInsert(t, k.data());
      }
      if (!hashed) {
        ASSERT_EQ(e, 0);
      } else if (expected != 0) {
        ASSERT_EQ(e, expected);
      } else if (failing && full) {
        ASSERT_EQ(e, 0);
      } else if (e != 0) {
        ASSERT_EQ(e, model.Count() + 1);
        model.Add(k);
      } else {
        ASSERT_TRUE(failing);
      }
    } else if (op < 80) {
      ASSERT_EQ(T::Find(t, k.data()), expected);
    } else if (op < 92) {
      if (!remove(t, k, model, expected)) {
        ASSERT_EQ(T::Find(t, k.data()), expected);
      }
    } else if constexpr (!requires(T* x) { T::Rehash(x, 1); }) {
      // Members without Rehash and Clear: just another lookup.
      ASSERT_EQ(T::Find(t, k.data()), expected);
    } else if (op < 99) {
      // One time in six the table loses its buckets and stays a plain array until a later rehash
      // gives it some.
      const int b = static_cast<int>(rng() % 6 == 0 ? 0 : 1 + rng() % 60);
      const bool failing = rng() % 4 == 0;
      const int before = t->bucketCount;
      int rc;
      {
        // A rehash may allocate fewer arrays than the failure number drawn, so the checks below go
        // by the returned code and not by whether a failure was armed.
        std::unique_ptr<ScopedAllocFailure> fail(failing ? new ScopedAllocFailure(1 + rng() % 3) : nullptr);
        rc = T::Rehash(t, b);
      }
      if (rc != 0) {
        ASSERT_EQ(rc, -5);
        ASSERT_EQ(t->bucketCount, before);
      } else {
        ASSERT_EQ(t->bucketCount, b);
      }
    } else if (hashed && rng() % 8 == 0) {
      T::Clear(t);
      model = Model<T>();
    }
    ASSERT_EQ(t->count, model.Count());
    largest = std::max(largest, model.Count());
    if (step % 50 == 0) ExpectSameAsModel(t, model, rng);
  }
  ExpectSameAsModel(t, model, rng);
  EXPECT_GT(largest, 100);  // the run did build a sizeable table
}

// No Remove outside KeyTable2.
template <class T>
bool NoRemove(T*, const Key<T::kWidth>&, Model<T>&, int) {
  return false;
}

// Uses EXPECT because the fatal assertions need a void function. With five entries and entry 2
// removed, the key of entry 5 moves to 2, its map record is changed to 2, and keyAt loses its last
// element. Removing the last entry itself moves nothing.
bool RemovePair(KeyTable2* t, const Key<2>& k, Model<KeyTable2>& model, int expected) {
  EXPECT_EQ(KeyTable2::Remove(t, k.data()), expected != 0 ? 1 : 0);
  if (expected != 0) {
    // The last entry moves into the freed slot.
    const int last = model.Count();
    model.entryOf.erase(model.keyAt[expected]);
    if (expected != last) {
      model.keyAt[expected] = model.keyAt[last];
      model.entryOf[model.keyAt[expected]] = expected;
    }
    model.keyAt.pop_back();
  }
  return true;
}

TEST(KeyTableModel, OneIntKeysIncludingZeroAndNegatives) {
  std::mt19937 rng(7);
  std::unique_ptr<KeyTable1, void (*)(KeyTable1*)> table(KeyTable1::Create(3, 0), &KeyTable1::Free);
  KeyTable1* t = table.get();
  std::map<int, int> entryOf;
  for (int step = 0; step < 5000; ++step) {
    SCOPED_TRACE(step);
    const int k = static_cast<int>(rng() % 201) - 100;
    const auto found = entryOf.find(k);
    const int expected = found == entryOf.end() ? 0 : found->second;
    const int op = static_cast<int>(rng() % 100);
    if (op < 40) {
      const int e = KeyTable1::FindOrInsert(t, &k);
      if (t->bucketCount == 0) {
        ASSERT_EQ(e, 0);
      } else {
        ASSERT_EQ(e, expected != 0 ? expected : static_cast<int>(entryOf.size()) + 1);
        entryOf[k] = e;
      }
    } else if (op < 55) {
      // Append does not search first, so a stored key would get a second entry that this
      // one-entry-per-key model cannot describe.
      if (expected == 0) {
        const bool failing = rng() % 5 == 0;
        int e;
        {
          std::unique_ptr<ScopedAllocFailure> fail(failing ? new ScopedAllocFailure(1 + rng() % 2) : nullptr);
          e = KeyTable1::Append(t, &k);
        }
        if (e != 0) {
          ASSERT_EQ(e, static_cast<int>(entryOf.size()) + 1);
          entryOf[k] = e;
        } else {
          // An armed failure does not have to strike, as an append with room to spare allocates
          // nothing; a result of 0 without one is an error.
          ASSERT_TRUE(failing);
        }
      }
    } else if (op < 90) {
      ASSERT_EQ(KeyTable1::Find(t, &k), expected);
    } else if (op < 99) {
      ASSERT_EQ(KeyTable1::Rehash(t, rng() % 5 == 0 ? 0 : 1 + static_cast<int>(rng() % 40)), 0);
    } else {
      KeyTable1::Clear(t);
      entryOf.clear();
    }
    ASSERT_EQ(t->count, static_cast<int>(entryOf.size()));
    for (const auto& [key, e] : entryOf) ASSERT_EQ(KeyTable1::Find(t, &key), e) << key;
  }
}

// Range 12 gives 25 ints and 25 * 26 / 2 = 325 distinct pairs: enough to pass 100 entries, few
// enough that random keys often hit stored ones.
TEST(KeyTableModel, PairsWithRemove) { RunModelCheck<KeyTable2>(11, 12, RemovePair); }
// Range 6 gives 13 ints and 13 * 14 * 15 / 6 = 455 distinct unordered triples.
TEST(KeyTableModel, UnorderedTriples) { RunModelCheck<KeyTable3>(12, 6, NoRemove<KeyTable3>); }
TEST(KeyTableModel, FiveIntKeys) { RunModelCheck<KeyTable5>(13, 3, NoRemove<KeyTable5>); }

}  // namespace
}  // namespace kyt::kernel
