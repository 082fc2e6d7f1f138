// The linked id list and its cursor: slot reuse, growth, both failure families, and the
// cursor moves and edits in both directions.
#include <gtest/gtest.h>

#include <new>
#include <vector>

#include "foundation/containers/allocator.hpp"
#include "surface/insertion/containers/id_list.hpp"

namespace kyt::surface {
namespace {

using kernel::ScopedAllocFailure;

// The values from head to tail, checking on the way that the prev links mirror the next
// links and that the ends are right.
std::vector<int> Values(const IdList& l) {
  std::vector<int> out;
  int before = 0;
  for (int s = l.head; s != 0; s = l.Next(s)) {
    EXPECT_EQ(l.Prev(s), before) << "slot " << s;
    out.push_back(l.Value(s));
    before = s;
    if (out.size() > static_cast<std::size_t>(l.capacity)) {
      ADD_FAILURE() << "the list does not end";
      break;
    }
  }
  EXPECT_EQ(l.tail, before);
  return out;
}

IdList Filled(const std::vector<int>& values) {
  IdList l(4);
  for (const int v : values) IdList::AppendChecked(l, v);
  return l;
}

TEST(IdList, AppendPrependRemoveAndSlotReuse) {
  IdList l(2);
  EXPECT_EQ(IdList::Append(l, 10), 1);
  EXPECT_EQ(IdList::Append(l, 20), 2);
  EXPECT_EQ(IdList::Prepend(l, 5), 3);  // full: grows to 2 x 2 + 11
  EXPECT_EQ(l.capacity, 15);
  EXPECT_EQ(Values(l), (std::vector<int>{5, 10, 20}));
  IdList::Remove(l, 1);
  IdList::Remove(l, 3);
  IdList::Remove(l, 3);   // already free: ignored
  IdList::Remove(l, 14);  // never handed out: ignored
  EXPECT_EQ(Values(l), (std::vector<int>{20}));
  EXPECT_EQ(l.freeCount, 2);
  // Free slots come back last-freed first, before any new slot.
  EXPECT_EQ(IdList::Append(l, 30), 3);
  EXPECT_EQ(IdList::Prepend(l, 1), 1);
  EXPECT_EQ(IdList::Append(l, 40), 4);
  EXPECT_EQ(Values(l), (std::vector<int>{1, 20, 30, 40}));
  IdList::Remove(l, 2);
  IdList::Remove(l, 4);
  IdList::Remove(l, 1);
  EXPECT_EQ(Values(l), (std::vector<int>{30}));
  IdList::Remove(l, 3);
  EXPECT_EQ(Values(l), (std::vector<int>{}));
  EXPECT_EQ(l.head, 0);
  // A slot handed out but not linked is not taken for an element.
  const int loose = IdList::AllocSlot(l);
  IdList::Append(l, 7);
  IdList::Remove(l, loose);
  EXPECT_EQ(Values(l), (std::vector<int>{7}));
}

TEST(IdList, CreateAndTheCheckedConstructorRefuseNoCapacity) {
  EXPECT_EQ(IdList::Create(0), nullptr);
  EXPECT_EQ(IdList::Create(-2), nullptr);
  EXPECT_THROW(IdList(0), std::bad_alloc);
  IdList* l = IdList::Create(3);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->capacity, 3);
  EXPECT_EQ(l->used, 0);
  IdList::Append(*l, 1);
  IdList::Free(l);
  IdList::Free(nullptr);
}

TEST(IdList, ResizeKeepsLinksAndRefusesToCutOffSlotsInUse) {
  IdList l = Filled({1, 2, 3});
  EXPECT_EQ(IdList::Resize(l, 4), 4);  // same capacity
  EXPECT_EQ(IdList::Resize(l, 2), 4);  // slot 3 is in use
  EXPECT_EQ(IdList::Resize(l, 3), 3);
  EXPECT_EQ(IdList::ResizeChecked(l, 50), 50);
  EXPECT_EQ(Values(l), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(IdList::Resize(l, 0), 0);  // frees the arrays and empties the list
  EXPECT_EQ(l.values, nullptr);
  EXPECT_EQ(Values(l), (std::vector<int>{}));
  EXPECT_EQ(IdList::Append(l, 9), 1);  // and grows again from nothing
  EXPECT_EQ(l.capacity, 11);
}

TEST(IdList, FailedGrowthLeavesTheListAsItWas) {
  // Growth reallocates values, next and prev; any of the three may fail.
  for (int k = 1; k <= 3; ++k) {
    SCOPED_TRACE(k);
    IdList l(1);
    IdList::Append(l, 1);
    {
      ScopedAllocFailure fail(k);
      EXPECT_EQ(IdList::Append(l, 2), 0);
    }
    {
      ScopedAllocFailure fail(k);
      EXPECT_EQ(IdList::Prepend(l, 2), 0);
    }
    {
      ScopedAllocFailure fail(k);
      EXPECT_EQ(IdList::Resize(l, 40), 1);
    }
    {
      ScopedAllocFailure fail(k);
      EXPECT_THROW(IdList::AppendChecked(l, 2), std::bad_alloc);
    }
    {
      ScopedAllocFailure fail(k);
      EXPECT_THROW(IdList::ResizeChecked(l, 40), std::bad_alloc);
    }
    {
      ScopedAllocFailure fail(k);
      EXPECT_THROW(IdList::AllocSlotChecked(l), std::bad_alloc);
    }
    {
      ScopedAllocFailure fail(k);
      IdCursor c{&l, 0, 1};
      EXPECT_EQ(IdCursor::InsertAfter(c, 2), 0);
    }
    EXPECT_EQ(l.capacity, 1);
    EXPECT_EQ(l.used, 1);
    EXPECT_EQ(Values(l), (std::vector<int>{1}));
    EXPECT_EQ(IdList::Append(l, 2), 2);
    EXPECT_EQ(Values(l), (std::vector<int>{1, 2}));
  }
  for (int k = 1; k <= 4; ++k) {
    {
      ScopedAllocFailure fail(k);
      EXPECT_EQ(IdList::Create(5), nullptr) << k;
    }
    if (k <= 3) {
      ScopedAllocFailure fail(k);
      EXPECT_THROW(IdList(5), std::bad_alloc) << k;
    }
  }
}

TEST(IdCursor, MovesForwardAndBackward) {
  IdList l = Filled({10, 20, 30});
  const int s10 = l.head, s20 = l.Next(s10), s30 = l.tail;
  struct Case {
    int direction, slot;
    int value, nextIndex, nextValue, prevValue, firstValue;
  };
  const Case cases[] = {
      {1, 0, 0, s10, 10, 30, 10},   {1, s20, 20, s30, 30, 10, 10}, {1, s30, 30, 0, 0, 20, 10},
      {0, 0, 0, s30, 30, 10, 30},   {0, s20, 20, s10, 10, 30, 30}, {-1, s10, 10, 0, 0, 20, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "direction " << c.direction << " slot " << c.slot);
    const IdCursor k{&l, c.slot, c.direction};
    EXPECT_EQ(IdCursor::Value(k), c.value);
    EXPECT_EQ(IdCursor::NextIndex(k), c.nextIndex);
    EXPECT_EQ(IdCursor::NextValue(k), c.nextValue);
    EXPECT_EQ(IdCursor::PrevValue(k), c.prevValue);
    EXPECT_EQ(IdCursor::FirstValue(k), c.firstValue);
  }
  EXPECT_EQ(IdCursor::Value(static_cast<const IdCursor*>(nullptr)), 0);
  const IdCursor none{nullptr, 0, 1};
  EXPECT_EQ(IdCursor::NextIndex(none), 0);
  EXPECT_EQ(IdCursor::ValueAt(none, 1), 0);
}

TEST(IdCursor, ValueAtWrapsAroundTheList) {
  IdList two = Filled({1, 2});
  const IdCursor k{&two, two.head, 1};
  EXPECT_EQ(IdCursor::ValueAt(k, 2), 1);  // back to the start
  EXPECT_EQ(IdCursor::ValueAt(k, 1), 2);
  EXPECT_EQ(IdCursor::ValueAt(k, -1), 2);

  IdList l = Filled({10, 20, 30, 40});
  const IdCursor forward{&l, l.Next(l.head), 1};  // at 20
  const IdCursor backward{&l, l.Next(l.head), 0};
  struct Case {
    int steps, forward, backward;
  };
  for (const Case c : {Case{0, 20, 20}, Case{1, 30, 10}, Case{3, 10, 30}, Case{-1, 10, 30}, Case{-2, 40, 40},
                       Case{9, 30, 10}, Case{-1001, 10, 30}}) {
    EXPECT_EQ(IdCursor::ValueAt(forward, c.steps), c.forward) << c.steps;
    EXPECT_EQ(IdCursor::ValueAt(backward, c.steps), c.backward) << c.steps;
  }
  // From slot 0 the steps start at the first element in the cursor's direction.
  EXPECT_EQ(IdCursor::ValueAt(IdCursor{&l, 0, 1}, 1), 20);
  EXPECT_EQ(IdCursor::ValueAt(IdCursor{&l, 0, 0}, 1), 30);
  IdList empty;
  EXPECT_EQ(IdCursor::ValueAt(IdCursor{&empty, 0, 1}, 3), 0);
}

TEST(IdCursor, InsertAfterFollowsTheNextLinksInBothDirections) {
  IdList l = Filled({10, 20});
  IdCursor start{&l, 0, 0};
  IdCursor::InsertAfter(start, 5);  // slot 0: before the head
  IdCursor atTail{&l, l.tail, 1};
  IdCursor::InsertAfter(atTail, 25);  // the tail: behind it
  IdCursor backward{&l, l.Next(l.head), 0};  // at 10, backward
  const int s = IdCursor::InsertAfter(backward, 15);  // still toward the tail
  EXPECT_EQ(Values(l), (std::vector<int>{5, 10, 15, 20, 25}));
  EXPECT_EQ(l.Value(s), 15);
  EXPECT_EQ(IdCursor::Value(backward), 10);  // the cursor stays
}

TEST(IdCursor, RemoveCurrentStepsBackSoThatNextIndexGivesTheFollower) {
  IdList l = Filled({10, 20, 30});
  IdCursor k{&l, l.head, 1};
  IdCursor::RemoveCurrent(k);
  EXPECT_EQ(k.slot, 0);
  EXPECT_EQ(IdCursor::NextValue(k), 20);
  EXPECT_EQ(IdCursor::NextIndex(k), l.head);

  IdList b = Filled({10, 20, 30});
  IdCursor back{&b, b.Next(b.head), 0};  // at 20, backward: 10 follows
  IdCursor::RemoveCurrent(back);
  EXPECT_EQ(IdCursor::Value(back), 30);
  EXPECT_EQ(IdCursor::NextValue(back), 10);
  EXPECT_EQ(Values(b), (std::vector<int>{10, 30}));
  IdCursor none{&b, 0, 1};
  IdCursor::RemoveCurrent(none);  // nothing at slot 0
  EXPECT_EQ(Values(b), (std::vector<int>{10, 30}));
}

TEST(IdCursor, RemoveAtTakesTheElementReachedAsValueAtDoes) {
  IdList l = Filled({10, 20, 30, 40});
  IdCursor k{&l, l.Next(l.head), 1};  // at 20
  IdCursor::RemoveAt(k, 1);
  EXPECT_EQ(Values(l), (std::vector<int>{10, 20, 40}));
  EXPECT_EQ(IdCursor::Value(k), 20);
  IdCursor::RemoveAt(k, 2);  // wraps to 10
  EXPECT_EQ(Values(l), (std::vector<int>{20, 40}));
  IdCursor::RemoveAt(k, 2);  // back to itself: removed as the current element
  EXPECT_EQ(Values(l), (std::vector<int>{40}));
  EXPECT_EQ(k.slot, 0);
  EXPECT_EQ(IdCursor::NextValue(k), 40);
}

TEST(IdList, PrintWritesTheIdsFromTheHead) {
  IdList l = Filled({4, 7, 9});
  IdList::Remove(l, 2);
  IdCursor k{&l, 0, 1};
  IdCursor::InsertAfter(k, 3);  // before the head, in the freed slot
  testing::internal::CaptureStdout();
  IdList::Print(l);
  IdList::Print(IdList());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "LList : 3 4 9\nLList :\n");
}

}  // namespace
}  // namespace kyt::surface
