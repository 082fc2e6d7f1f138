#pragma once
// Chained hash tables over keys of 1 to 5 ints, all flat arrays indexed by 1-based entry.
//
// Bucket rule. Keys of 2 to 5 ints: h = first int (1 when it is 0), times every further
// non-zero int, in wrapping unsigned 32-bit arithmetic; bucket = (h mod buckets) with
// bit 31 cleared. The product makes the bucket blind to the order of the ints, which the
// order-blind equality rules need. One-int keys: bucket = ((uint32)key mod buckets) with
// bit 31 cleared, for every operation (find, insert, append, rehash) alike.
//
// Return conventions: codes 0 / -1 (bad argument) / -5 (out of memory); operations that
// return an entry give 0 when the table has no buckets or could not grow. A failed growth
// leaves count, bucket count and every chain as they were; capacity changes only once
// both entry arrays hold it (arrays may be left larger, which is harmless). Entries grow by
// max(capacity / 17, 21) when a table is full (0 -> 21 -> 42, 1700 -> 1800).
//
// Equality: KeyTable1 equal ints; KeyTable2 pairs in either order; KeyTable3 triples in
// any order (FindOrInsertCopy: up to cyclic rotation only); KeyTable4 first int equal and
// the other three in any order; KeyTable5 first two in either order and the last three up
// to cyclic rotation (the recovery's kyt::surface::KeyTable5 takes them in any order).
//
// Throwing front ends (key_table_throwing.cpp): Insert of KeyTable1, 2 and 4, Resize of 2
// to 4, FindOrInsertRecovery of 2 and 3, KeyTable3::InsertRecovery and KeyTable2::InsertIfAbsent run the cores above and throw std::bad_alloc
// where a core reports a failed growth, KernelException "Invalid hash table size" for a
// null table or sizes a core refuses. KeyTable3::Insert stays the no-throw append. Insert
// links a new entry at the head of its chain; FindOrInsert and FindOrInsertRecovery at
// the end.
#include <cstdint>

