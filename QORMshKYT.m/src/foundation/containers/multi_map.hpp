#pragma once
// Key tables whose every entry owns `width` chains of items, the items of all keys sharing
// one pool. Key entry e owns rows[(e - 1) * width .. e * width - 1]; each row slot heads a
// chain through itemNext (0 ends it). An item is added once per chain: the same item
// under the same key is stored once, the same item under two keys twice.
//
// Growth: rows follow the key table's capacity (new rows empty); the item pool grows by
// max(itemCapacity / 5, 11). Codes 0 / -1 (bad argument) / -5 (out of memory).
#include "foundation/containers/int_hash_table.hpp"
#include "foundation/containers/key_table.hpp"

namespace kyt::kernel {

// ItemWidth ints per item; item i occupies items[i * ItemWidth ..].
template <class Keys, int ItemWidth>
struct MultiMapData {
  static constexpr int kItemWidth = ItemWidth;
  Keys* keys;
  int rowCapacity;  // key entries the rows cover
  int* rows;        // width * rowCapacity chain heads
  int* items;       // (itemCapacity + 1) * ItemWidth; item 0 unused and 0
  int* itemNext;    // itemCapacity + 1 links; itemNext[0] == 0
  int width;        // chains per key entry, >= 1
  int itemCount;    // items 1..itemCount in use
  int itemCapacity;
};

struct LegacyMultiMap3;

// One-int keys, one-int items; an item's chain is (uint32)item mod width, bit 31 cleared.
struct LegacyMultiMap : MultiMapData<KeyTable1, 1> {
  // null when buckets < 1, width < 1, a size is negative or an allocation fails. The pool
  // starts with entries * itemsPerEntry items (none when that is 0).
  static LegacyMultiMap* Create(int buckets, int entries, int width, int itemsPerEntry);
  // Each non-zero size regrows its part: bucket heads (no rehash: only for an empty map);
  // key entries, links and rows; item pool. 0, -5, -1 for sizes below what is in use.
  static int Resize(LegacyMultiMap* map, int buckets, int entries, int items);
  // Adds item x under the key unless that key's chain already holds it. 0, or -5 when
  // the map could not grow (the map is then as it was).
  static int AddItem(LegacyMultiMap* map, int key, int x);
  // Key table, rows, item pool, header; null is ignored. Releases either variant.
  static void Free(LegacyMultiMap* map);
  static void Free(LegacyMultiMap3* map);
};

// Face matching: the key is a face's vertex triple (any order), each item a
// (tetrahedron, local face) pair whose chain is the product of the two ints mod width.
struct LegacyMultiMap3 : MultiMapData<KeyTable3, 2> {
  static LegacyMultiMap3* Create(int buckets, int entries, int width, int itemsPerEntry);
  static int Resize(LegacyMultiMap3* map, int buckets, int entries, int items);
  static int AddItem(LegacyMultiMap3* map, const int* key, const int* item);
  static void Free(LegacyMultiMap3* map);
};

// The throwing multimap of one-int keys and one-int values: the layout of LegacyMultiMap
// with the key table as its own first part, so every IntHashTable and KeyTable1 call
// works on the map itself (Resize, FindOrInsert, Find, Remove sizes or reads the keys).
// Key entry k owns rows[(k - 1) * rowWidth .. k * rowWidth - 1]; a value v of key k sits
// on the chain from rows[(k - 1) * rowWidth + ((uint32)v mod rowWidth, bit 31 clear)]
// through valueNext. Reading is through the fields: the keys are keys[1..count]; the
// values of key k are the chains of its rowWidth slots, taken in slot order.
//
// Growth: rows follow the key table's capacity (new rows empty); values grow by
// max(valueCapacity / 5, 11). Every failed allocation throws std::bad_alloc and an Insert
// that throws leaves the map as it was (a key it had just added is taken back).
class MultiMap final : public IntHashTable {
 public:
  int rowCount = 0;       // key entries that have a row
  int* rows = nullptr;    // rowCount * rowWidth chain heads
  int* values = nullptr;  // valueCapacity + 1 slots; slot 0 unused and 0
  int* valueNext = nullptr;
  int rowWidth = 0;       // value chains per key, >= 1
  int valueCount = 0;     // value entries 1..valueCount, all keys together
  int valueCapacity = 0;

  // b buckets and room for n keys; n zeroed rows of w slots; room for n * m values.
  // KernelException "Invalid mmap size" when b < 1, w < 1 or a size is negative or too
  // large; nothing stays allocated when it throws.
  MultiMap(int buckets, int keyCapacity, int rowWidth, int valuesPerKey);
  ~MultiMap();
  MultiMap(const MultiMap&) = delete;
  MultiMap& operator=(const MultiMap&) = delete;

  // Adds the value to the key's set. The value entry holding it: the existing one when
  // the key already has the value, else a new one at the end of its slot's chain. 0 when
  // the key table has no bucket heads.
  static int Insert(MultiMap& map, int key, int value);
  static int Insert(MultiMap* map, int key, int value) { return Insert(*map, key, value); }

  // The value entry holding the value in the key's set; 0 when the key or the value is
  // absent. (These hide the key-table Find and Remove: a key of a multimap cannot be
  // removed on its own, its row would be left behind.)
  static int Find(const MultiMap& map, int key, int value);
  static int Find(const MultiMap* map, int key, int value) { return map != nullptr ? Find(*map, key, value) : 0; }
  // Unlinks the value from the key's set and returns its entry; 0 when absent (nothing
  // changes). Entries are never handed out again, except the highest: removing it lowers
  // valueCount.
  static int Remove(MultiMap& map, int key, int value);
  static int Remove(MultiMap* map, int key, int value) { return map != nullptr ? Remove(*map, key, value) : 0; }

 private:
  void ReleaseValues() noexcept;
};

}  // namespace kyt::kernel
