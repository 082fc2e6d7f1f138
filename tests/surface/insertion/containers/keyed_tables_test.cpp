// The recovery's own keyed tables: the any-order five-int table next to the kernel's
// oriented one, and the valued pair and 3-int tables.
#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "foundation/containers/allocator.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/errors/exceptions.hpp"
#include "surface/insertion/containers/key_table5.hpp"
#include "surface/insertion/containers/valued_key_table2.hpp"
#include "surface/insertion/containers/valued_key_table3.hpp"

namespace kyt::surface {
namespace {

using kernel::KernelException;
using kernel::ScopedAllocFailure;

struct Free5 {
  void operator()(KeyTable5* t) const { KeyTable5::Free(t); }
};
struct FreeKernel5 {
  void operator()(kernel::KeyTable5* t) const { kernel::KeyTable5::Free(t); }
};

TEST(RecoveryKeyTable5, MatchesTheTriangleInAnyOrderWhereTheKernelTableMatchesRotations) {
  std::unique_ptr<KeyTable5, Free5> anyOrder(KeyTable5::Create(11, 4));
  std::unique_ptr<kernel::KeyTable5, FreeKernel5> oriented(kernel::KeyTable5::Create(11, 4));
  ASSERT_NE(anyOrder, nullptr);
  ASSERT_NE(oriented, nullptr);
  const int rotated[] = {2, 1, 5, 3, 4};   // edge swapped, triangle rotated
  const int reflected[] = {2, 1, 4, 3, 5};  // edge swapped, triangle reversed
  ASSERT_EQ(KeyTable5::Insert(anyOrder.get(), rotated), 1);
  ASSERT_EQ(KeyTable5::Insert(anyOrder.get(), reflected), 2);
  ASSERT_EQ(kernel::KeyTable5::InsertNoThrow(oriented.get(), rotated), 1);
  ASSERT_EQ(kernel::KeyTable5::InsertNoThrow(oriented.get(), reflected), 2);
  const int probe[] = {1, 2, 3, 4, 5};
  // The newest entry heads the chain, so the any-order table finds it first.
  EXPECT_EQ(KeyTable5::Find(anyOrder.get(), probe), 2);
  EXPECT_EQ(kernel::KeyTable5::Find(oriented.get(), probe), 1);

  // Each half must match: a different edge or triangle is another key.
  std::unique_ptr<KeyTable5, Free5> one(KeyTable5::Create(11, 0));
  KeyTable5::Insert(one.get(), reflected);
  EXPECT_EQ(KeyTable5::Find(one.get(), probe), 1);
  const int otherEdge[] = {1, 3, 2, 4, 5}, otherFace[] = {1, 2, 3, 4, 6}, repeated[] = {1, 2, 3, 3, 5};
  EXPECT_EQ(KeyTable5::Find(one.get(), otherEdge), 0);
  EXPECT_EQ(KeyTable5::Find(one.get(), otherFace), 0);
  EXPECT_EQ(KeyTable5::Find(one.get(), repeated), 0);
  EXPECT_EQ(one->capacity, 21);
}

TEST(RecoveryKeyTable5, ResizeAndFailedGrowth) {
  std::unique_ptr<KeyTable5, Free5> t(KeyTable5::Create(0, 0));
  KeyTable5::Resize(t.get(), 7, 1);
  EXPECT_EQ(t->bucketCount, 7);
  EXPECT_EQ(t->capacity, 1);
  const int a[] = {1, 2, 3, 4, 5}, b[] = {6, 7, 8, 9, 10};
  KeyTable5::Insert(t.get(), a);
  for (int k = 1; k <= 2; ++k) {
    ScopedAllocFailure fail(k);
    EXPECT_THROW(KeyTable5::Insert(t.get(), b), std::bad_alloc) << k;
  }
  {
    ScopedAllocFailure fail(1);
    EXPECT_THROW(KeyTable5::Resize(t.get(), 0, 30), std::bad_alloc);
  }
  EXPECT_EQ(t->count, 1);
  EXPECT_EQ(t->capacity, 1);
  EXPECT_EQ(KeyTable5::Insert(t.get(), b), 2);
  EXPECT_EQ(KeyTable5::Find(t.get(), a), 1);
  EXPECT_THROW(KeyTable5::Resize(t.get(), 0, 1), KernelException);  // would drop an entry
  EXPECT_THROW(KeyTable5::Insert(nullptr, a), KernelException);
  EXPECT_EQ(KeyTable5::Find(nullptr, a), 0);
  // An unhashed table is searched in entry order.
  std::unique_ptr<KeyTable5, Free5> plain(KeyTable5::Create(0, 2));
  KeyTable5::Insert(plain.get(), a);
  KeyTable5::Insert(plain.get(), b);
  const int bShuffled[] = {7, 6, 10, 8, 9};
  EXPECT_EQ(KeyTable5::Find(plain.get(), bShuffled), 2);
  // Create takes back what it allocated when a later allocation fails.
  for (int k = 1; k <= 4; ++k) {
    ScopedAllocFailure fail(k);
    EXPECT_EQ(KeyTable5::Create(5, 5), nullptr) << k;
  }
}

// ---- the valued pair table -------------------------------------------------------------

TEST(ValuedKeyTable2, ConstructorSizesAndRefusesEmptyBucketArrays) {
  KeyTable2 t(13, 6);
  EXPECT_EQ(t.bucketCount, 13);
  EXPECT_EQ(t.capacity, 6);
  EXPECT_EQ(t.valueCapacity, 6);
  EXPECT_NE(t.values, nullptr);
  for (const int b : {0, -1}) {
    try {
      KeyTable2 bad(b, 3);
      ADD_FAILURE() << "no exception for " << b << " buckets";
    } catch (const KernelException& e) {
      EXPECT_NE(std::string(e.what()).find("Invalid map size"), std::string::npos);
    }
  }
  // Keys, links, heads, values.
  for (int k = 1; k <= 4; ++k) {
    ScopedAllocFailure fail(k);
    EXPECT_THROW({ KeyTable2 failing(5, 5); }, std::bad_alloc) << k;
  }
}

TEST(ValuedKeyTable2, SetValueOnUnorderedPairsAndTheKernelCallsOnTheSameTable) {
  KeyTable2 t(5, 0);
  const int p37[] = {3, 7}, p73[] = {7, 3}, p12[] = {1, 2};
  EXPECT_EQ(KeyTable2::SetValue(t, p37, 10), 1);
  EXPECT_EQ(KeyTable2::SetValue(t, p73, 11), 1);
  EXPECT_EQ(KeyTable2::SetValue(t, p12, 20), 2);
  EXPECT_EQ(t.valueCapacity, 21);
  EXPECT_EQ(t.values[1], 11);
  EXPECT_EQ(t.values[2], 20);
  // The kernel pair-table calls read and extend the same storage.
  EXPECT_EQ(KeyTable2::Find(&t, p73), 1);
  const int p45[] = {4, 5};
  EXPECT_EQ(KeyTable2::FindOrInsertRecovery(&t, p45), 3);
  EXPECT_EQ(KeyTable2::SetValue(t, p45, 30), 3);
  EXPECT_EQ(t.values[3], 30);

  KeyTable2::Rehash(&t, 0);  // no buckets any more: nothing is stored
  const int p89[] = {8, 9};
  EXPECT_EQ(KeyTable2::SetValue(t, p89, 1), 0);
  EXPECT_EQ(t.count, 3);
}

TEST(ValuedKeyTable2, ReserveGrowsValuesThenEntriesThenBuckets) {
  KeyTable2 t(3, 2);
  const int a[] = {1, 2}, b[] = {4, 9};
  KeyTable2::SetValue(t, a, 5);
  KeyTable2::SetValue(t, b, 6);
  KeyTable2::Reserve(t, 0, 50);
  EXPECT_EQ(t.capacity, 50);
  EXPECT_EQ(t.valueCapacity, 50);
  EXPECT_EQ(t.bucketCount, 3);
  EXPECT_EQ(t.values[1], 5);
  EXPECT_EQ(t.values[2], 6);
  // A new bucket count on a table that holds pairs keeps them findable.
  KeyTable2::Reserve(t, 17, 0);
  EXPECT_EQ(t.bucketCount, 17);
  EXPECT_EQ(KeyTable2::Find(&t, a), 1);
  EXPECT_EQ(KeyTable2::Find(&t, b), 2);
  EXPECT_THROW(KeyTable2::Reserve(t, 0, 1), KernelException);
  // Values first: a failure there leaves the sizes as they were.
  {
    ScopedAllocFailure fail(1);
    EXPECT_THROW(KeyTable2::Reserve(t, 0, 80), std::bad_alloc);
  }
  EXPECT_EQ(t.valueCapacity, 50);
  EXPECT_EQ(t.capacity, 50);
  {
    ScopedAllocFailure fail(2);
    EXPECT_THROW(KeyTable2::Reserve(t, 0, 80), std::bad_alloc);
  }
  EXPECT_EQ(t.valueCapacity, 80);
  EXPECT_EQ(t.capacity, 50);
  EXPECT_EQ(KeyTable2::Find(&t, b), 2);
}

TEST(ValuedKeyTable2, FailedGrowthTakesTheNewPairBack) {
  for (int k = 1; k <= 3; ++k) {
    SCOPED_TRACE(k);
    KeyTable2 t(3, 1);
    const int a[] = {1, 2}, b[] = {2, 3};
    KeyTable2::SetValue(t, a, 1);
    {
      ScopedAllocFailure fail(k);
      EXPECT_THROW(KeyTable2::SetValue(t, b, 2), std::bad_alloc);
    }
    EXPECT_EQ(t.count, 1);
    EXPECT_EQ(KeyTable2::Find(&t, b), 0);
    EXPECT_EQ(KeyTable2::SetValue(t, b, 2), 2);
    EXPECT_EQ(t.values[2], 2);
    EXPECT_EQ(t.values[1], 1);
  }
}

// ---- the valued 3-int table ------------------------------------------------------------

TEST(ValuedKeyTable3, TriplesAreFoundInAnyOrderAndKeepTheirFirstOrder) {
  EXPECT_THROW({ KeyTable3 bad(0, 4); }, KernelException);
  KeyTable3 t(7, 2);
  EXPECT_EQ(t.valueCapacity, 2);
  const int abc[] = {4, 9, 2}, cab[] = {2, 4, 9}, bac[] = {9, 4, 2}, other[] = {1, 2, 3}, third[] = {5, 6, 7};
  EXPECT_EQ(KeyTable3::SetValue(t, abc, 1), 1);
  EXPECT_EQ(KeyTable3::SetValue(t, bac, 5), 1);  // the same face, its order kept
  EXPECT_EQ(std::vector<int>(t.keys + 3, t.keys + 6), (std::vector<int>{4, 9, 2}));
  EXPECT_EQ(t.values[1], 5);
  EXPECT_EQ(KeyTable3::SetValue(t, other, 2), 2);
  // Past the capacity the keys grow by 21 and the values follow them.
  EXPECT_EQ(KeyTable3::SetValue(t, third, 3), 3);
  EXPECT_EQ(t.capacity, 23);
  EXPECT_EQ(t.valueCapacity, 23);
  EXPECT_EQ(t.values[3], 3);
  KeyTable3::Reserve(t, 31, 40);
  EXPECT_EQ(t.bucketCount, 31);
  EXPECT_EQ(t.capacity, 40);
  EXPECT_EQ(t.valueCapacity, 40);
  EXPECT_EQ(KeyTable3::Find(&t, cab), 1);
  EXPECT_EQ(KeyTable3::Find(&t, third), 3);
  EXPECT_EQ(t.values[2], 2);
  // Either size 0 leaves that part as it is.
  KeyTable3::Reserve(t, 0, 0);
  EXPECT_EQ(t.bucketCount, 31);
  EXPECT_EQ(t.capacity, 40);
  {
    ScopedAllocFailure fail(1);
    EXPECT_THROW(KeyTable3::Reserve(t, 0, 80), std::bad_alloc);
  }
  EXPECT_EQ(t.valueCapacity, 40);
}

}  // namespace
}  // namespace kyt::surface
