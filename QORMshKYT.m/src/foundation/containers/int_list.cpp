#include "foundation/containers/int_list.hpp"

#include <climits>

#include "foundation/containers/allocator.hpp"

namespace kyt::kernel {
namespace {

// Capacity after one growth step of a full list: 2n + 11 (0, 11, 33, 77, ...);
// 0 when that would not fit in an int.
int GrownCapacity(int capacity) {
  if (capacity < 0) capacity = 0;
  if (capacity > (INT_MAX - 11) / 2) return 0;
  return 2 * capacity + 11;
}

// Appends to any list whose layout is (capacity, count, data).
template <class List, class Value>
int AppendTo(List* list, Value value) {
  if (list == nullptr) return 0;
  if (list->count >= list->capacity) {
    const int grown = GrownCapacity(list->capacity);
    if (grown == 0) return 0;
    Value* data = Allocator::Resize(list->data, static_cast<std::size_t>(grown));
    if (data == nullptr) return 0;
    list->data = data;
    list->capacity = grown;
  }
  list->data[list->count] = value;
  return ++list->count;
}

}  // namespace

IntList* IntList::Create(int n) {
  if (n < 1) return nullptr;
  IntList* list = Allocator::AllocZeroed<IntList>(1);
  if (list == nullptr) return nullptr;
  list->data = Allocator::Alloc<int>(static_cast<std::size_t>(n));
  if (list->data == nullptr) {
    Allocator::Free(list);
    return nullptr;
  }
  list->capacity = n;
  return list;
}

void IntList::Free(IntList* list) {
  if (list == nullptr) return;
  Allocator::Free(list->data);
  Allocator::Free(list);
}

int IntList::AppendGrowing(IntList* list, int value) { return AppendTo(list, value); }

int IntList::AppendList(IntList* list, const IntList* source) {
  if (list == nullptr || source == nullptr) return 0;
  if (source->count < 1) return source->count;
  if (source->data == nullptr) return 0;
  // Appending a list to itself must stop at the count it had on entry.
  const int n = source->count;
  for (int i = 0; i < n; ++i) {
    if (AppendTo(list, source->data[i]) == 0) return 0;
  }
  return n;
}

int IntList::SetCapacity(IntList* list, int n) {
  if (list == nullptr) return 0;
  if (n <= 0) {
    // A negative capacity would make the next growth step negative too.
    Allocator::Free(list->data);
    list->data = nullptr;
    list->capacity = 0;
    list->count = 0;
    return n;
  }
  int* data = Allocator::Resize(list->data, static_cast<std::size_t>(n));
  if (data == nullptr) return list->capacity;
  list->data = data;
  list->capacity = n;
  // Entries past the new end are gone; a count beyond it would make Append write there.
  if (list->count > n) list->count = n;
  return n;
}

DoubleList* DoubleList::Create(int n) {
  if (n < 1) return nullptr;
  DoubleList* list = Allocator::AllocZeroed<DoubleList>(1);
  if (list == nullptr) return nullptr;
  if (SetCapacity(list, n) != n) {
    Allocator::Free(list);
    return nullptr;
  }
  return list;
}

int DoubleList::SetCapacity(DoubleList* list, int n) {
  if (list == nullptr) return 0;
  if (n < 1) {
    Allocator::Free(list->data);
    list->data = nullptr;
    list->capacity = 0;
    list->count = 0;
    return 0;
  }
  double* data = Allocator::Resize(list->data, static_cast<std::size_t>(n));
  if (data == nullptr) return list->capacity;
  for (int i = list->capacity < 0 ? 0 : list->capacity; i < n; ++i) data[i] = 0.0;
  list->data = data;
  list->capacity = n;
  if (list->count > n) list->count = n;
  return n;
}

int DoubleList::Append(DoubleList* list, double value) { return AppendTo(list, value); }

void DoubleList::Free(DoubleList* list) {
  if (list == nullptr) return;
  Allocator::Free(list->data);
  Allocator::Free(list);
}

}  // namespace kyt::kernel
