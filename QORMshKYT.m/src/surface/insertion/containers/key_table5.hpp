#pragma once
// The recovery's five-int key table: an edge (two ids, either order) and a triangle
// (three ids, any order), as the intersection reports key an edge against a face. It
// shares the storage and the product bucket of the kernel's key tables; the kernel's own
// kyt::kernel::KeyTable5 matches the triangle up to rotation only and must not be passed
// for this one (nor this one for it): the two are distinct types on purpose.
#include "foundation/containers/key_table.hpp"

namespace kyt::surface {

struct KeyTable5 : kernel::KeyTableData<5> {
  // An empty table of those sizes; null when a size is negative or an allocation fails.
  static KeyTable5* Create(int buckets, int entries);
  // Frees the arrays and the header; null is ignored.
  static void Free(KeyTable5* t);
  // A non-zero bucket count reallocates the heads (new ones empty, chains not rebuilt:
  // only for an empty table); non-zero entries the keys and links. std::bad_alloc keeps
  // the recorded sizes; KernelException "Invalid hash table size" for a null table,
  // negative sizes or entries below the count.
  static void Resize(KeyTable5* t, int buckets, int entries);
  // Appends the key without looking for it, at the head of its chain; a full table grows
  // by max(capacity / 17, 21). std::bad_alloc when it cannot grow.
  static int Insert(KeyTable5* t, const int* key);
  // The first entry along the key's chain equal to it; 0 when absent. An unhashed table
  // is searched in entry order.
  static int Find(const KeyTable5* t, const int* key);
  // Both halves must match: the first two ids in either order, the last three in any.
  static bool Same(const int* a, const int* b);
};

}  // namespace kyt::surface
