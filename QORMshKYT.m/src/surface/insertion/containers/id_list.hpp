#pragma once
// A doubly linked list of int values over three parallel arrays, with a chain of free
// slots, and a cursor over it. Slots are 1-based (slot s at index s - 1 of each array);
// slot 0 means none. Removed slots go on the free chain and are handed out again before
// new ones; an element keeps its slot while it is in the list, so callers may hold slots.
//
// Two families: the C-style calls (Create, Resize, AllocSlot, Append, Prepend) report a
// failed allocation by 0 or null and leave the list as it was; the checked calls (the
// constructor, ResizeChecked, AllocSlotChecked, AppendChecked) throw std::bad_alloc.
// A full list grows to 2 x capacity + 11 slots.
namespace kyt::surface {

struct IdCursor;

class IdList {
 public:
  int capacity = 0;   // slots in each array
  int used = 0;       // slots 1..used have been handed out at least once
  int freeCount = 0;  // slots on the free chain
  int* values = nullptr;
  int* next = nullptr;  // toward the tail, 0 at the tail; on the free chain, the next free slot
  int* prev = nullptr;  // toward the head, 0 at the head; kFreeSlot on the free chain
  int head = 0;
  int tail = 0;
  int freeHead = 0;

  static constexpr int kFreeSlot = -1;

  // An empty list without arrays.
  IdList() noexcept = default;
  // An empty list of n slots; std::bad_alloc when the arrays cannot be had or n is not
  // positive.
  explicit IdList(int n);
  ~IdList();
  IdList(IdList&& other) noexcept;
  IdList& operator=(IdList&& other) noexcept;
  IdList(const IdList&) = delete;
  IdList& operator=(const IdList&) = delete;

  // A new list of n slots on the heap; null when n is not positive or an allocation
  // fails. Release it with Free.
  static IdList* Create(int n);
  static void Free(IdList* list);

  // Reallocates the three arrays to n slots and returns the capacity: n, or the old
  // capacity when a reallocation fails or n would cut off slots in use. n <= 0 frees the
  // arrays and empties the list. Links are never touched.
  static int Resize(IdList& list, int n);
  // Resize that throws std::bad_alloc when a reallocation fails.
  static int ResizeChecked(IdList& list, int n);

  // A cleared slot (value and links 0), not yet linked: a free one when there is one,
  // else a new one (growing the list when full). 0 when growth fails.
  static int AllocSlot(IdList& list);
  static int AllocSlotChecked(IdList& list);

  // Links a new slot holding the value behind the tail (Append) or before the head
  // (Prepend); the slot, 0 when growth fails.
  static int Append(IdList& list, int value);
  static int Prepend(IdList& list, int value);
  static int AppendChecked(IdList& list, int value);

  // Unlinks the slot and puts it on the free chain; a slot that is not in the list is
  // ignored.
  static void Remove(IdList& list, int slot);
  // Removes every element, each slot onto the free chain.
  static void Clear(IdList& list) {
    while (list.head != 0) Remove(list, list.head);
  }

  // Writes "LList :", then " " and the id of each element from the head, then "\n", on
  // standard output (the console trace of the debug modes).
  static void Print(const IdList& list);

  int Value(int slot) const { return values[slot - 1]; }
  int Next(int slot) const { return next[slot - 1]; }
  int Prev(int slot) const { return prev[slot - 1]; }

 private:
  friend struct IdCursor;
  static int Grow(IdList& list, bool checked);
  static int Link(IdList& list, int slot, int value, int before, int after);
  void Release() noexcept;
};

// A position in an IdList: slot 0 stands before the first element. Direction 1 or more
// walks forward along the next links from the head; below 1, backward along the prev
// links from the tail.
struct IdCursor {
  IdList* list = nullptr;
  int slot = 0;
  int direction = 1;

  // The value at the cursor's slot; 0 for a null cursor or list, or at slot 0.
  static int Value(const IdCursor& k);
  static int Value(const IdCursor* k) { return k != nullptr ? Value(*k) : 0; }
  // The slot after the cursor in its direction (the first slot from slot 0); 0 at the end.
  static int NextIndex(const IdCursor& k);
  // The value at NextIndex; at the neighbour on the other side (PrevValue); at the first
  // element in the cursor's direction (FirstValue). 0 when there is none.
  static int NextValue(const IdCursor& k);
  static int PrevValue(const IdCursor& k);
  static int FirstValue(const IdCursor& k);
  // The value k steps from the cursor in its direction (k > 0) or -k steps against it
  // (k < 0), wrapping from one end to the other; slot 0 starts at the first element.
  // 0 for an empty list.
  static int ValueAt(const IdCursor& k, int steps);

  // A new slot holding the value right after the cursor's slot along the next links,
  // whatever the direction; before the head from slot 0. The cursor stays. 0 when growth
  // fails.
  static int InsertAfter(IdCursor& k, int value);
  // Removes the element at the cursor and moves the cursor to the neighbour before it
  // in its direction (0 when none), so that NextIndex then gives the element that
  // followed the removed one.
  static void RemoveCurrent(IdCursor& k);
  // Removes the element `steps` steps away, as ValueAt reaches it (through
  // RemoveCurrent when that is the cursor's own slot).
  static void RemoveAt(IdCursor& k, int steps);

 private:
  static int SlotAt(const IdCursor& k, int steps);
};

}  // namespace kyt::surface
