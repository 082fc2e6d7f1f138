/*
 * Pairs each entry of an int key table with a value by indexing a parallel array with the entry
 * number. SetValue gets the entry first and only then makes the value array reach it, so that
 * array may lag behind the keys and catch up on demand. ValueOf never inserts.
 */
#include "foundation/containers/entity_table.hpp"

#include <cassert>
#include <cstddef>
#include <new>

#include "foundation/containers/allocator.hpp"
#include "foundation/errors/exceptions.hpp"

namespace kyt::kernel {

void StoreEntryValue(int*& values, int& valueCapacity, int keyCapacity, int entry, int value) {
  assert(entry >= 1 && entry <= keyCapacity);
  // Grows to the full key capacity, not just to this entry: if the keys went from 10 to 31, entry
  // 11 brings 32 ints and entries up to 31 then need no reallocation.
  if (entry > valueCapacity) {
    int* grown = Allocator::Resize(values, static_cast<std::size_t>(keyCapacity) + 1);
    if (grown == nullptr) throw std::bad_alloc();
    values = grown;
    valueCapacity = keyCapacity;
  }
  values[entry] = value;
}

EntityTable::EntityTable(int buckets, int capacity) {
  if (buckets < 1 || capacity < 0) throw KernelException("Invalid map size");
  // The base releases the key arrays when this constructor throws.
  Resize(*this, buckets, capacity);
  if (capacity != 0) {
    values = Allocator::Alloc<int>(static_cast<std::size_t>(capacity) + 1);
    if (values == nullptr) throw std::bad_alloc();
    valueCapacity = capacity;
  }
}

EntityTable::~EntityTable() { Allocator::Release(values); }

int EntityTable::SetValue(EntityTable& table, int key, int value) {
  const int before = table.count;
  const int e = FindOrInsert(table, key);
  if (e == 0) return 0;
  try {
    StoreEntryValue(table.values, table.valueCapacity, table.capacity, e, value);
  } catch (...) {
    // A higher count means the key was new and is the last entry; a key that existed before must
    // stay.
    if (table.count > before) KeyTable1::RemoveLast(&table);
    throw;
  }
  return e;
}

int EntityTable::ValueOf(const EntityTable& table, int key, int absent) {
  const int e = KeyTable1::Find(&table, &key);
  // The capacity test covers a key inserted through the key-only calls, whose entry can lie past
  // the value array.
  return e != 0 && e <= table.valueCapacity ? table.values[e] : absent;
}

}  // namespace kyt::kernel
