#pragma once
// The recovery's valued pair table: a kernel KeyTable2 (unordered vertex pairs) held by
// value, followed by one int value per entry. Every KeyTable2 call (Find, Insert,
// FindOrInsertRecovery, Resize, Remove, ...) works on it through its base, so that in the
// recovery `KeyTable2::X` means the same for a plain and a valued pair table. Values grow
// as EntityTable's do.
#include "foundation/containers/entity_table.hpp"
#include "foundation/containers/key_table.hpp"

namespace kyt::surface {

class KeyTable2 : public kernel::KeyTable2 {
 public:
  int valueCapacity = 0;
  int* values = nullptr;  // valueCapacity + 1 ints

  // b buckets and room for c pairs, with c + 1 values when c is not 0. KernelException
  // "Invalid map size" for b below 1 (or a negative c); std::bad_alloc when an
  // allocation fails (nothing stays allocated then).
  KeyTable2(int buckets, int capacity);
  ~KeyTable2();
  KeyTable2(const KeyTable2&) = delete;
  KeyTable2& operator=(const KeyTable2&) = delete;

  // Finds or inserts the pair (FindOrInsertRecovery) and stores the value; the pair's
  // entry. 0 when the table is not hashed (nothing stored). std::bad_alloc when the keys
  // or the values cannot grow; a pair that was new is taken back then.
  static int SetValue(KeyTable2& table, const int* key, int value);
  // A non-zero c grows the values and then the entries to c; a non-zero b then sets the
  // bucket count (a table holding pairs is rehashed for it, keeping every pair findable).
  // std::bad_alloc when an allocation fails (what was reallocated stays);
  // KernelException "Invalid hash table size" for negative sizes or c below the count.
  static void Reserve(KeyTable2& table, int buckets, int capacity);

  // The storage is owned by the object: the heap calls of the kernel table do not apply.
  static kernel::KeyTable2* Create(int, int) = delete;
  static void Free(kernel::KeyTable2*) = delete;

 private:
  void Release() noexcept;
};

}  // namespace kyt::surface