namespace kyt::kernel {

// Frees a table of any member (or a map) and leaves its pointer null; null is ignored.
template <class Table>
void ReleaseKeyTable(Table*& table) {
  if (table != nullptr) {
    Table::Free(table);
    table = nullptr;
  }
}

// Shared bucket functions: one per key width, used by every operation of that width.
// Inline: every look-up of an edge or triangle of the mesh hashes its key.
inline std::uint32_t KeyBucket1(int key, int buckets) {
  if (buckets <= 0) return 0;
  return (static_cast<std::uint32_t>(key) % static_cast<std::uint32_t>(buckets)) & 0x7fffffffu;
}
inline std::uint32_t KeyBucketProduct(const int* key, int width, int buckets) {
  if (buckets <= 0) return 0;
  std::uint32_t h = key[0] != 0 ? static_cast<std::uint32_t>(key[0]) : 1u;
  for (int i = 1; i < width; ++i) {
    if (key[i] != 0) h *= static_cast<std::uint32_t>(key[i]);
  }
  return (h % static_cast<std::uint32_t>(buckets)) & 0x7fffffffu;
}

// The order-blind key comparisons of the members: (a0, a1) against (b0, b1) in either
// order; the same multiset of three ints ((1, 1, 2) and (1, 2, 2) differ).
bool SameUnorderedPair(const int* a, const int* b);
bool SameUnorderedTriple(const int* a, const int* b);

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

// The storage operations every member is made of, for tables of another equality rule
// over the same layout: ResizeKeyStorage is the members' ResizeNoThrow, PushFrontKey
// their no-throw Insert, FreeKeyStorage their Free (arrays, then the header itself).
// Instantiated for widths 1 to 5.
template <int Width>
int ResizeKeyStorage(KeyTableData<Width>* t, int buckets, int entries);
template <int Width>
int PushFrontKey(KeyTableData<Width>* t, const int* key);
template <int Width>
void FreeKeyStorage(KeyTableData<Width>* t);

// Operations shared by the members (see key_table.cpp for the one implementation):
//   Create(buckets, entries): an empty table; null when an argument is negative or an
//     allocation fails (nothing is kept then).
//   ResizeNoThrow(t, buckets, entries): a non-zero bucket count reallocates the heads
//     (new ones empty, chains not rebuilt: a non-empty table changes its bucket count with
//     Rehash); non-zero entries reallocates keys and links to entries + 1. 0, -5, or -1
//     for negative sizes or entries below count.
//   FindOrInsert(t, key): the entry equal to the key under the member's rule, else a new
//     entry chained at the end of its bucket.
//   Find(t, key): the entry, 0 when absent (an unhashed table is searched in order).
//   Rehash(t, buckets): buckets < 1 makes the table an unhashed array; otherwise every
//     entry is rechained, each chain listing its entries from the highest down.
//   RemoveLast(t): takes back the highest entry (used to undo an insertion whose value
//     storage could not follow).
//   Free(t): releases next, keys, heads and the header; null is ignored.
struct KeyTable1 : KeyTableData<1> {
  static KeyTable1* Create(int buckets, int entries);
  static void Free(KeyTable1* t);
  static int ResizeNoThrow(KeyTable1* t, int buckets, int entries);
  static int FindOrInsert(KeyTable1* t, const int* key);
  static int Find(const KeyTable1* t, const int* key);
  // Adds the key without looking for it; on a hashed table it goes to the front of its
  // chain. Works on unhashed tables too. The new entry, 0 when growth fails.
  static int Append(KeyTable1* t, const int* key);
  // Append that throws std::bad_alloc when a full table cannot grow.
  static int Insert(KeyTable1* t, const int* key);
  static void Clear(KeyTable1* t);
  static int Rehash(KeyTable1* t, int buckets);
  static void RemoveLast(KeyTable1* t);
  // 1 when the key was removed, 0 when absent; the last entry moves into the freed slot
  // (see KeyTable2::Remove).
  static int Remove(KeyTable1* t, const int* key);
};

struct KeyTable2 : KeyTableData<2> {
  static KeyTable2* Create(int buckets, int entries);
  static void Free(KeyTable2* t);
  static int ResizeNoThrow(KeyTable2* t, int buckets, int entries);
  static int FindOrInsert(KeyTable2* t, const int* key);
  static int Find(const KeyTable2* t, const int* key);
  // Appends without looking first; the new entry, 0 when growth fails.
  static int InsertNoThrow(KeyTable2* t, const int* key);
  // Throwing forms. Resize(t, b, c): a non-zero b reallocates the heads (new ones empty,
  // no rehash, so only while the table is empty), a non-zero c the keys and links;
  // std::bad_alloc leaves the sizes recorded as they were. FindOrInsertRecovery: 0 at once
  // for an unhashed table, else FindOrInsert, throwing when it cannot grow.
  static int Insert(KeyTable2* t, const int* key);
  static void Resize(KeyTable2* t, int buckets, int entries);
  static int FindOrInsertRecovery(KeyTable2* t, const int* key);
  // Adds the pair (either order) unless the table holds it; true when added. Works on
  // unhashed tables too; std::bad_alloc when a full table cannot grow.
  static bool InsertIfAbsent(KeyTable2* t, const int* key);
  // The wrap engines' name for FindOrInsert.
  static int FindOrInsertWrap(KeyTable2* t, const int* key) { return FindOrInsert(t, key); }
  // 1 when the pair (either order) was removed, 0 when absent. The last entry moves into
  // the freed slot, so entries stay dense and the moved key changes its entry number.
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
  // Throwing forms, as KeyTable2's; InsertRecovery is Insert throwing std::bad_alloc
  // when a full table cannot grow.
  static void Resize(KeyTable3* t, int buckets, int entries);
  static int FindOrInsertRecovery(KeyTable3* t, const int* key);
  static int InsertRecovery(KeyTable3* t, const int* key);
  static void Clear(KeyTable3* t);
  static int Rehash(KeyTable3* t, int buckets);
  static void RemoveLast(KeyTable3* t);
  // Removes the entry of the triple (in any order) that Find returns, the first met on
  // its chain when Insert stored equal keys; 1 when removed, 0 when absent. The last
  // entry moves into the freed slot (see KeyTable2::Remove).
  static int Remove(KeyTable3* t, const int* key);
};

struct KeyTable4 : KeyTableData<4> {
  static KeyTable4* Create(int buckets, int entries);
  static void Free(KeyTable4* t);
  static int ResizeNoThrow(KeyTable4* t, int buckets, int entries);
  static int FindOrInsert(KeyTable4* t, const int* key);
  static int Find(const KeyTable4* t, const int* key);
  // Appends without looking first; the new entry, 0 when growth fails.
  static int InsertNoThrow(KeyTable4* t, const int* key);
  // Throwing forms, as KeyTable2's.
  static int Insert(KeyTable4* t, const int* key);
  static void Resize(KeyTable4* t, int buckets, int entries);
};

struct KeyTable5 : KeyTableData<5> {
  static KeyTable5* Create(int buckets, int entries);
  static void Free(KeyTable5* t);
  static int ResizeNoThrow(KeyTable5* t, int buckets, int entries);
  static int FindOrInsert(KeyTable5* t, const int* key);
  static int Find(const KeyTable5* t, const int* key);
  // Appends without looking first; the new entry, 0 when growth fails.
  static int InsertNoThrow(KeyTable5* t, const int* key);
  static void RemoveLast(KeyTable5* t);
};

// A key table with one int value per entry: values[e] belongs to key entry e.
template <class Keys>
struct KeyValueMap {
  Keys* keyTable;
  int valueCapacity;
  int* values;  // valueCapacity + 1 ints, not cleared on growth
};

// Every map below shares these rules:
//   Create(buckets, entries): key table of those sizes, value array of entries + 1 ints;
//     null when buckets < 1 or anything fails (nothing is kept then).
//   Resize(map, buckets, entries): a non-zero entries regrows the value array and the key
//     entries and links to entries + 1; then a non-zero buckets regrows the bucket heads
//     (new buckets empty). 0, -5 (arrays already regrown stay), -1 for bad sizes.
//   Insert(map, key, value): find-or-insert the key, make the value array follow the key
//     table when the entry lies past it, store the value. The entry, 0 when the map could
//     not grow (a key that was new is taken back then, so the map is unchanged).
//   Free(map): key table, value array, header; null is ignored.

// One-int keys with a value: the legacy int map.
struct LegacyIntMap : KeyValueMap<KeyTable1> {
  static LegacyIntMap* Create(int buckets, int entries);
  static LegacyIntMap* Create(int n) { return Create(n, n); }
  static void Free(LegacyIntMap* map);
  static int Resize(LegacyIntMap* map, int buckets, int entries);
  static int Resize(LegacyIntMap* map, int n) { return Resize(map, 0, n); }
  static int Insert(LegacyIntMap* map, int key, int value);
};

struct KeyTable5Map : KeyValueMap<KeyTable5> {
  static KeyTable5Map* Create(int buckets, int entries);
  static int ResizeNoThrow(KeyTable5Map* map, int buckets, int entries);
  static int Insert(KeyTable5Map* map, const int* key, int value);
  // The entry of the key (the KeyTable5 rule), 0 when absent or for a null map.
  static int Find(const KeyTable5Map* map, const int* key);
  static void Free(KeyTable5Map* map);
};

// Pair keys (either order, the KeyTable2 rule) with one int value per entry.
struct KeyTable2Map : KeyValueMap<KeyTable2> {
  static KeyTable2Map* Create(int buckets, int entries);
  static int ResizeNoThrow(KeyTable2Map* map, int buckets, int entries);
  static int Insert(KeyTable2Map* map, const int* key, int value);
  // The entry of the pair, 0 when absent or for a null map.
  static int Find(const KeyTable2Map* map, const int* key);
  static void Free(KeyTable2Map* map);
};

// Three-int keys with a value (oriented-triangle maps of the local operators). This is
// the record the other subsystems call `KeyTable`.
struct KeyTable3Map : KeyValueMap<KeyTable3> {
  static KeyTable3Map* Create(int buckets, int entries);
  // A map needs buckets, so the one-size form uses the size for both.
  static KeyTable3Map* Create(int n) { return Create(n, n); }
  static void Free(KeyTable3Map* map);
  // For a non-zero n: the value array to n + 1 ints, the entries to n + 1 triples (and the
  // links when hashed, link 0 = 0), both capacities n. For a non-zero bucket count: the
  // heads to that many ints, new ones zeroed. 0, or -5 (what was reallocated stays).
  static int ResizeNoThrow2(KeyTable3Map* map, int buckets, int entries);
  static int ResizeNoThrow2(KeyTable3Map* map, int entries) { return ResizeNoThrow2(map, 0, entries); }
  // Keys match in any order (the KeyTable3 rule).
  static int Insert(KeyTable3Map* map, const int* key, int value);
  // Oriented triangles: keys match up to cyclic rotation only, so (a, b, c) and (a, c, b)
  // are two keys. A map filled by InsertOriented is read by FindOriented (the entry, 0
  // when absent or for a null map); mixing in the any-order Insert would merge the two.
  static int InsertOriented(KeyTable3Map* map, const int* key, int value);
  static int FindOriented(const KeyTable3Map* map, const int* key);
};
using KeyTable = KeyTable3Map;

// Pair keys (either order, the KeyTable2 rule) with three int values per entry: values
// 3e, 3e + 1 and 3e + 2 belong to key entry e, entry 0 included. Create and Free as the
// maps above. ResizeNoThrow(map, buckets, entries): for a non-zero entries, the value
// array to entries + 1 triples, then the key entries to entries + 1 pairs and (when
// hashed) the links, link 0 = 0, both capacities entries; then for a non-zero bucket
// count the heads, new ones zeroed. 0, -5 at the first failed reallocation (the earlier
// ones stay), -1 for negative sizes or entries below the count.
struct KeyTable2x3 : KeyValueMap<KeyTable2> {
  static constexpr int kValueWidth = 3;
  static KeyTable2x3* Create(int buckets, int entries);
  static void Free(KeyTable2x3* map);
  static int ResizeNoThrow(KeyTable2x3* map, int buckets, int entries);
  static int* ValuesOf(KeyTable2x3* map, int e) { return map->values + static_cast<long>(kValueWidth) * e; }
};

}  // namespace kyt::kernel
