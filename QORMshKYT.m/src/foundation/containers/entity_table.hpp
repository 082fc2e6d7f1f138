#pragma once
// Valued key tables: a key table held by value, followed by one int value per entry
// (values[e] belongs to entry e). EntityTable has one-int keys; the valued tables of
// other key widths (the recovery's valued pair table) follow the same rules through
// StoreEntryValue.
//
// Value growth: when an entry lies past the value capacity, the value array is
// reallocated to the key table's capacity + 1 ints and the value capacity becomes that
// capacity. New value slots are not cleared: a value is read only after it was set.
#include "foundation/containers/int_hash_table.hpp"

namespace kyt::kernel {

// Makes values[entry] exist for a key table of `keyCapacity` entries and stores the
// value there. std::bad_alloc when the array cannot grow (the array and its capacity
// are then as they were).
void StoreEntryValue(int*& values, int& valueCapacity, int keyCapacity, int entry, int value);

class EntityTable : public IntHashTable {
 public:
  int valueCapacity = 0;
  int* values = nullptr;  // valueCapacity + 1 ints

  // b buckets and room for c keys, with c + 1 values when c is not 0. KernelException
  // "Invalid map size" for b below 1 (or a negative c); std::bad_alloc when an
  // allocation fails (nothing stays allocated then).
  EntityTable(int buckets, int capacity);
  ~EntityTable();
  EntityTable(const EntityTable&) = delete;
  EntityTable& operator=(const EntityTable&) = delete;

  // Finds or inserts the key and stores the value; the key's entry. 0 when the table is
  // not hashed (nothing stored). std::bad_alloc when the keys or the values cannot grow;
  // a key that was new is taken back then, so the table is as it was.
  static int SetValue(EntityTable& table, int key, int value);
  // The value stored for the key; `absent` when the key is not in the table.
  static int ValueOf(const EntityTable& table, int key, int absent = 0);
};

}  // namespace kyt::kernel
