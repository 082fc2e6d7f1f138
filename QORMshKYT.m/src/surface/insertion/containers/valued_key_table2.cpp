/*
 * Maps unordered vertex pairs to ints, with the value of entry e at values[e]. SetValue needs a
 * hashed table, which the constructor ensures by refusing fewer than one bucket. Reserve handles
 * capacity before buckets, so a rehash works on entry arrays already resized.
 */
#include "surface/insertion/containers/valued_key_table2.hpp"

#include <cstddef>
#include <new>

#include "foundation/containers/allocator.hpp"
#include "foundation/errors/exceptions.hpp"

namespace kyt::surface {

using kernel::Allocator;

KeyTable2::KeyTable2(int buckets, int capacity) : kernel::KeyTable2{} {
  if (buckets < 1 || capacity < 0) throw kernel::KernelException("Invalid map size");
  try {
    Resize(this, buckets, capacity);
    if (capacity != 0) {
      values = Allocator::Alloc<int>(static_cast<std::size_t>(capacity) + 1);
      if (values == nullptr) throw std::bad_alloc();
      valueCapacity = capacity;
    }
  } catch (...) {
    Release();
    throw;
  }
}

KeyTable2::~KeyTable2() { Release(); }

void KeyTable2::Release() noexcept {
  Allocator::Release(next);
  Allocator::Release(keys);
  Allocator::Release(heads);
  Allocator::Release(values);
  static_cast<kernel::KeyTable2&>(*this) = kernel::KeyTable2{};
  valueCapacity = 0;
}

int KeyTable2::SetValue(KeyTable2& table, const int* key, int value) {
  const int before = table.count;
  const int e = FindOrInsertRecovery(&table, key);
  if (e == 0) return 0;
  try {
    kernel::StoreEntryValue(table.values, table.valueCapacity, table.capacity, e, value);
  } catch (...) {
    // The pair was absent before, so the new last entry is its only one.
    if (table.count > before) Remove(&table, key);
    throw;
  }
  return e;
}

void KeyTable2::Reserve(KeyTable2& table, int buckets, int capacity) {
  // With 40 pairs stored, a capacity of 30 throws, 40 passes, and 0 skips the resizing below.
  if (buckets < 0 || capacity < 0 || (capacity > 0 && capacity < table.count)) {
    throw kernel::KernelException("Invalid hash table size");
  }
  if (capacity != 0) {
    int* grown = Allocator::Resize(table.values, static_cast<std::size_t>(capacity) + 1);
    if (grown == nullptr) throw std::bad_alloc();
    // Replaced only after the null check, so a failed resize does not overwrite the table's
    // pointer with null.
    table.values = grown;
    table.valueCapacity = capacity;
    Resize(&table, 0, capacity);
  }
  if (buckets != 0 && buckets != table.bucketCount) {
    // An empty table has no chains to keep, so new heads are enough; otherwise each key must move
    // to its new bucket.
    if (table.count == 0) {
      Resize(&table, buckets, 0);
    } else if (Rehash(&table, buckets) != 0) {
      throw std::bad_alloc();
    }
  }
}

}  // namespace kyt::surface
