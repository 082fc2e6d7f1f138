/*
 * Exercises IntList and DoubleList, growable arrays driven through static functions: creation,
 * growth, explicit capacity changes, bulk appending and refused allocations. Append returns the
 * new one-based position, with 0 for a null list or a failed growth, so the checks read a return
 * value first and the count and capacity fields after it. A ScopedAllocFailure lives in its own
 * block, which closes before the list is used normally again. IntList objects made by Create
 * belong to a unique_ptr that calls Free, while the DoubleList test frees its list by hand at the
 * end.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "foundation/containers/allocator.hpp"
#include "foundation/containers/int_list.hpp"

namespace kyt::kernel {
namespace {

struct IntListDeleter {
  void operator()(IntList* l) const { IntList::Free(l); }
};
using IntListPtr = std::unique_ptr<IntList, IntListDeleter>;

// A list of capacity 0 (Create refuses 0, so shrink a fresh one).
IntListPtr EmptyList() {
  IntListPtr list(IntList::Create(1));
  // With no slots left, the very first append has to take the growth path, which is what the
  // growth table below starts from.
  IntList::SetCapacity(list.get(), 0);
  return list;
}

TEST(IntList, CreateRefusesZeroAndNegativeCapacity) {
  EXPECT_EQ(IntList::Create(0), nullptr);
  EXPECT_EQ(IntList::Create(-3), nullptr);
  IntListPtr list(IntList::Create(5));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->capacity, 5);
  EXPECT_EQ(list->count, 0);
  EXPECT_FALSE(IntList::IsNotEmpty(list.get()));
  EXPECT_FALSE(IntList::IsNotEmpty(nullptr));
}

TEST(IntList, GrowsToTwiceCapacityPlusElevenAndKeepsValues) {
  struct Case {
    int appends;
    int capacity;
  };
  // New capacity is twice the old plus 11: 0 gives 11, 11 gives 33, 33 gives 77 and 77 gives 165.
  // The pairs 11/12 and 33/34 sit on both sides of a boundary, so growing one append too early or
  // too late fails.
  const Case cases[] = {{1, 11}, {11, 11}, {12, 33}, {33, 33}, {34, 77}, {78, 165}};
  for (const Case& c : cases) {
    IntListPtr list = EmptyList();
    for (int i = 1; i <= c.appends; ++i) ASSERT_EQ(IntList::Append(list.get(), 10 * i), i);
    EXPECT_EQ(list->capacity, c.capacity) << c.appends << " appends";
    EXPECT_EQ(list->count, c.appends);
    for (int i = 1; i <= c.appends; ++i) ASSERT_EQ(IntList::At(list.get(), i), 10 * i);
  }
  EXPECT_EQ(IntList::Append(nullptr, 1), 0);
  EXPECT_EQ(IntList::At(nullptr, 1), 0);
}

TEST(IntList, FailedGrowthLeavesListUnchangedAndNextAppendWorks) {
  IntListPtr list(IntList::Create(2));
  IntList::Append(list.get(), 1);
  IntList::Append(list.get(), 2);
  // Kept to show that a failed growth leaves the same array in place, not merely equal values.
  int* data = list->data;
  {
    // The argument picks which allocation inside the scope fails; 1 is the next one, here the
    // growth of the full array.
    ScopedAllocFailure fail(1);
    EXPECT_EQ(IntList::Append(list.get(), 3), 0);
  }
  EXPECT_EQ(list->count, 2);
  EXPECT_EQ(list->capacity, 2);
  EXPECT_EQ(list->data, data);
  EXPECT_EQ(IntList::Append(list.get(), 3), 3);
  // 2 * 2 + 11 = 15.
  EXPECT_EQ(list->capacity, 15);
  EXPECT_EQ(IntList::At(list.get(), 3), 3);
}

TEST(IntList, SetCapacity) {
  IntListPtr list(IntList::Create(4));
  for (int i = 1; i <= 4; ++i) IntList::Append(list.get(), i);

  {
    ScopedAllocFailure fail(1);
    EXPECT_EQ(IntList::SetCapacity(list.get(), 100), 4);  // the old capacity
  }
  EXPECT_EQ(list->capacity, 4);
  EXPECT_EQ(IntList::At(list.get(), 4), 4);

  EXPECT_EQ(IntList::SetCapacity(list.get(), 100), 100);
  EXPECT_EQ(list->count, 4);
  EXPECT_EQ(IntList::At(list.get(), 4), 4);

  // Shrinking below the count drops the tail: the next append lands inside the array.
  EXPECT_EQ(IntList::SetCapacity(list.get(), 2), 2);
  EXPECT_EQ(list->count, 2);
  EXPECT_EQ(IntList::Append(list.get(), 9), 3);
  EXPECT_EQ(IntList::At(list.get(), 3), 9);

  // A negative request is echoed in the return value while the stored capacity becomes 0, so here
  // the result must not be read as the new capacity.
  EXPECT_EQ(IntList::SetCapacity(list.get(), -4), -4);
  EXPECT_EQ(list->data, nullptr);
  EXPECT_EQ(list->capacity, 0);
  EXPECT_EQ(IntList::Append(list.get(), 5), 1);  // grows from 0 to 11
  EXPECT_EQ(list->capacity, 11);

  EXPECT_EQ(IntList::SetCapacity(nullptr, 3), 0);
}

TEST(IntList, AppendList) {
  IntListPtr target(IntList::Create(1));
  IntListPtr source(IntList::Create(3));
  IntListPtr empty(IntList::Create(3));
  // Has no array at all, unlike the empty list above, and sits on the stack so that no deleter
  // runs on it.
  IntList noData{0, 0, nullptr};
  for (int v : {4, 5, 6}) IntList::Append(source.get(), v);

  EXPECT_EQ(IntList::AppendList(nullptr, source.get()), 0);
  EXPECT_EQ(IntList::AppendList(target.get(), nullptr), 0);
  EXPECT_EQ(IntList::AppendList(target.get(), empty.get()), 0);
  EXPECT_EQ(IntList::AppendList(target.get(), &noData), 0);
  EXPECT_EQ(target->count, 0);

  IntList::Append(target.get(), 1);
  EXPECT_EQ(IntList::AppendList(target.get(), source.get()), 3);
  // 2 * 1 + 11 = 13, enough for all four values, so the copy loop grows the list a single time.
  EXPECT_EQ(target->capacity, 13);  // grown once, 1 -> 13
  // Appending a list to itself copies what it held on entry, once.
  EXPECT_EQ(IntList::AppendList(target.get(), target.get()), 4);
  const std::vector<int> expected = {1, 4, 5, 6, 1, 4, 5, 6};
  ASSERT_EQ(target->count, 8);
  for (int i = 1; i <= 8; ++i) EXPECT_EQ(IntList::At(target.get(), i), expected[i - 1]);

  // A failed growth part-way returns 0 and keeps what was appended.
  IntListPtr small(IntList::Create(1));
  {
    // The first value, 4, fits the one free slot without allocating. The second needs growth, and
    // that is the allocation that fails.
    ScopedAllocFailure fail(1);
    EXPECT_EQ(IntList::AppendList(small.get(), source.get()), 0);
  }
  EXPECT_EQ(small->count, 1);
  EXPECT_EQ(IntList::At(small.get(), 1), 4);
}

TEST(DoubleList, CreateSetCapacityAppend) {
  EXPECT_EQ(DoubleList::Create(0), nullptr);
  DoubleList* list = DoubleList::Create(2);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->capacity, 2);
  EXPECT_EQ(list->count, 0);
  // Written past the count, which stays 0. SetCapacity must therefore carry over the old slots by
  // capacity, not by count, for the two values to survive.
  list->data[0] = 1.5;
  list->data[1] = 2.5;

  EXPECT_EQ(DoubleList::SetCapacity(list, 6), 6);
  EXPECT_EQ(list->data[0], 1.5);
  EXPECT_EQ(list->data[1], 2.5);
  for (int i = 2; i < 6; ++i) EXPECT_EQ(list->data[i], 0.0) << i;

  {
    ScopedAllocFailure fail(1);
    EXPECT_EQ(DoubleList::SetCapacity(list, 50), 6);
  }
  EXPECT_EQ(list->capacity, 6);

  // The count is still 0, so these appends overwrite the slots from the start. The sixth fills the
  // list and the seventh grows it to 2 * 6 + 11 = 23, landing in data[6] as 0.5 * 7 = 3.5.
  for (int i = 1; i <= 7; ++i) ASSERT_EQ(DoubleList::Append(list, 0.5 * i), i);
  EXPECT_EQ(list->capacity, 23);
  EXPECT_EQ(list->data[6], 3.5);
  DoubleList::Clear(list);
  EXPECT_EQ(list->count, 0);
  EXPECT_EQ(DoubleList::SetCapacity(nullptr, 3), 0);
  DoubleList::Free(list);
  DoubleList::Free(nullptr);
}

TEST(DoubleList, CreateFailsCleanlyOnEitherAllocation) {
  // Create allocates twice, so k = 1 and k = 2 fail each allocation in turn.
  for (int k = 1; k <= 2; ++k) {
    ScopedAllocFailure fail(k);
    EXPECT_EQ(DoubleList::Create(4), nullptr) << k;
  }
}

}  // namespace
}  // namespace kyt::kernel
