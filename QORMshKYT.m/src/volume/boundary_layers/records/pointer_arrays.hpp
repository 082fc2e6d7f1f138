#pragma once
// The growable pointer arrays of the layer records and context: entries 0..count - 1,
// growing to 1.1 x capacity + `growth` (at least count + 1) through the kernel allocator.
#include "foundation/containers/allocator.hpp"
#include "foundation/errors/result_codes.hpp"

namespace kyt::volume {

// Appends `item`; 0, or -5 when the array cannot grow (it is then as it was).
template <class T>
int AppendPointer(T**& array, int& count, int& capacity, T* item, int growth) {
  if (count >= capacity) {
    int grown = static_cast<int>(1.1 * capacity + growth);
    if (grown <= count) grown = count + 1;
    T** bigger = kernel::Allocator::Resize(array, static_cast<std::size_t>(grown));
    if (bigger == nullptr) return kNoMemory;
    array = bigger;
    capacity = grown;
  }
  array[count++] = item;
  return kOk;
}

}  // namespace kyt::volume
