/*
 * Each operation hashes the key to an entry of the one-int key table, takes that entry's row of
 * chain heads, lets the pair choose one chain of the row, and walks it through itemNext. The
 * number 0 stands for no entry, no item and the end of a chain, which is why new heads are zeroed
 * and item 0 is never handed out. The rows run parallel to the key entries, so Add must enlarge
 * them whenever the key table has outgrown them.
 */
#include "surface/insertion/containers/entity_multi_table.hpp"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <new>

#include "foundation/containers/allocator.hpp"
#include "foundation/containers/int_hash_table.hpp"
#include "foundation/errors/exceptions.hpp"

namespace kyt::surface {

using kernel::Allocator;
using kernel::IntHashTable;
using kernel::KeyTable1;

namespace {

bool SamePair(const int* a, const int* b) { return a[0] == b[0] && a[1] == b[1]; }

}  // namespace

EntityMultiTable::EntityMultiTable(int buckets, int keyCapacity, int rowBuckets, int itemsPerKey)
    : kernel::MultiMapData<KeyTable1, 2>{} {
  const std::int64_t items = static_cast<std::int64_t>(keyCapacity) * itemsPerKey;
  // The products are formed in 64 bits so that they can be checked before being narrowed to int;
  // the bound on items leaves room for the spare item 0 and for two ints per item.
  if (buckets < 1 || rowBuckets < 1 || keyCapacity < 0 || itemsPerKey < 0 || items >= INT_MAX / 2 ||
      static_cast<std::int64_t>(keyCapacity) * rowBuckets > INT_MAX) {
    throw kernel::KernelException("Invalid mmap size");
  }
  try {
    this->keys = KeyTable1::Create(0, 0);
    if (this->keys == nullptr) throw std::bad_alloc();
    IntHashTable::Resize(this->keys, buckets, keyCapacity);
    width = rowBuckets;
    if (keyCapacity != 0) {
      rows = Allocator::AllocZeroed<int>(static_cast<std::size_t>(keyCapacity) * rowBuckets);
      if (rows == nullptr) throw std::bad_alloc();
      rowCapacity = keyCapacity;
    }
    if (items != 0) {
      this->items = Allocator::Alloc<int>((static_cast<std::size_t>(items) + 1) * kItemWidth);
      if (this->items == nullptr) throw std::bad_alloc();
      itemNext = Allocator::Alloc<int>(static_cast<std::size_t>(items) + 1);
      if (itemNext == nullptr) throw std::bad_alloc();
      this->items[0] = this->items[1] = 0;
      itemNext[0] = 0;
      itemCapacity = static_cast<int>(items);
    }
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, so what was allocated so
    // far is given back here.
    Release();
    throw;
  }
}

EntityMultiTable::~EntityMultiTable() { Release(); }

void EntityMultiTable::Release() noexcept {
  KeyTable1::Free(keys);
  Allocator::Release(rows);
  Allocator::Release(items);
  Allocator::Release(itemNext);
  static_cast<kernel::MultiMapData<KeyTable1, 2>&>(*this) = {};
}

int* EntityMultiTable::ChainHead(int entry, const int* pair) const {
  if (entry < 1 || entry > rowCapacity || rows == nullptr) return nullptr;
  // Entries count from 1: with width 11, entry 3 owns rows 22 to 32, and a pair of chain 4 has its
  // head at 26.
  return &rows[static_cast<std::size_t>(entry - 1) * width + ChainOf(pair)];
}

int EntityMultiTable::Add(EntityMultiTable& t, int key, const int* pair) {
  KeyTable1& keys = *t.keys;
  const int before = keys.count;
  const int e = IntHashTable::FindOrInsert(keys, key);
  if (e == 0) return 0;
  // A key added by this call is taken back when its row or its item cannot be stored.
  const auto fail = [&]() {
    if (keys.count > before) KeyTable1::RemoveLast(&keys);
    throw std::bad_alloc();
  };
  // FindOrInsert may have enlarged the key table, so the entry can lie beyond the last row. The
  // added heads must be zero before the walk below reads one.
  if (e > t.rowCapacity && keys.capacity != 0) {
    const std::size_t oldSlots = static_cast<std::size_t>(t.rowCapacity) * t.width;
    const std::size_t slots = static_cast<std::size_t>(keys.capacity) * t.width;
    int* grown = Allocator::Resize(t.rows, slots);
    if (grown == nullptr) fail();
    std::fill(grown + oldSlots, grown + slots, 0);
    t.rows = grown;
    t.rowCapacity = keys.capacity;
  }
  int* head = t.ChainHead(e, pair);
  int last = 0;
  for (int i = *head; i != 0; i = t.itemNext[i]) {
    if (SamePair(t.items + static_cast<std::size_t>(i) * kItemWidth, pair)) return i;
    last = i;
  }
  if (t.itemCount >= t.itemCapacity) {
    // Capacity 100 grows by 20, capacity 30 by 11 since 30 / 5 is only 6; the extra slot in n is
    // item 0.
    const int step = std::max(t.itemCapacity / 5, 11);
    if (t.itemCapacity > INT_MAX / 2 - 1 - step) fail();
    const std::size_t n = static_cast<std::size_t>(t.itemCapacity) + step + 1;
    // Each array is kept as soon as it has grown; the capacity only once both have.
    int* grownItems = Allocator::Resize(t.items, n * kItemWidth);
    if (grownItems == nullptr) fail();
    t.items = grownItems;
    int* grownNext = Allocator::Resize(t.itemNext, n);
    if (grownNext == nullptr) fail();
    t.itemNext = grownNext;
    t.items[0] = t.items[1] = 0;
    t.itemNext[0] = 0;
    t.itemCapacity += step;
  }
  const int i = ++t.itemCount;
  t.items[static_cast<std::size_t>(i) * kItemWidth] = pair[0];
  t.items[static_cast<std::size_t>(i) * kItemWidth + 1] = pair[1];
  t.itemNext[i] = 0;
  // The walk above left the end of the chain in last; 0 means that the chain was empty and the
  // item becomes its head.
  if (last != 0) {
    t.itemNext[last] = i;
  } else {
    *head = i;
  }
  return i;
}

int EntityMultiTable::Find(const EntityMultiTable& t, int key, const int* pair) {
  const int* head = t.ChainHead(KeyTable1::Find(t.keys, &key), pair);
  if (head == nullptr) return 0;
  for (int i = *head; i != 0; i = t.itemNext[i]) {
    if (SamePair(t.items + static_cast<std::size_t>(i) * kItemWidth, pair)) return i;
  }
  return 0;
}

int EntityMultiTable::RemovePair(EntityMultiTable& t, int key, const int* pair) {
  int* head = t.ChainHead(KeyTable1::Find(t.keys, &key), pair);
  if (head == nullptr) return 0;
  int prev = 0;
  for (int i = *head; i != 0; prev = i, i = t.itemNext[i]) {
    // The continue still runs the loop's prev = i, so prev trails by one item and is 0 at the
    // head.
    if (!SamePair(t.items + static_cast<std::size_t>(i) * kItemWidth, pair)) continue;
    if (prev != 0) {
      t.itemNext[prev] = t.itemNext[i];
    } else {
      *head = t.itemNext[i];
    }
    t.itemNext[i] = 0;
    // With items 1 to 5, removing 4 leaves the count at 5; removing 5 then lowers it to 4, so the
    // next new pair takes number 5 and 4 stays unused.
    if (i == t.itemCount) --t.itemCount;
    return i;
  }
  return 0;
}

}  // namespace kyt::surface
