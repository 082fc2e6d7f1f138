/*
 * Keeps one int per key in an array indexed by the key's entry number. Inserting can grow the key
 * arrays before the values, so valueCapacity may lag behind capacity until StoreValue catches up.
 * The constructor and destructor share Release, which frees both parts.
 */
#include "surface/insertion/containers/valued_key_table.hpp"

#include <cstddef>
#include <new>

#include "foundation/containers/allocator.hpp"
#include "foundation/errors/exceptions.hpp"

namespace kyt::surface {

using kernel::Allocator;

template <class Keys>
ValuedKeyTable<Keys>::ValuedKeyTable(int buckets, int capacity) : Keys{} {
  if (buckets < 1 || capacity < 0) throw kernel::KernelException("Invalid map size");
  try {
    Keys::Resize(this, buckets, capacity);
    if (capacity != 0) {
      // Entries count from 1, so 11 keys need 12 ints, with index 0 spare.
      values = Allocator::Alloc<int>(static_cast<std::size_t>(capacity) + 1);
      if (values == nullptr) throw std::bad_alloc();
      valueCapacity = capacity;
    }
  } catch (...) {
    // The destructor does not run for a constructor that throws, so the arrays are freed here.
    Release();
    throw;
  }
}

template <class Keys>
ValuedKeyTable<Keys>::~ValuedKeyTable() {
  Release();
}

template <class Keys>
void ValuedKeyTable<Keys>::Release() noexcept {
  Allocator::Release(this->next);
  Allocator::Release(this->keys);
  Allocator::Release(this->heads);
  Allocator::Release(values);
  // Without this the base would keep pointers to freed arrays.
  static_cast<Keys&>(*this) = Keys{};
  valueCapacity = 0;
}

template <class Keys>
void ValuedKeyTable<Keys>::StoreValue(ValuedKeyTable& table, int entry, int value) {
  kernel::StoreEntryValue(table.values, table.valueCapacity, table.capacity, entry, value);
}

template <class Keys>
int ValuedKeyTable<Keys>::SetValue(ValuedKeyTable& table, const int* key, int value) {
  // A count above this one later shows that the key is new; an existing key must survive a failed
  // store.
  const int before = table.count;
  const int e = Keys::FindOrInsertRecovery(&table, key);
  if (e == 0) return 0;
  try {
    StoreValue(table, e, value);
  } catch (...) {
    // The key was absent before, so the new last entry is its only one.
    if (table.count > before) Keys::Remove(&table, key);
    throw;
  }
  return e;
}

template <class Keys>
void ValuedKeyTable<Keys>::Reserve(ValuedKeyTable& table, int buckets, int capacity) {
  if (buckets < 0 || capacity < 0 || (capacity > 0 && capacity < table.count)) {
    throw kernel::KernelException("Invalid hash table size");
  }
  if (capacity != 0) {
    int* grown = Allocator::Resize(table.values, static_cast<std::size_t>(capacity) + 1);
    if (grown == nullptr) throw std::bad_alloc();
    // Recorded before the keys are resized, so a throw there leaves the pointer and valueCapacity
    // matching the new array.
    table.values = grown;
    table.valueCapacity = capacity;
    Keys::Resize(&table, 0, capacity);
  }
  if (buckets != 0 && buckets != table.bucketCount) {
    if (table.count == 0) {
      Keys::Resize(&table, buckets, 0);
    } else if (Keys::Rehash(&table, buckets) != 0) {
      throw std::bad_alloc();
    }
  }
}

template class ValuedKeyTable<kernel::KeyTable2>;
template class ValuedKeyTable<kernel::KeyTable3>;

}  // namespace kyt::surface
