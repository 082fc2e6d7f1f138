#pragma once
// Growable 1-based lists of the procedural kernel. Element k (1 <= k <= count) lives at
// data[k - 1]. Allocated through the kernel allocator; growth 0, 11, 33, 77, ...
#include <cassert>

namespace kyt::kernel {

struct IntList {
  int capacity;
  int count;
  int* data;

  // A new list of capacity n and count 0; null when n is 0 or an allocation fails.
  static IntList* Create(int n);
  // Releases the data, then the header. A null list is ignored.
  static void Free(IntList* list);
  // The new count (the 1-based index of the value); 0 when null or growth failed.
  // Appending within the capacity is inline: lists are filled in the innermost loops.
  static int Append(IntList* list, int value) {
    if (list != nullptr && list->count < list->capacity) {
      list->data[list->count] = value;
      return ++list->count;
    }
    return AppendGrowing(list, value);
  }
  // Append's path for a null or full list: grows, then appends.
  static int AppendGrowing(IntList* list, int value);
  // Appends every entry of `source` in order, growing like Append. Returns the source's
  // count; a source count below 1 is returned as it is (nothing appended); 0 when a list
  // or the source's data is missing or a growth fails (what was appended stays).
  static int AppendList(IntList* list, const IntList* source);
  // Reallocates to n ints and returns n; the old capacity when that fails (list
  // unchanged); n <= 0 frees the data and leaves capacity 0; 0 for a null list. The
  // count is kept, except that it never stays above the new capacity.
  static int SetCapacity(IntList* list, int n);
  static bool IsNotEmpty(const IntList* list) { return list != nullptr && list->count > 0; }
  // The i-th (1-based) entry; 0 for a null list. 1 <= i <= count is the caller's duty.
  static int At(const IntList* list, int i) {
    if (list == nullptr) return 0;
    assert(i >= 1 && i <= list->count);
    return list->data[i - 1];
  }
  static void Clear(IntList* list) {
    if (list) list->count = 0;
  }
};

struct DoubleList {
  int capacity;
  int count;
  double* data;

  // A zeroed header with count 0 and capacity n (entries 0.0); null when n < 1 or an
  // allocation fails.
  static DoubleList* Create(int n);
  // Reallocates to n doubles, clears entries old capacity .. n - 1, returns n; the old
  // capacity when that fails; 0 for a null list. n < 1 frees the data and leaves
  // capacity and count 0. The count never stays above the new capacity.
  static int SetCapacity(DoubleList* list, int n);
  // Same growth and result as IntList::Append.
  static int Append(DoubleList* list, double value);
  // Releases the data, then the header. A null list is ignored.
  static void Free(DoubleList* list);
  static void Clear(DoubleList* list) {
    if (list) list->count = 0;
  }
};

// The pointer-array resize of other subsystems is the double list's.
namespace PtrArray {
inline int Resize(DoubleList* list, int n) { return DoubleList::SetCapacity(list, n); }
}  // namespace PtrArray

}  // namespace kyt::kernel
