/*
 * Stores and finds keys made of an edge and a triangle: kernel helpers own the storage and chains,
 * and Same decides equality here. Entries count from 1, so 0 means both absent and end of chain.
 * Insert does not look for duplicates, so callers wanting unique keys call Find first.
 */
#include "surface/insertion/containers/key_table5.hpp"

#include <cassert>
#include <cstddef>
#include <new>

#include "foundation/containers/allocator.hpp"
#include "foundation/errors/exceptions.hpp"

namespace kyt::surface {

// {1,2,7,8,9} matches {2,1,9,7,8} but not {7,2,1,8,9}, as ids never cross between edge and
// triangle.
bool KeyTable5::Same(const int* a, const int* b) {
  return kernel::SameUnorderedPair(a, b) && kernel::SameUnorderedTriple(a + 2, b + 2);
}

KeyTable5* KeyTable5::Create(int buckets, int entries) {
  if (buckets < 0 || entries < 0) return nullptr;
  auto* t = kernel::Allocator::AllocZeroed<KeyTable5>(1);
  if (t == nullptr) return nullptr;
  if (kernel::ResizeKeyStorage<5>(t, buckets, entries) != 0) {
    kernel::FreeKeyStorage<5>(t);
    return nullptr;
  }
  return t;
}

void KeyTable5::Free(KeyTable5* t) { kernel::FreeKeyStorage<5>(t); }

void KeyTable5::Resize(KeyTable5* t, int buckets, int entries) {
  if (t == nullptr || buckets < 0 || entries < 0 || (entries > 0 && entries < t->count)) {
    throw kernel::KernelException("Invalid hash table size");
  }
  assert(buckets == 0 || buckets == t->bucketCount || t->count == 0);
  const int rc = kernel::ResizeKeyStorage<5>(t, buckets, entries);
  if (rc != 0) throw std::bad_alloc();
}

int KeyTable5::Insert(KeyTable5* t, const int* key) {
  if (t == nullptr) throw kernel::KernelException("Invalid hash table size");
  const int e = kernel::PushFrontKey<5>(t, key);
  if (e == 0) throw std::bad_alloc();
  return e;
}

int KeyTable5::Find(const KeyTable5* t, const int* key) {
  if (t == nullptr || t->count <= 0) return 0;
  // Entry e starts at int 5e, so entry 1 begins at index 5 and the first five ints hold no key.
  const auto keyOf = [t](int e) { return t->keys + static_cast<std::size_t>(e) * kWidth; };
  if (t->bucketCount <= 0 || t->heads == nullptr) {
    for (int e = 1; e <= t->count; ++e) {
      if (Same(keyOf(e), key)) return e;
    }
    return 0;
  }
  for (int e = t->heads[kernel::KeyBucketProduct(key, kWidth, t->bucketCount)]; e != 0; e = t->next[e]) {
    if (Same(keyOf(e), key)) return e;
  }
  return 0;
}

}  // namespace kyt::surface
