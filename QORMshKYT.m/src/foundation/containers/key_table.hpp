#pragma once
// Chained hash tables over keys of 1 to 5 ints, all flat arrays indexed by 1-based entry.
//
// Bucket rule. Keys of 2 to 5 ints: h = first int (1 when it is 0), times every further
// non-zero int, in wrapping unsigned 32-bit arithmetic; bucket = (h mod buckets) with
// bit 31 cleared. The product makes the bucket blind to the order of the ints, which the
// order-blind equality rules need. One-int keys: bucket = ((uint32)key mod buckets) with
// bit 31 cleared, for every operation (find, insert, append, rehash) alike.
//
// Equality: KeyTable1 equal ints; KeyTable2 pairs in either order; KeyTable3 triples in
// any order (FindOrInsertCopy: up to cyclic rotation only); KeyTable4 first int equal and
// the other three in any order; KeyTable5 first two in either order and the last three up
// to cyclic rotation.
#include <cstdint>

namespace kyt::kernel {

// Shared bucket functions: one per key width, used by every operation of that width.
std::uint32_t KeyBucket1(int key, int buckets);
std::uint32_t KeyBucketProduct(const int* key, int width, int buckets);

// The common layout of every member; `Width` ints per key.
template <int Width>
struct KeyTableData {
  static constexpr int kWidth = Width;
  int count;        // entries in use, numbered 1..count
  int capacity;     // entries the arrays hold (entry 0 unused)
  int bucketCount;  // 0: not hashed, a plain array of keys
  int* keys;        // (capacity + 1) * Width ints
  int* heads;       // bucketCount ints
  int* next;        // capacity + 1 ints, next[0] == 0
};

struct KeyTable1 : KeyTableData<1> {
  static KeyTable1* Create(int buckets, int entries);
  static void Free(KeyTable1* t);
  static int ResizeNoThrow(KeyTable1* t, int buckets, int entries);
  static int FindOrInsert(KeyTable1* t, const int* key);
  static int Find(const KeyTable1* t, const int* key);
  static int Append(KeyTable1* t, const int* key);
  static void Clear(KeyTable1* t);
  static int Rehash(KeyTable1* t, int buckets);
};

struct KeyTable2 : KeyTableData<2> {
  static KeyTable2* Create(int buckets, int entries);
  static void Free(KeyTable2* t);
  static int ResizeNoThrow(KeyTable2* t, int buckets, int entries);
  static int FindOrInsert(KeyTable2* t, const int* key);
  static int Find(const KeyTable2* t, const int* key);
  // Appends without looking first; the new entry, 0 when growth fails.
  static int InsertNoThrow(KeyTable2* t, const int* key);
  static int Remove(KeyTable2* t, const int* key);
  static void Clear(KeyTable2* t);
  static int Rehash(KeyTable2* t, int buckets);
};

struct KeyTable3 : KeyTableData<3> {
  static KeyTable3* Create(int buckets, int entries);
  static void Free(KeyTable3* t);
  static int ResizeNoThrow(KeyTable3* t, int buckets, int entries);
  static int FindOrInsert(KeyTable3* t, const int* key);
  // Oriented triples: equal up to cyclic rotation only.
  static int FindOrInsertCopy(KeyTable3* t, const int* key);
  static int Find(const KeyTable3* t, const int* key);
  // Appends without looking first; the new entry, 0 when growth fails.
  static int Insert(KeyTable3* t, const int* key);
  static void Clear(KeyTable3* t);
  static int Rehash(KeyTable3* t, int buckets);
};

struct KeyTable4 : KeyTableData<4> {
  static KeyTable4* Create(int buckets, int entries);
  static void Free(KeyTable4* t);
  static int ResizeNoThrow(KeyTable4* t, int buckets, int entries);
  static int FindOrInsert(KeyTable4* t, const int* key);
  static int Find(const KeyTable4* t, const int* key);
};

struct KeyTable5 : KeyTableData<5> {
  static KeyTable5* Create(int buckets, int entries);
  static void Free(KeyTable5* t);
  static int ResizeNoThrow(KeyTable5* t, int buckets, int entries);
  static int FindOrInsert(KeyTable5* t, const int* key);
  static int Find(const KeyTable5* t, const int* key);
};

// A key table with one int value per entry: values[e] belongs to key entry e.
template <class Keys>
struct KeyValueMap {
  Keys* keyTable;
  int valueCapacity;
  int* values;  // valueCapacity + 1 ints, not cleared on growth
};

// One-int keys with a value: the legacy int map.
struct LegacyIntMap : KeyValueMap<KeyTable1> {
  // null when buckets < 1 or anything fails.
  static LegacyIntMap* Create(int buckets, int entries);
  static LegacyIntMap* Create(int n) { return Create(n, n); }
  static void Free(LegacyIntMap* map);
  static int Resize(LegacyIntMap* map, int buckets, int entries);
  static int Resize(LegacyIntMap* map, int n) { return Resize(map, 0, n); }
};

struct KeyTable5Map : KeyValueMap<KeyTable5> {
  static int ResizeNoThrow(KeyTable5Map* map, int buckets, int entries);
  static void Free(KeyTable5Map* map);
};

// Three-int keys with a value (oriented-triangle maps of the local operators). This is
// the record the other subsystems call `KeyTable`.
struct KeyTable3Map : KeyValueMap<KeyTable3> {
  static KeyTable3Map* Create(int buckets, int entries);
  static KeyTable3Map* Create(int entries) { return Create(0, entries); }
  static void Free(KeyTable3Map* map);
  // For a non-zero n: the value array to n + 1 ints, the entries to n + 1 triples (and the
  // links when hashed, link 0 = 0), both capacities n. For a non-zero bucket count: the
  // heads to that many ints, new ones zeroed. 0, or -5 (what was reallocated stays).
  static int ResizeNoThrow2(KeyTable3Map* map, int buckets, int entries);
  static int ResizeNoThrow2(KeyTable3Map* map, int entries) { return ResizeNoThrow2(map, 0, entries); }
};
using KeyTable = KeyTable3Map;

}  // namespace kyt::kernel
