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
  static int Append(IntList* list, int value);
  // Appends every entry of `other`; the new count, 0 when growth failed.
  static int AppendList(IntList* list, const IntList* other);
  // Reallocates to n ints and returns n; the old capacity when that fails; n <= 0
  // frees the data and sets the capacity to n; 0 for a null list. Count unchanged.
  static int SetCapacity(IntList* list, int n);
  static bool IsNotEmpty(const IntList* list) { return list != nullptr && list->count > 0; }
  // The i-th (1-based) entry; 0 for a null list. The index is a precondition.
  static int At(const IntList* list, int i) {
    if (list == nullptr) return 0;
    assert(i >= 1 && i <= list->capacity);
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

  // Reallocates to n doubles, clears entries old capacity .. n - 1, returns n; the old
  // capacity when that fails; 0 for a null list. n must be at least 1.
  static int SetCapacity(DoubleList* list, int n);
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
