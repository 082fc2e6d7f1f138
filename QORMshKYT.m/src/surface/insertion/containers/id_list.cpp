/*
 * Stores a doubly linked list of ints in three parallel arrays, where slot s lives at index s - 1
 * and 0 means no slot. Links are slot numbers, not pointers, so they survive a reallocation. A new
 * value gets its slot from Grow and its place from Link; Remove puts the slot on a free chain that
 * Grow empties before it takes unused room. The cursor functions read and edit the same list from
 * a current slot, in either direction. The checked forms throw when memory runs out, the plain
 * ones return 0.
 */
#include "surface/insertion/containers/id_list.hpp"

#include <climits>
#include <cstddef>
#include <new>
#include <utility>

#include "foundation/containers/allocator.hpp"
#include "foundation/diagnostics/log.hpp"

namespace kyt::surface {

using kernel::Allocator;

IdList::IdList(int n) {
  try {
    if (ResizeChecked(*this, n) < 1) throw std::bad_alloc();
  } catch (...) {
    // The destructor does not run after a throw here, so arrays already allocated are released by
    // hand.
    Release();
    throw;
  }
}

IdList::~IdList() { Release(); }

IdList::IdList(IdList&& other) noexcept { *this = std::move(other); }

IdList& IdList::operator=(IdList&& other) noexcept {
  if (this != &other) {
    Release();
    capacity = std::exchange(other.capacity, 0);
    used = std::exchange(other.used, 0);
    freeCount = std::exchange(other.freeCount, 0);
    values = std::exchange(other.values, nullptr);
    next = std::exchange(other.next, nullptr);
    prev = std::exchange(other.prev, nullptr);
    head = std::exchange(other.head, 0);
    tail = std::exchange(other.tail, 0);
    freeHead = std::exchange(other.freeHead, 0);
  }
  return *this;
}

void IdList::Release() noexcept {
  Allocator::Release(values);
  Allocator::Release(next);
  Allocator::Release(prev);
  capacity = used = freeCount = head = tail = freeHead = 0;
}

IdList* IdList::Create(int n) {
  if (n <= 0) return nullptr;
  void* block = Allocator::Malloc(sizeof(IdList));
  if (block == nullptr) return nullptr;
  // The object is built in place in allocator memory, so it must end in Free, which runs the
  // destructor and then returns the block; a plain delete would not match.
  auto* list = new (block) IdList();
  if (Resize(*list, n) != n) {
    Free(list);
    return nullptr;
  }
  return list;
}

void IdList::Free(IdList* list) {
  if (list == nullptr) return;
  list->~IdList();
  Allocator::Free(list);
}

// Returns the capacity the list ends up with: for a positive n, any other result means that the
// request was refused or an allocation failed. An n of 0 or less drops the contents too.
int IdList::Resize(IdList& list, int n) {
  if (n == list.capacity) return n;
  if (n <= 0) {
    list.Release();
    return 0;
  }
  // Slots handed out must stay addressable: the links may reach any of them.
  if (n < list.used) return list.capacity;
  // Each array is kept as soon as it is reallocated; the capacity only once all three are.
  int* const arrays[3] = {list.values, list.next, list.prev};
  int** const fields[3] = {&list.values, &list.next, &list.prev};
  for (int i = 0; i < 3; ++i) {
    int* grown = Allocator::Resize(arrays[i], static_cast<std::size_t>(n));
    if (grown == nullptr) return list.capacity;
    *fields[i] = grown;
  }
  list.capacity = n;
  return n;
}

int IdList::ResizeChecked(IdList& list, int n) {
  // Only a request that has to reallocate can throw; one below the used count, or of 0 or less,
  // gets the plain answer of Resize.
  if (n > 0 && n != list.capacity && n >= list.used) {
    if (Resize(list, n) != n) throw std::bad_alloc();
    return n;
  }
  return Resize(list, n);
}

int IdList::Grow(IdList& list, bool checked) {
  if (list.freeCount > 0) {
    // Freed slots are reused first, the latest one before the others. The next free slot must be
    // read from next before the links are cleared; clearing prev also takes off the kFreeSlot
    // mark.
    const int s = list.freeHead;
    list.freeHead = list.next[s - 1];
    --list.freeCount;
    list.values[s - 1] = list.next[s - 1] = list.prev[s - 1] = 0;
    return s;
  }
  if (list.used >= list.capacity) {
    // Capacity 0 grows to 11, then 33, then 77. Where doubling would overflow an int the capacity
    // stays as it is, which counts as having no room.
    const int grown = list.capacity > (INT_MAX - 11) / 2 ? list.capacity : 2 * list.capacity + 11;
    if (checked) {
      if (grown == list.capacity) throw std::bad_alloc();
      ResizeChecked(list, grown);
    } else {
      Resize(list, grown);
    }
    if (list.used >= list.capacity) {
      if (checked) throw std::bad_alloc();
      return 0;
    }
  }
  const int s = ++list.used;
  list.values[s - 1] = list.next[s - 1] = list.prev[s - 1] = 0;
  return s;
}

int IdList::AllocSlot(IdList& list) { return Grow(list, false); }
int IdList::AllocSlotChecked(IdList& list) { return Grow(list, true); }

// Puts the slot between `before` and `after` (either 0 at an end) and stores the value.
int IdList::Link(IdList& list, int slot, int value, int before, int after) {
  list.values[slot - 1] = value;
  list.prev[slot - 1] = before;
  list.next[slot - 1] = after;
  // At an end, head or tail takes the place of the neighbour's link; with both neighbours 0, as in
  // an empty list, the slot becomes head and tail at once.
  if (before != 0) {
    list.next[before - 1] = slot;
  } else {
    list.head = slot;
  }
  if (after != 0) {
    list.prev[after - 1] = slot;
  } else {
    list.tail = slot;
  }
  return slot;
}

int IdList::Append(IdList& list, int value) {
  const int s = AllocSlot(list);
  return s == 0 ? 0 : Link(list, s, value, list.tail, 0);
}

int IdList::Prepend(IdList& list, int value) {
  const int s = AllocSlot(list);
  return s == 0 ? 0 : Link(list, s, value, 0, list.head);
}

int IdList::AppendChecked(IdList& list, int value) {
  const int s = AllocSlotChecked(list);
  return Link(list, s, value, list.tail, 0);
}

void IdList::Remove(IdList& list, int slot) {
  if (slot < 1 || slot > list.used || list.prev[slot - 1] == kFreeSlot) return;
  const int before = list.prev[slot - 1];
  const int after = list.next[slot - 1];
  // A slot handed out but never linked has no neighbours and is not an end.
  if ((before == 0 && list.head != slot) || (after == 0 && list.tail != slot)) return;
  if (before != 0) {
    list.next[before - 1] = after;
  } else {
    list.head = after;
  }
  if (after != 0) {
    list.prev[after - 1] = before;
  } else {
    list.tail = before;
  }
  // From here next chains the free slots and prev holds the free mark, so a second Remove of the
  // slot is ignored. The used count does not drop; Grow hands this slot out before any other.
  list.next[slot - 1] = list.freeHead;
  list.prev[slot - 1] = kFreeSlot;
  list.freeHead = slot;
  ++list.freeCount;
}

void IdList::Print(const IdList& list) {
  kernel::KernelMesh::Printf("LList :");
  for (int s = list.head; s != 0; s = list.next[s - 1]) kernel::KernelMesh::Printf(" %d", list.values[s - 1]);
  kernel::KernelMesh::Printf("\n");
}

// ---- IdCursor ------------------------------------------------------------------------

namespace {

// Any direction below 1, 0 included, runs from tail to head.
bool Forward(const IdCursor& k) { return k.direction >= 1; }

int ValueOf(const IdList& list, int slot) { return slot != 0 ? list.values[slot - 1] : 0; }

// One step along the next links (toward the tail), wrapping to the head; or along the
// prev links, wrapping to the tail.
int StepToTail(const IdList& list, int slot) {
  const int s = list.next[slot - 1];
  return s != 0 ? s : list.head;
}
int StepToHead(const IdList& list, int slot) {
  const int s = list.prev[slot - 1];
  return s != 0 ? s : list.tail;
}

}  // namespace

int IdCursor::Value(const IdCursor& k) {
  if (k.list == nullptr || k.slot < 1) return 0;
  return k.list->values[k.slot - 1];
}

int IdCursor::NextIndex(const IdCursor& k) {
  if (k.list == nullptr) return 0;
  const IdList& l = *k.list;
  // Slot 0 stands outside the list and is followed by the first element in the cursor's direction.
  // Past the last element the result is 0, whereas SlotAt wraps round.
  if (Forward(k)) return k.slot != 0 ? l.next[k.slot - 1] : l.head;
  return k.slot != 0 ? l.prev[k.slot - 1] : l.tail;
}

int IdCursor::NextValue(const IdCursor& k) {
  return k.list != nullptr ? ValueOf(*k.list, NextIndex(k)) : 0;
}

int IdCursor::PrevValue(const IdCursor& k) {
  if (k.list == nullptr) return 0;
  const IdList& l = *k.list;
  int s;
  // From slot 0 the previous element is the last one in the cursor's direction, so slot 0 acts as
  // the gap between the two ends.
  if (Forward(k)) {
    s = k.slot != 0 ? l.prev[k.slot - 1] : l.tail;
  } else {
    s = k.slot != 0 ? l.next[k.slot - 1] : l.head;
  }
  return ValueOf(l, s);
}

int IdCursor::FirstValue(const IdCursor& k) {
  if (k.list == nullptr) return 0;
  return ValueOf(*k.list, Forward(k) ? k.list->head : k.list->tail);
}

int IdCursor::SlotAt(const IdCursor& k, int steps) {
  if (k.list == nullptr) return 0;
  const IdList& l = *k.list;
  // A cursor at slot 0 counts from the first element in its direction, so 0 steps give that
  // element. In a forward list 10, 20, 30 with the cursor on 10, 4 steps reach 20 and -1 reaches
  // 30.
  int s = k.slot != 0 ? k.slot : (Forward(k) ? l.head : l.tail);
  if (s == 0) return 0;
  // Toward the tail when the steps go forward along a forward cursor or back along a
  // backward one.
  const bool toTail = (steps > 0) == Forward(k);
  long count = steps < 0 ? -static_cast<long>(steps) : steps;
  for (; count > 0; --count) s = toTail ? StepToTail(l, s) : StepToHead(l, s);
  return s;
}

int IdCursor::ValueAt(const IdCursor& k, int steps) {
  const int s = SlotAt(k, steps);
  return s != 0 ? k.list->values[s - 1] : 0;
}

int IdCursor::InsertAfter(IdCursor& k, int value) {
  if (k.list == nullptr) return 0;
  IdList& l = *k.list;
  // The value goes on the tail side whatever the cursor's direction, and to the head when the
  // cursor is outside the list. The cursor itself does not move.
  if (k.slot < 1) return IdList::Prepend(l, value);
  if (k.slot == l.tail) return IdList::Append(l, value);
  // Allocating may move the arrays, so the link to the following slot is read only afterwards.
  const int s = IdList::AllocSlot(l);
  if (s == 0) return 0;
  return IdList::Link(l, s, value, k.slot, l.next[k.slot - 1]);
}

void IdCursor::RemoveCurrent(IdCursor& k) {
  if (k.list == nullptr || k.slot < 1) return;
  IdList& l = *k.list;
  // The neighbour is read first because Remove overwrites the links. Stepping back lets a walk go
  // on: in 10, 20, 30 a forward cursor on 20 moves to 10 and its next element is 30. Removing the
  // first element leaves slot 0, whose next is the new first.
  const int before = Forward(k) ? l.prev[k.slot - 1] : l.next[k.slot - 1];
  IdList::Remove(l, k.slot);
  k.slot = before;
}

void IdCursor::RemoveAt(IdCursor& k, int steps) {
  const int s = SlotAt(k, steps);
  if (s == 0) return;
  // The steps can wrap round to the cursor's own slot, which must then step back rather than stay
  // on a freed slot. Removing another slot leaves the cursor where it is.
  if (s == k.slot) {
    RemoveCurrent(k);
  } else {
    IdList::Remove(*k.list, s);
  }
}

}  // namespace kyt::surface
