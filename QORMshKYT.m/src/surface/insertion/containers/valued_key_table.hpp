#pragma once
// The recovery's valued key tables: a kernel key table (pairs or triples of vertex ids,
// matched in any order) held by value, followed by one int value per entry. Every call
// of the kernel table (Find, Insert, FindOrInsertRecovery, Resize, Remove, ...) works on
// it through its base, so that in the recovery `KeyTable2::X` and `KeyTable3::X` mean
// the same for a plain and a valued table. Values grow as EntityTable's do. A key keeps
// the vertex order in which it was inserted.
//
// The two members are kyt::surface::KeyTable2 (valued_key_table2.hpp) and
// kyt::surface::KeyTable3 (valued_key_table3.hpp).
#include "foundation/containers/entity_table.hpp"
#include "foundation/containers/key_table.hpp"

namespace kyt::surface {

template <class Keys>
class ValuedKeyTable : public Keys {
 public:
  int valueCapacity = 0;
  int* values = nullptr;  // valueCapacity + 1 ints

  // b buckets and room for c keys, with c + 1 values when c is not 0. KernelException
  // "Invalid map size" for b below 1 (or a negative c); std::bad_alloc when an
  // allocation fails (nothing stays allocated then).
  ValuedKeyTable(int buckets, int capacity);
  ~ValuedKeyTable();
  ValuedKeyTable(const ValuedKeyTable&) = delete;
  ValuedKeyTable& operator=(const ValuedKeyTable&) = delete;

  // Finds or inserts the key (FindOrInsertRecovery) and stores the value; the key's
  // entry. 0 when the table is not hashed (nothing stored). std::bad_alloc when the keys
  // or the values cannot grow; a key that was new is taken back then.
  static int SetValue(ValuedKeyTable& table, const int* key, int value);
  // A non-zero c grows the values and then the entries to c; a non-zero b then sets the
  // bucket count (a table holding keys is rehashed for it, keeping every key findable).
  // std::bad_alloc when an allocation fails (what was reallocated stays);
  // KernelException "Invalid hash table size" for negative sizes or c below the count.
  static void Reserve(ValuedKeyTable& table, int buckets, int capacity);
  // Makes values[entry] exist (the value array follows the key table's capacity) and
  // stores the value there; std::bad_alloc when the array cannot grow.
  static void StoreValue(ValuedKeyTable& table, int entry, int value);

  // The storage is owned by the object: the heap calls of the kernel table do not apply.
  static Keys* Create(int, int) = delete;
  static void Free(Keys*) = delete;

 private:
  void Release() noexcept;
};

extern template class ValuedKeyTable<kernel::KeyTable2>;
extern template class ValuedKeyTable<kernel::KeyTable3>;

}  // namespace kyt::surface
