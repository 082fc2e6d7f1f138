#pragma once
// The throwing front end of the one-int key table: an IntHashTable is a KeyTable1 (same
// six fields, same arrays, same bucket rule), owned by value, that throws std::bad_alloc
// where the legacy calls return -5. A table filled through IntHashTable is read with the
// KeyTable1 calls (Find, Clear, Remove) on the same storage, and the IntHashTable calls
// take any KeyTable1, so the legacy tables of other steps can be sized and filled here.
//
// Entries are numbered 1, 2, 3 ... in insertion order and stay put while nothing is
// removed, so callers index parallel arrays by entry. There is no rehash: the bucket
// count is chosen once, before the first key goes in.
#include "foundation/containers/key_table.hpp"

namespace kyt::kernel {

class IntHashTable : public KeyTable1 {
 public:
  // An empty, unhashed table with no arrays.
  IntHashTable() noexcept : KeyTable1{} {}
  // An empty table sized by Resize(b, n); what was allocated is released when it throws.
  IntHashTable(int buckets, int capacity);
  ~IntHashTable();
  IntHashTable(IntHashTable&& other) noexcept;
  IntHashTable& operator=(IntHashTable&& other) noexcept;
  IntHashTable(const IntHashTable&) = delete;
  IntHashTable& operator=(const IntHashTable&) = delete;

  // A non-zero b reallocates the heads to b slots and empties the slots past the old
  // bucket count; a non-zero n reallocates the keys (and the links once the table is
  // hashed, link 0 = 0) to n + 1 slots and records n as the capacity. Each size is
  // recorded once its arrays are in place; std::bad_alloc leaves the table usable with the
  // sizes it records. The bucket count may change only while the table is empty (chains
  // are not rebuilt). KernelException for a negative size or a capacity below the count.
  static void Resize(KeyTable1& table, int buckets, int capacity);
  static void Resize(KeyTable1* table, int buckets, int capacity);

  // The entry of the key; a new one, linked at the end of its bucket's chain, when the key
  // is absent (a full table first grows by max(capacity / 17, 21)). 0 when the table has
  // no bucket heads. std::bad_alloc when growth fails (nothing stored then).
  static int FindOrInsert(KeyTable1& table, int key);
  // The pointer forms take a null table as one without heads (Resize throws for it).
  static int FindOrInsert(KeyTable1* table, int key) { return table != nullptr ? FindOrInsert(*table, key) : 0; }

  // The names other steps use for FindOrInsert: it inserts what it does not find.
  static int Find(KeyTable1& table, int key) { return FindOrInsert(table, key); }
  static int Find(KeyTable1* table, int key) { return FindOrInsert(table, key); }
  static int Find(KeyTable1* table, const int* key) { return FindOrInsert(table, *key); }
  static int FindOrAdd(KeyTable1& table, int key) { return FindOrInsert(table, key); }
  static int FindOrAdd(KeyTable1* table, int key) { return FindOrInsert(table, key); }

  // The storage is owned by the object: the heap calls of the legacy table do not apply.
  static KeyTable1* Create(int, int) = delete;
  static void Free(KeyTable1*) = delete;

 protected:
  // Frees next, keys and heads and leaves an empty, unhashed table.
  void Release() noexcept;
};

}  // namespace kyt::kernel
