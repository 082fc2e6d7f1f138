/*
 * Gives the one-int key table a single owner and turns its failure codes into exceptions. Moves
 * copy the raw fields and then reset the source, so two objects never free the same arrays. A
 * table needs buckets from Resize before FindOrInsert can store a key.
 */
#include "foundation/containers/int_hash_table.hpp"

#include <cassert>
#include <new>
#include <utility>

#include "foundation/containers/allocator.hpp"
#include "foundation/errors/exceptions.hpp"

namespace kyt::kernel {

IntHashTable::IntHashTable(int buckets, int capacity) : KeyTable1{} {
  try {
    Resize(*this, buckets, capacity);
  } catch (...) {
    // The destructor does not run when a constructor throws, so arrays obtained before the failure
    // are freed here.
    Release();
    throw;
  }
}

IntHashTable::~IntHashTable() { Release(); }

IntHashTable::IntHashTable(IntHashTable&& other) noexcept : KeyTable1(static_cast<const KeyTable1&>(other)) {
  static_cast<KeyTable1&>(other) = KeyTable1{};
}

IntHashTable& IntHashTable::operator=(IntHashTable&& other) noexcept {
  // On self-assignment, Release would wipe the very fields about to be copied.
  if (this != &other) {
    Release();
    static_cast<KeyTable1&>(*this) = static_cast<const KeyTable1&>(other);
    static_cast<KeyTable1&>(other) = KeyTable1{};
  }
  return *this;
}

void IntHashTable::Release() noexcept {
  Allocator::Release(next);
  Allocator::Release(keys);
  Allocator::Release(heads);
  static_cast<KeyTable1&>(*this) = KeyTable1{};
}

void IntHashTable::Resize(KeyTable1& table, int buckets, int capacity) {
  // Chains are not rebuilt, so a new bucket count would strand the stored keys.
  assert(buckets == 0 || buckets == table.bucketCount || table.count == 0);
  // Zero means leave that size alone, so with 5 keys stored a capacity of 0 passes while 4 throws.
  if (buckets < 0 || capacity < 0 || (capacity > 0 && capacity < table.count)) {
    throw KernelException("Invalid hash table size");
  }
  if (KeyTable1::ResizeNoThrow(&table, buckets, capacity) != 0) throw std::bad_alloc();
}

void IntHashTable::Resize(KeyTable1* table, int buckets, int capacity) {
  if (table == nullptr) throw KernelException("Invalid hash table size");
  Resize(*table, buckets, capacity);
}

int IntHashTable::FindOrInsert(KeyTable1& table, int key) {
  // Testing for heads first separates an unhashed table, which returns 0, from failed growth,
  // which throws.
  if (table.bucketCount <= 0 || table.heads == nullptr) return 0;
  const int e = KeyTable1::FindOrInsert(&table, &key);
  // With heads present, 0 means the full table could not grow.
  if (e == 0) throw std::bad_alloc();
  return e;
}

}  // namespace kyt::kernel
