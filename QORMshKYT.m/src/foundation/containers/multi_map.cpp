/*
 * Keeps a set of int items for each key. A key table turns the key into an entry number, the entry
 * selects a row of chain heads, and a hash of the item selects the chain on which it is searched
 * and, when absent, appended. Shared templates do this for the plain structs and report failure
 * through return codes; MultiMap takes the same steps over the key table it inherits and throws
 * instead. An insertion secures the key entry, then its row, then an item slot, and links the item
 * last, so a failure is undone by taking back the key alone.
 */
#include "foundation/containers/multi_map.hpp"

#include "foundation/containers/keyed_multimaps.hpp"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "foundation/containers/allocator.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/errors/result_codes.hpp"

namespace kyt::kernel {
namespace {

// The header goes last because the other pointers are read from it. CreateMultiMap also ends here
// with a half-built map: its header was allocated zeroed, so the parts it never reached are null
// pointers.
template <class Map>
void FreeMultiMap(Map* map) {
  if (map == nullptr) return;
  using Keys = std::remove_pointer_t<decltype(map->keys)>;
  Keys::Free(map->keys);
  Allocator::Free(map->rows);
  Allocator::Free(map->items);
  Allocator::Free(map->itemNext);
  Allocator::Free(map);
}

// Item pool to `capacity` items. Item 0 and link 0 are never used and read 0.
template <class Map>
int ResizePool(Map* map, int capacity) {
  constexpr int kIw = Map::kItemWidth;
  // Items grow before links, and the capacity is written last. If growing the links fails, the map
  // keeps the new item block under the old itemCapacity, and a later attempt resizes both again.
  int* items = Allocator::Resize(map->items, (static_cast<std::size_t>(capacity) + 1) * kIw);
  if (items == nullptr) return kNoMemory;
  map->items = items;
  for (int i = 0; i < kIw; ++i) map->items[i] = 0;
  int* next = Allocator::Resize(map->itemNext, static_cast<std::size_t>(capacity) + 1);
  if (next == nullptr) return kNoMemory;
  map->itemNext = next;
  map->itemNext[0] = 0;
  map->itemCapacity = capacity;
  return 0;
}

// Rows to cover `entries` key entries; the new ones start empty.
template <class Map>
int ResizeRows(Map* map, int entries) {
  const std::size_t oldSlots = static_cast<std::size_t>(map->rowCapacity) * map->width;
  const std::size_t slots = static_cast<std::size_t>(entries) * map->width;
  int* rows = Allocator::Resize(map->rows, slots);
  if (rows == nullptr) return kNoMemory;
  // A head is read as an item index, so a new one must be 0 or a search would follow garbage.
  // Growing from 2 to 5 entries of width 4 clears heads 8 to 19; shrinking clears none.
  for (std::size_t i = oldSlots; i < slots; ++i) rows[i] = 0;
  map->rows = rows;
  map->rowCapacity = entries;
  return 0;
}

template <class Map>
Map* CreateMultiMap(int buckets, int entries, int width, int itemsPerEntry) {
  using Keys = std::remove_pointer_t<decltype(Map::keys)>;
  if (buckets < 1 || width < 1 || entries < 0 || itemsPerEntry < 0) return nullptr;
  const std::int64_t pool = static_cast<std::int64_t>(entries) * itemsPerEntry;
  // The products are formed in 64 bits so that they cannot wrap before the test. 100 entries of
  // width 4 with 3 items each give 400 heads and a pool of 300.
  if (pool >= INT_MAX || static_cast<std::int64_t>(entries) * width >= INT_MAX) return nullptr;
  Map* map = Allocator::AllocZeroed<Map>(1);
  if (map == nullptr) return nullptr;
  map->width = width;
  map->keys = Keys::Create(buckets, entries);
  bool ok = map->keys != nullptr;
  // With no entries the rows stay null and rowCapacity stays 0; the first insertion then finds its
  // entry beyond rowCapacity and builds them.
  if (ok && entries > 0) ok = ResizeRows(map, entries) == 0;
  if (ok && pool > 0) ok = ResizePool(map, static_cast<int>(pool)) == 0;
  if (!ok) {
    FreeMultiMap(map);
    return nullptr;
  }
  return map;
}

template <class Map>
int ResizeMultiMap(Map* map, int buckets, int entries, int items) {
  using Keys = std::remove_pointer_t<decltype(map->keys)>;
  // A zero size means "leave this part alone", so the checks below skip it. They all come before
  // the first change to the map.
  if (map == nullptr || map->keys == nullptr || buckets < 0 || entries < 0 || items < 0) return kFailed;
  if (entries > 0 && entries < map->keys->count) return kFailed;
  if (items > 0 && items < map->itemCount) return kFailed;
  if (static_cast<std::int64_t>(entries) * map->width >= INT_MAX) return kFailed;
  if (buckets > 0) {
    if (const int rc = Keys::ResizeNoThrow(map->keys, buckets, 0); rc != 0) return rc;
  }
  if (entries > 0) {
    if (const int rc = Keys::ResizeNoThrow(map->keys, 0, entries); rc != 0) return rc;
    // Keys are resized before rows. If the rows then fail to grow, the key table has room for
    // entries without a row, which is why AddToMultiMap compares the entry with rowCapacity and
    // not with the key capacity.
    if (const int rc = ResizeRows(map, entries); rc != 0) return rc;
  }
  if (items > 0) return ResizePool(map, items);
  return 0;
}

// Takes back the key entry an insertion has just added (the highest).
template <class Keys>
void TakeBackLastKey(Keys* keys) {
  Keys::RemoveLast(keys);
}
// The pair table has no RemoveLast: removing the highest entry's own key moves nothing.
template <>
void TakeBackLastKey(KeyTable2* keys) {
  // Entry n keeps its pair at keys[2n] and keys[2n + 1], so with a count of 3 this reads keys[6]
  // and keys[7]. The copy keeps the argument apart from the array being changed.
  const int last[2] = {keys->keys[2 * keys->count], keys->keys[2 * keys->count + 1]};
  KeyTable2::Remove(keys, last);
}

template <int Iw>
bool SameItem(const int* a, const int* b) {
  for (int i = 0; i < Iw; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// Finds `item` under `key` on the chain picked by `hash`, appending it when absent: the
// item's index (> 0) either way, or a negative code (-1 bad map, -5 no memory) with the
// map as it was.
template <class Map>
int AddToMultiMap(Map* map, const int* key, const int* item, std::uint32_t hash) {
  using Keys = std::remove_pointer_t<decltype(map->keys)>;
  constexpr int kIw = Map::kItemWidth;
  if (map == nullptr || map->keys == nullptr || map->width < 1) return kFailed;
  Keys* keys = map->keys;
  const int before = keys->count;
  const int e = Keys::FindOrInsert(keys, key);
  if (e == 0) return kNoMemory;
  // FindOrInsert returns an entry for old and new keys alike; only a raised count tells them
  // apart. A key that was already there must not be taken back, since its row may hold items.
  const bool newKey = keys->count > before;
  // A new key whose row or item cannot be stored is taken back: no key without a row.
  auto fail = [&] {
    if (newKey) TakeBackLastKey(keys);
    return kNoMemory;
  };
  // This has to happen before the head pointer is taken, because it can move the rows. Sizing by
  // the key table's capacity covers every entry it can hand out before it next grows.
  if (e > map->rowCapacity && ResizeMultiMap(map, 0, keys->capacity, 0) != 0) return fail();
  // Entry 3, width 4 and hash 10 give rows[2 * 4 + 2], that is rows[10]. Item -1 hashed as
  // 4294967295 gives slot 3; a signed remainder would be negative and point before the row.
  int* head = &map->rows[static_cast<std::size_t>(e - 1) * map->width +
                         ((hash % static_cast<std::uint32_t>(map->width)) & 0x7fffffffu)];
  // The tail is remembered as an index, not a pointer, so it is still valid after the pool has
  // moved.
  int last = 0;
  for (int i = *head; i != 0; i = map->itemNext[i]) {
    if (SameItem<kIw>(map->items + static_cast<std::size_t>(i) * kIw, item)) return i;
    last = i;
  }
  if (map->itemCount >= map->itemCapacity) {
    const int step = std::max(map->itemCapacity / 5, 11);
    // Leaves room for the extra slot of item 0 within int range. The step is 11 for a capacity of
    // 0 or 50 and 20 for 100.
    if (map->itemCapacity > INT_MAX - 1 - step) return fail();
    if (ResizePool(map, map->itemCapacity + step) != 0) return fail();
    // The pool moved; the row slot did not.
  }
  // No head or link has been written before this point, so a key taken back leaves its row empty
  // for the next key given that entry.
  const int i = ++map->itemCount;
  for (int j = 0; j < kIw; ++j) map->items[static_cast<std::size_t>(i) * kIw + j] = item[j];
  map->itemNext[i] = 0;
  if (last != 0) {
    map->itemNext[last] = i;
  } else {
    *head = i;
  }
  return i;
}

// The legacy code of an insertion: 0 once the item is stored.
int AddCode(int entryOrCode) { return entryOrCode > 0 ? 0 : entryOrCode; }

}  // namespace

LegacyMultiMap* LegacyMultiMap::Create(int buckets, int entries, int width, int itemsPerEntry) {
  return CreateMultiMap<LegacyMultiMap>(buckets, entries, width, itemsPerEntry);
}
int LegacyMultiMap::Resize(LegacyMultiMap* map, int buckets, int entries, int items) {
  return ResizeMultiMap(map, buckets, entries, items);
}
int LegacyMultiMap::AddItem(LegacyMultiMap* map, int key, int x) {
  return AddCode(AddToMultiMap(map, &key, &x, static_cast<std::uint32_t>(x)));
}

int RowHashTable::Insert(LegacyMultiMap* map, int key, int value) {
  // Both negative codes become 0, so the caller sees either an entry or a plain failure.
  return std::max(AddToMultiMap(map, &key, &value, static_cast<std::uint32_t>(value)), 0);
}

IdTable* IdTable::Create(int n, int m, int w, int f) { return CreateMultiMap<IdTable>(n, m, w, f); }
int IdTable::Find(IdTable* table, const int* pair, int value) {
  // AddToMultiMap checks the map but not the key, so a null pair is answered here.
  if (pair == nullptr) return 0;
  return std::max(AddToMultiMap(table, pair, &value, static_cast<std::uint32_t>(value)), 0);
}
int IdTable::Resize(IdTable* table, int buckets, int rows, int values) {
  return ResizeMultiMap(table, buckets, rows, values);
}
void IdTable::Free(IdTable* table) { FreeMultiMap(table); }
void LegacyMultiMap::Free(LegacyMultiMap* map) { FreeMultiMap(map); }
void LegacyMultiMap::Free(LegacyMultiMap3* map) { FreeMultiMap(map); }

LegacyMultiMap3* LegacyMultiMap3::Create(int buckets, int entries, int width, int itemsPerEntry) {
  return CreateMultiMap<LegacyMultiMap3>(buckets, entries, width, itemsPerEntry);
}
int LegacyMultiMap3::Resize(LegacyMultiMap3* map, int buckets, int entries, int items) {
  return ResizeMultiMap(map, buckets, entries, items);
}
int LegacyMultiMap3::AddItem(LegacyMultiMap3* map, const int* key, const int* item) {
  // The unsigned product wraps instead of overflowing. Item (5, 2) with width 4 gives 10 and chain
  // 2; different items may share a product, so the chain search compares both ints.
  const std::uint32_t hash = static_cast<std::uint32_t>(item[0]) * static_cast<std::uint32_t>(item[1]);
  return AddCode(AddToMultiMap(map, key, item, hash));
}
void LegacyMultiMap3::Free(LegacyMultiMap3* map) { FreeMultiMap(map); }

// ---- MultiMap ----------------------------------------------------------------------

MultiMap::MultiMap(int buckets, int keyCapacity, int width, int valuesPerKey) {
  const std::int64_t pool = static_cast<std::int64_t>(keyCapacity) * valuesPerKey;
  if (buckets < 1 || width < 1 || keyCapacity < 0 || valuesPerKey < 0 || pool >= INT_MAX ||
      static_cast<std::int64_t>(keyCapacity) * width > INT_MAX) {
    throw KernelException("Invalid mmap size");
  }
  try {
    Resize(*this, buckets, keyCapacity);
    rowWidth = width;
    if (keyCapacity != 0) {
      rows = Allocator::AllocZeroed<int>(static_cast<std::size_t>(keyCapacity) * width);
      if (rows == nullptr) throw std::bad_alloc();
      rowCount = keyCapacity;
    }
    if (pool != 0) {
      values = Allocator::Alloc<int>(static_cast<std::size_t>(pool) + 1);
      valueNext = Allocator::Alloc<int>(static_cast<std::size_t>(pool) + 1);
      if (values == nullptr || valueNext == nullptr) throw std::bad_alloc();
      values[0] = 0;
      valueNext[0] = 0;
      valueCapacity = static_cast<int>(pool);
    }
  } catch (...) {
    // A destructor does not run for an object whose constructor threw, so the value arrays have to
    // be released here.
    ReleaseValues();
    Release();
    throw;
  }
}

MultiMap::~MultiMap() { ReleaseValues(); }

void MultiMap::ReleaseValues() noexcept {
  Allocator::Release(rows);
  Allocator::Release(values);
  Allocator::Release(valueNext);
  rowCount = 0;
  valueCount = 0;
  valueCapacity = 0;
}

int MultiMap::Insert(MultiMap& map, int key, int value) {
  const int before = map.count;
  const int k = FindOrInsert(map, key);
  if (k == 0) return 0;
  // A key added by this call is taken back when its row or value cannot be stored.
  auto takeBack = [&] {
    if (map.count > before) KeyTable1::RemoveLast(&map);
  };
  if (k > map.rowCount) {
    // Rows follow the key table's capacity.
    const std::size_t oldSlots = static_cast<std::size_t>(map.rowCount) * map.rowWidth;
    const std::size_t slots = static_cast<std::size_t>(map.capacity) * map.rowWidth;
    int* grown = Allocator::Resize(map.rows, slots);
    if (grown == nullptr) {
      takeBack();
      throw std::bad_alloc();
    }
    for (std::size_t i = oldSlots; i < slots; ++i) grown[i] = 0;
    map.rows = grown;
    map.rowCount = map.capacity;
  }
  // Find and Remove reach this slot through KeyBucket1 in ValueChainHead. The two computations
  // must agree, or a stored value would not be found.
  int* head = &map.rows[static_cast<std::size_t>(k - 1) * map.rowWidth +
                        ((static_cast<std::uint32_t>(value) % static_cast<std::uint32_t>(map.rowWidth)) & 0x7fffffffu)];
  int last = 0;
  for (int j = *head; j != 0; j = map.valueNext[j]) {
    if (map.values[j] == value) return j;
    last = j;
  }
  if (map.valueCount >= map.valueCapacity) {
    const int step = std::max(map.valueCapacity / 5, 11);
    // Each array is replaced as soon as it has grown; the capacity only once both have.
    const std::size_t slots = static_cast<std::size_t>(map.valueCapacity) + step + 1;
    // A capacity too close to INT_MAX is turned into a null result, so it takes the same path as a
    // failed allocation.
    int* grownValues = map.valueCapacity > INT_MAX - 1 - step ? nullptr : Allocator::Resize(map.values, slots);
    if (grownValues != nullptr) map.values = grownValues;
    int* grownNext = grownValues == nullptr ? nullptr : Allocator::Resize(map.valueNext, slots);
    if (grownNext == nullptr) {
      takeBack();
      throw std::bad_alloc();
    }
    map.valueNext = grownNext;
    map.values[0] = 0;
    map.valueNext[0] = 0;
    map.valueCapacity += step;
  }
  const int j = ++map.valueCount;
  map.values[j] = value;
  map.valueNext[j] = 0;
  if (last != 0) {
    map.valueNext[last] = j;
  } else {
    *head = j;
  }
  return j;
}

namespace {

// The chain head of the value's slot in key k's row; null when k has no row.
int* ValueChainHead(const MultiMap& map, int k, int value) {
  // Entry 0, the answer for an absent key, ends here too. A key added through the inherited
  // key-table calls can lack a row until an Insert grows the rows.
  if (k < 1 || k > map.rowCount || map.rows == nullptr || map.rowWidth < 1) return nullptr;
  return &map.rows[static_cast<std::size_t>(k - 1) * map.rowWidth + KeyBucket1(value, map.rowWidth)];
}

}  // namespace

int MultiMap::Find(const MultiMap& map, int key, int value) {
  const int* head = ValueChainHead(map, KeyTable1::Find(&map, &key), value);
  if (head == nullptr) return 0;
  for (int j = *head; j != 0; j = map.valueNext[j]) {
    if (map.values[j] == value) return j;
  }
  return 0;
}

int MultiMap::Remove(MultiMap& map, int key, int value) {
  int* head = ValueChainHead(map, KeyTable1::Find(&map, &key), value);
  if (head == nullptr) return 0;
  int prev = 0;
  for (int j = *head; j != 0; prev = j, j = map.valueNext[j]) {
    // The continue still runs the loop's step, so prev follows j and names the predecessor when
    // the value is found.
    if (map.values[j] != value) continue;
    if (prev != 0) {
      map.valueNext[prev] = map.valueNext[j];
    } else {
      *head = map.valueNext[j];
    }
    map.valueNext[j] = 0;
    // With entries 1 to 5, removing 2 leaves the count at 5 and the next insertion takes 6;
    // removing 5 instead lowers it to 4 and 5 is used again. The key and its row stay even when
    // the last value goes.
    if (j == map.valueCount) --map.valueCount;
    return j;
  }
  return 0;
}

}  // namespace kyt::kernel
