/*
 * Keeps fixed-width integer keys in a dense array of entries and, when the table has buckets,
 * links the entries into chains by entry number, with 0 ending a chain. One set of templates does
 * the work for all widths: BucketOf picks the chain, an Equal struct decides which keys match, and
 * the public members merely bind a width and a rule to a template. Growth replaces the arrays but
 * leaves the chains valid, because links are numbers and not pointers. Maps pair a key table with
 * a value array indexed by the same entry number, so both must cover an entry before its value is
 * written. Changing the hash, an equality rule or the numbering of entries affects all of these
 * operations together.
 */
#include "foundation/containers/key_table.hpp"

#include <algorithm>
#include <climits>
#include <cstddef>

#include "foundation/containers/allocator.hpp"
#include "foundation/errors/result_codes.hpp"

namespace kyt::kernel {

bool SameUnorderedPair(const int* a, const int* b) {
  return (a[0] == b[0] && a[1] == b[1]) || (a[0] == b[1] && a[1] == b[0]);
}

// Match a[0] with one of b's ints; whichever equal one is taken, the two left over must
// be the same pair.
bool SameUnorderedTriple(const int* a, const int* b) {
  // Example: a = (1, 1, 2), b = (2, 1, 1). a[0] matches b[1], rest becomes (2, 1), and the pair
  // (1, 2) equals it in swapped order. Against b = (1, 2, 2) rest is (2, 2), which (1, 2) does not
  // match, so repeated ints are counted correctly.
  int rest[2];
  if (a[0] == b[0]) {
    rest[0] = b[1];
    rest[1] = b[2];
  } else if (a[0] == b[1]) {
    rest[0] = b[0];
    rest[1] = b[2];
  } else if (a[0] == b[2]) {
    rest[0] = b[0];
    rest[1] = b[1];
  } else {
    return false;
  }
  return SameUnorderedPair(a + 1, rest);
}

namespace {

// ---- equality rules ---------------------------------------------------------------

bool SamePair(const int* a, const int* b) { return SameUnorderedPair(a, b); }
bool SameTripleAnyOrder(const int* a, const int* b) { return SameUnorderedTriple(a, b); }

// Tries the three rotations of b. For a = (1, 2, 3) and b = (3, 1, 2), r = 1 reads b as 1, 2, 3
// and matches; b = (1, 3, 2) matches at no r because its direction is reversed.
bool SameTripleCyclic(const int* a, const int* b) {
  for (int r = 0; r < 3; ++r) {
    if (a[0] == b[r] && a[1] == b[(r + 1) % 3] && a[2] == b[(r + 2) % 3]) return true;
  }
  return false;
}

// The Equal structs pass an equality rule as a type to FindOrInsert, Find and Remove. A rule may
// only equate keys that BucketOf sends to the same bucket: a search walks a single chain, so an
// equal key in another bucket would never be found.
struct Equal1 {
  static bool Same(const int* a, const int* b) { return a[0] == b[0]; }
};
struct Equal2 {
  static bool Same(const int* a, const int* b) { return SamePair(a, b); }
};
struct Equal3 {
  static bool Same(const int* a, const int* b) { return SameTripleAnyOrder(a, b); }
};
// Stricter than Equal3 but with the same hash, so both rules can search the same table; reversed
// triples share a bucket and are told apart here.
struct Equal3Cyclic {
  static bool Same(const int* a, const int* b) { return SameTripleCyclic(a, b); }
};
// The first int is tied to its place: (7, 1, 2, 3) equals (7, 3, 1, 2) but not (1, 7, 2, 3),
// although all three have the product 42 and share a chain.
struct Equal4 {
  static bool Same(const int* a, const int* b) { return a[0] == b[0] && SameTripleAnyOrder(a + 1, b + 1); }
};
// Example: (1, 2, 3, 4, 5) equals (2, 1, 4, 5, 3), but not (2, 1, 4, 3, 5), whose last three ints
// run the other way round.
struct Equal5 {
  static bool Same(const int* a, const int* b) { return SamePair(a, b) && SameTripleCyclic(a + 2, b + 2); }
};

// ---- layout helpers ---------------------------------------------------------------

template <int W>
using Table = KeyTableData<W>;

// One-int keys need their own function because the product rule replaces a leading 0 by 1: with 10
// buckets, key 0 goes to bucket 0 here but would go to bucket 1 there. For wider keys (3, 5) and
// (5, 3) both give 15, which is bucket 1 of 7.
template <int W>
std::uint32_t BucketOf(const int* key, int buckets) {
  if constexpr (W == 1) {
    return KeyBucket1(key[0], buckets);
  } else {
    return KeyBucketProduct(key, W, buckets);
  }
}

// Entry e starts at int e * W, so with W = 3 entry 2 occupies keys[6] to keys[8]. The ints of
// entry 0 are never a key, which leaves 0 free to mean absent or end of chain.
template <int W>
int* KeyAt(Table<W>* t, int e) { return t->keys + static_cast<std::size_t>(e) * W; }
template <int W>
const int* KeyAt(const Table<W>* t, int e) { return t->keys + static_cast<std::size_t>(e) * W; }

// Callers test this before reading heads: for a bucket count of 0 the bucket functions still
// answer 0, which would index an array that does not exist.
template <int W>
bool IsHashed(const Table<W>* t) { return t->bucketCount > 0 && t->heads != nullptr; }

template <int W>
bool ReallocKeys(Table<W>* t, int n) {
  // One slot more than n because entries start at 1; 21 triples take 66 ints. The cast comes first
  // so that the addition and the product are done in size_t, not int.
  int* keys = Allocator::Resize(t->keys, (static_cast<std::size_t>(n) + 1) * W);
  if (keys == nullptr) return false;
  t->keys = keys;
  return true;
}

template <int W>
bool ReallocNext(Table<W>* t, int n) {
  int* next = Allocator::Resize(t->next, static_cast<std::size_t>(n) + 1);
  if (next == nullptr) return false;
  t->next = next;
  // Only link 0 is set. Links of new entries stay unset until an insertion writes them, so nothing
  // may follow next[e] for an e above count.
  t->next[0] = 0;
  return true;
}

// Heads to b ints; the ones past the old bucket count start empty.
template <int W>
bool ReallocHeads(Table<W>* t, int b) {
  int* heads = Allocator::Resize(t->heads, static_cast<std::size_t>(b));
  if (heads == nullptr) return false;
  for (int i = std::max(t->bucketCount, 0); i < b; ++i) heads[i] = 0;
  t->heads = heads;
  return true;
}

// Entry arrays first, heads last, each size recorded only once its arrays are in place:
// a failure part-way leaves a table whose count, capacity, bucket count and chains are
// those of before (some arrays may be larger, which is harmless).
template <int W>
int Resize(Table<W>* t, int buckets, int entries) {
  if (t == nullptr || buckets < 0 || entries < 0) return kFailed;
  if (entries > 0 && entries < t->count) return kFailed;  // would drop live entries
  const bool becomesHashed = t->bucketCount <= 0 && buckets > 0;
  // Counts a table that is about to receive its first heads as hashed, so its links are allocated
  // along with its keys. Sizes 8 and 10 at width 3 give 33 key ints, 11 links and 8 heads.
  const bool hashed = t->bucketCount > 0 || buckets > 0;
  if (entries > 0) {
    if (!ReallocKeys(t, entries)) return kNoMemory;
    if (hashed && !ReallocNext(t, entries)) return kNoMemory;
    t->capacity = entries;
  } else if (becomesHashed && t->capacity > 0) {
    // Links were not kept while the table was unhashed.
    if (!ReallocNext(t, t->capacity)) return kNoMemory;
  }
  if (buckets > 0) {
    if (!ReallocHeads(t, buckets)) return kNoMemory;
    // Recorded after ReallocHeads, which reads the old bucket count to know which heads are new
    // and must be emptied.
    t->bucketCount = buckets;
  }
  return 0;
}

// One growth step of a full table: capacity + max(capacity / 17, 21).
template <int W>
bool GrowEntries(Table<W>* t) {
  // The step is 21 up to a capacity of 373; from 374 on capacity / 17 is larger, so 374 grows to
  // 396. The test that follows keeps the sum within an int.
  const int step = std::max(t->capacity / 17, 21);
  if (t->capacity > INT_MAX - step) return false;
  // Zero buckets means the heads are left alone, so a bucket number computed before the growth is
  // still right after it.
  return Resize(t, 0, t->capacity + step) == 0;
}

template <int W>
void StoreKey(Table<W>* t, int e, const int* key) {
  int* dst = KeyAt(t, e);
  for (int i = 0; i < W; ++i) dst[i] = key[i];
}

// Walks the whole chain before adding, so last ends as its tail and the new entry is hung there.
// An unhashed table is refused with 0; keys go into such a table through PushFront.
template <int W, class Eq>
int FindOrInsert(Table<W>* t, const int* key) {
  if (t == nullptr || !IsHashed(t)) return 0;
  const std::uint32_t b = BucketOf<W>(key, t->bucketCount);
  int last = 0;
  for (int e = t->heads[b]; e != 0; e = t->next[e]) {
    if (Eq::Same(KeyAt(t, e), key)) return e;
    last = e;
  }
  // The key is copied after this growth, so it must not point into the table's own key array,
  // which the growth may replace.
  if (t->count >= t->capacity && !GrowEntries(t)) return 0;
  const int e = ++t->count;
  StoreKey(t, e, key);
  // The slot may hold an old link, since neither RemoveLast nor Clear resets links; without this
  // the chain could run on into unrelated entries.
  t->next[e] = 0;
  if (last != 0) {
    t->next[last] = e;
  } else {
    t->heads[b] = e;
  }
  return e;
}

// When equal keys were pushed one after another, a hashed table yields the newest, at the front of
// the chain, while an unhashed one yields the oldest, because it is scanned from entry 1.
template <int W, class Eq>
int Find(const Table<W>* t, const int* key) {
  if (t == nullptr || t->count <= 0) return 0;
  if (!IsHashed(t)) {
    for (int e = 1; e <= t->count; ++e) {
      if (Eq::Same(KeyAt(t, e), key)) return e;
    }
    return 0;
  }
  for (int e = t->heads[BucketOf<W>(key, t->bucketCount)]; e != 0; e = t->next[e]) {
    if (Eq::Same(KeyAt(t, e), key)) return e;
  }
  return 0;
}

// Adds the key without a search; on a hashed table at the front of its chain.
template <int W>
int PushFront(Table<W>* t, const int* key) {
  if (t == nullptr) return 0;
  if (t->count >= t->capacity && !GrowEntries(t)) return 0;
  const int e = ++t->count;
  StoreKey(t, e, key);
  if (IsHashed(t)) {
    const std::uint32_t b = BucketOf<W>(key, t->bucketCount);
    // The old head must be saved in the new entry's link before the head is overwritten, or the
    // rest of the chain would be lost.
    t->next[e] = t->heads[b];
    t->heads[b] = e;
  }
  return e;
}

// Keeps the arrays and their sizes for reuse. With 800 buckets, up to 100 entries are cleared key
// by key and more by filling all heads. The first way hashes the stored keys again, so a key
// changed in place since it was linked would leave its old bucket pointing at a dead entry.
template <int W>
void Clear(Table<W>* t) {
  if (t == nullptr) return;
  if (t->heads != nullptr && t->bucketCount > 0) {
    // Every non-empty bucket heads the chain of a stored key: a table holding few keys
    // (the usual case of a workspace cleared for each use) empties just their buckets.
    if (t->count <= t->bucketCount / 8) {
      for (int e = 1; e <= t->count; ++e) t->heads[BucketOf<W>(KeyAt(t, e), t->bucketCount)] = 0;
    } else {
      std::fill_n(t->heads, t->bucketCount, 0);
    }
  }
  t->count = 0;
}

template <int W>
int Rehash(Table<W>* t, int buckets) {
  if (t == nullptr) return kFailed;
  // Keys, count and capacity survive. Afterwards Find scans linearly, PushFront still adds, and
  // FindOrInsert returns 0 until the table gets buckets again.
  if (buckets < 1) {
    Allocator::Free(t->next);
    Allocator::Free(t->heads);
    t->next = nullptr;
    t->heads = nullptr;
    t->bucketCount = 0;
    return 0;
  }
  if (buckets != t->bucketCount) {
    // Raises the entry capacity to at least the bucket count: capacity 21 with 50 buckets becomes
    // 50, while capacity 100 stays.
    const int n = std::max(t->capacity, buckets);
    if (n > t->capacity || t->keys == nullptr) {
      if (!ReallocKeys(t, n)) return kNoMemory;
    }
    // Links are (re)made even at the same capacity: an unhashed table has none.
    if (n > t->capacity || t->bucketCount <= 0 || t->next == nullptr) {
      if (!ReallocNext(t, n)) return kNoMemory;
    }
    // Set only when both entry arrays hold n; a failure above returns with the old capacity, which
    // the arrays still cover.
    t->capacity = n;
    if (!ReallocHeads(t, buckets)) return kNoMemory;
    t->bucketCount = buckets;
  }
  for (int i = 0; i < t->bucketCount; ++i) t->heads[i] = 0;
  for (int e = 0; e <= t->capacity; ++e) t->next[e] = 0;
  // Pushing each entry to the front while counting upward turns entries 1, 4 and 6 of one bucket
  // into the chain 6, 4, 1. This can change which of several equal keys Find meets first.
  for (int e = 1; e <= t->count; ++e) {
    const std::uint32_t b = BucketOf<W>(KeyAt(t, e), t->bucketCount);
    t->next[e] = t->heads[b];
    t->heads[b] = e;
  }
  return 0;
}

// Unlinks entry e of bucket b from its chain; false when it is not on that chain.
template <int W>
bool Unlink(Table<W>* t, std::uint32_t b, int e) {
  int prev = 0;
  int x = t->heads[b];
  while (x != 0 && x != e) {
    prev = x;
    x = t->next[x];
  }
  if (x != e) return false;
  if (prev != 0) {
    t->next[prev] = t->next[e];
  } else {
    t->heads[b] = t->next[e];
  }
  return true;
}

// Only the highest entry can be dropped without moving another, so all remaining entry numbers
// stay valid. The bucket is found from the stored key, which must still be the one that was
// linked.
template <int W>
void RemoveLast(Table<W>* t) {
  if (t == nullptr || t->count <= 0) return;
  const int last = t->count;
  if (IsHashed(t)) Unlink(t, BucketOf<W>(KeyAt(t, last), t->bucketCount), last);
  --t->count;
}

// Removes the first entry equal to the key. The last entry moves into the freed slot, so
// the entries stay 1..count: the link that reached the last entry (its predecessor's, or
// its bucket head) now reaches the freed slot, which takes the last key and its link.
template <int W, class Eq>
int Remove(Table<W>* t, const int* key) {
  if (t == nullptr || t->count <= 0) return 0;
  const int e = Find<W, Eq>(t, key);
  if (e == 0) return 0;
  const bool hashed = IsHashed(t);
  // Unlinking e must come before the search for the last entry's predecessor, since that
  // predecessor may be e. Example: chain 1, 3, 5 with count 5, removing 3. This leaves 1, 5; then
  // next[1] becomes 3, next[3] takes the 0 of next[5], key 5 is copied to slot 3, and the chain is
  // 1, 3 with count 4.
  if (hashed) Unlink(t, BucketOf<W>(KeyAt(t, e), t->bucketCount), e);
  const int last = t->count;
  if (e != last) {
    if (hashed) {
      const std::uint32_t b = BucketOf<W>(KeyAt(t, last), t->bucketCount);
      int prev = 0;
      int x = t->heads[b];
      while (x != 0 && x != last) {
        prev = x;
        x = t->next[x];
      }
      if (x == last) {
        if (prev != 0) {
          t->next[prev] = e;
        } else {
          t->heads[b] = e;
        }
      }
      t->next[e] = t->next[last];
    }
    StoreKey(t, e, KeyAt(t, last));
  }
  if (hashed) t->next[last] = 0;
  // Data kept elsewhere by entry number is not moved. A caller with such data has to find e and
  // note the last entry beforehand, because the result says only that a removal took place.
  --t->count;
  return 1;
}

// Also takes a half-built table from CreateTable: the header starts zeroed, so arrays not yet
// allocated are null.
template <class T>
void FreeTable(T* t) {
  if (t == nullptr) return;
  Allocator::Free(t->next);
  Allocator::Free(t->keys);
  Allocator::Free(t->heads);
  Allocator::Free(t);
}

template <class T>
T* CreateTable(int buckets, int entries) {
  if (buckets < 0 || entries < 0) return nullptr;
  T* t = Allocator::AllocZeroed<T>(1);
  if (t == nullptr) return nullptr;
  // The zeroed header looks to Resize like an empty table with no arrays, so creation and later
  // resizing share one path. Zero buckets yields a plain key array without links.
  if (Resize<T::kWidth>(t, buckets, entries) != 0) {
    FreeTable(t);
    return nullptr;
  }
  return t;
}

// ---- maps -------------------------------------------------------------------------

// `Width` ints of value per entry, entry 0 included.
template <class Map, class Keys, int Width = 1>
Map* CreateMap(int buckets, int entries) {
  // A map without buckets is refused because Insert relies on FindOrInsert, which needs a hashed
  // table.
  if (buckets < 1 || entries < 0) return nullptr;
  Map* map = Allocator::AllocZeroed<Map>(1);
  if (map == nullptr) return nullptr;
  map->keyTable = CreateTable<Keys>(buckets, entries);
  // For 10 entries this is 11 ints at width 1 and 33 at width 3. The ints are not set here, so a
  // value may be read only after it was stored for that entry.
  map->values = Allocator::Alloc<int>((static_cast<std::size_t>(entries) + 1) * Width);
  if (map->keyTable == nullptr || map->values == nullptr) {
    FreeTable(map->keyTable);
    Allocator::Free(map->values);
    Allocator::Free(map);
    return nullptr;
  }
  map->valueCapacity = entries;
  return map;
}

template <class Map, int Width = 1>
int ResizeMap(Map* map, int buckets, int entries) {
  if (map == nullptr || map->keyTable == nullptr || buckets < 0 || entries < 0) return kFailed;
  auto* keys = map->keyTable;
  if (entries > 0) {
    // Resize makes the same test, but it has to be made here first, before the value array is
    // shrunk below the live entries.
    if (entries < keys->count) return kFailed;
    int* values = Allocator::Resize(map->values, (static_cast<std::size_t>(entries) + 1) * Width);
    if (values == nullptr) return kNoMemory;
    map->values = values;
    map->valueCapacity = entries;
    if (const int rc = Resize(keys, 0, entries); rc != 0) return rc;
  }
  if (buckets > 0) return Resize(keys, buckets, 0);
  return 0;
}

template <class Map>
void FreeMap(Map* map) {
  if (map == nullptr) return;
  FreeTable(map->keyTable);
  Allocator::Free(map->values);
  Allocator::Free(map);
}

// Uses ResizeMap with its default width, so it fits only maps with one int per entry. KeysOps
// supplies the equality rule through FindOrInsert and the undo through RemoveLast.
template <class Map, class KeysOps>
int InsertIntoMap(Map* map, const int* key, int value) {
  if (map == nullptr || map->keyTable == nullptr) return 0;
  auto* keys = map->keyTable;
  // Tells a new key from one already present: on failure only a new key is taken back, an existing
  // one stays.
  const int before = keys->count;
  const int e = KeysOps::FindOrInsert(keys, key);
  if (e == 0) return 0;
  // The key table grows by itself, so it can run ahead of the values. In a map created with 0
  // entries, the first insertion grows the keys to 21; entry 1 lies past value capacity 0, and the
  // values are then brought to 21 as well.
  if (e > map->valueCapacity && ResizeMap(map, 0, keys->capacity) != 0) {
    if (keys->count > before) KeysOps::RemoveLast(keys);
    return 0;
  }
  // For a key already present this replaces the earlier value.
  map->values[e] = value;
  return e;
}

}  // namespace

// ---- storage of every width ---------------------------------------------------------

template <int Width>
int ResizeKeyStorage(KeyTableData<Width>* t, int buckets, int entries) {
  return kernel::Resize<Width>(t, buckets, entries);
}
template <int Width>
int PushFrontKey(KeyTableData<Width>* t, const int* key) {
  return PushFront<Width>(t, key);
}
template <int Width>
void FreeKeyStorage(KeyTableData<Width>* t) {
  FreeTable(t);
}

// The template bodies are visible only here, so other sources can link only to the widths listed;
// a further width needs its own three lines.
template int ResizeKeyStorage<1>(KeyTableData<1>*, int, int);
template int ResizeKeyStorage<2>(KeyTableData<2>*, int, int);
template int ResizeKeyStorage<3>(KeyTableData<3>*, int, int);
template int ResizeKeyStorage<4>(KeyTableData<4>*, int, int);
template int ResizeKeyStorage<5>(KeyTableData<5>*, int, int);
template int PushFrontKey<1>(KeyTableData<1>*, const int*);
template int PushFrontKey<2>(KeyTableData<2>*, const int*);
template int PushFrontKey<3>(KeyTableData<3>*, const int*);
template int PushFrontKey<4>(KeyTableData<4>*, const int*);
template int PushFrontKey<5>(KeyTableData<5>*, const int*);
template void FreeKeyStorage<1>(KeyTableData<1>*);
template void FreeKeyStorage<2>(KeyTableData<2>*);
template void FreeKeyStorage<3>(KeyTableData<3>*);
template void FreeKeyStorage<4>(KeyTableData<4>*);
template void FreeKeyStorage<5>(KeyTableData<5>*);

// ---- KeyTable1 --------------------------------------------------------------------

KeyTable1* KeyTable1::Create(int buckets, int entries) { return CreateTable<KeyTable1>(buckets, entries); }
void KeyTable1::Free(KeyTable1* t) { FreeTable(t); }
int KeyTable1::ResizeNoThrow(KeyTable1* t, int buckets, int entries) { return kernel::Resize<1>(t, buckets, entries); }
// The kernel:: prefix is needed: inside a member, a plain FindOrInsert would name the member
// itself and hide the template.
int KeyTable1::FindOrInsert(KeyTable1* t, const int* key) { return kernel::FindOrInsert<1, Equal1>(t, key); }
int KeyTable1::Find(const KeyTable1* t, const int* key) { return kernel::Find<1, Equal1>(t, key); }
int KeyTable1::Append(KeyTable1* t, const int* key) { return PushFront<1>(t, key); }
void KeyTable1::Clear(KeyTable1* t) { kernel::Clear<1>(t); }
int KeyTable1::Rehash(KeyTable1* t, int buckets) { return kernel::Rehash<1>(t, buckets); }
void KeyTable1::RemoveLast(KeyTable1* t) { kernel::RemoveLast<1>(t); }
int KeyTable1::Remove(KeyTable1* t, const int* key) { return kernel::Remove<1, Equal1>(t, key); }

// ---- KeyTable2 --------------------------------------------------------------------

KeyTable2* KeyTable2::Create(int buckets, int entries) { return CreateTable<KeyTable2>(buckets, entries); }
void KeyTable2::Free(KeyTable2* t) { FreeTable(t); }
int KeyTable2::ResizeNoThrow(KeyTable2* t, int buckets, int entries) { return kernel::Resize<2>(t, buckets, entries); }
int KeyTable2::FindOrInsert(KeyTable2* t, const int* key) { return kernel::FindOrInsert<2, Equal2>(t, key); }
int KeyTable2::Find(const KeyTable2* t, const int* key) { return kernel::Find<2, Equal2>(t, key); }
int KeyTable2::InsertNoThrow(KeyTable2* t, const int* key) { return PushFront<2>(t, key); }
void KeyTable2::Clear(KeyTable2* t) { kernel::Clear<2>(t); }
int KeyTable2::Rehash(KeyTable2* t, int buckets) { return kernel::Rehash<2>(t, buckets); }

int KeyTable2::Remove(KeyTable2* t, const int* key) { return kernel::Remove<2, Equal2>(t, key); }

// ---- KeyTable3 --------------------------------------------------------------------

KeyTable3* KeyTable3::Create(int buckets, int entries) { return CreateTable<KeyTable3>(buckets, entries); }
void KeyTable3::Free(KeyTable3* t) { FreeTable(t); }
int KeyTable3::ResizeNoThrow(KeyTable3* t, int buckets, int entries) { return kernel::Resize<3>(t, buckets, entries); }
int KeyTable3::FindOrInsert(KeyTable3* t, const int* key) { return kernel::FindOrInsert<3, Equal3>(t, key); }
// Stores (1, 2, 3) and (1, 3, 2) as two entries of one bucket. Find and Remove on the same table
// use the any-order rule and take whichever comes first on the chain.
int KeyTable3::FindOrInsertCopy(KeyTable3* t, const int* key) {
  return kernel::FindOrInsert<3, Equal3Cyclic>(t, key);
}
int KeyTable3::Find(const KeyTable3* t, const int* key) { return kernel::Find<3, Equal3>(t, key); }
int KeyTable3::Insert(KeyTable3* t, const int* key) { return PushFront<3>(t, key); }
void KeyTable3::Clear(KeyTable3* t) { kernel::Clear<3>(t); }
int KeyTable3::Rehash(KeyTable3* t, int buckets) { return kernel::Rehash<3>(t, buckets); }
void KeyTable3::RemoveLast(KeyTable3* t) { kernel::RemoveLast<3>(t); }
int KeyTable3::Remove(KeyTable3* t, const int* key) { return kernel::Remove<3, Equal3>(t, key); }

// ---- KeyTable4 and KeyTable5 ------------------------------------------------------

KeyTable4* KeyTable4::Create(int buckets, int entries) { return CreateTable<KeyTable4>(buckets, entries); }
void KeyTable4::Free(KeyTable4* t) { FreeTable(t); }
int KeyTable4::ResizeNoThrow(KeyTable4* t, int buckets, int entries) { return kernel::Resize<4>(t, buckets, entries); }
int KeyTable4::FindOrInsert(KeyTable4* t, const int* key) { return kernel::FindOrInsert<4, Equal4>(t, key); }
int KeyTable4::Find(const KeyTable4* t, const int* key) { return kernel::Find<4, Equal4>(t, key); }
int KeyTable4::InsertNoThrow(KeyTable4* t, const int* key) { return PushFront<4>(t, key); }

KeyTable5* KeyTable5::Create(int buckets, int entries) { return CreateTable<KeyTable5>(buckets, entries); }
void KeyTable5::Free(KeyTable5* t) { FreeTable(t); }
int KeyTable5::ResizeNoThrow(KeyTable5* t, int buckets, int entries) { return kernel::Resize<5>(t, buckets, entries); }
int KeyTable5::FindOrInsert(KeyTable5* t, const int* key) { return kernel::FindOrInsert<5, Equal5>(t, key); }
int KeyTable5::Find(const KeyTable5* t, const int* key) { return kernel::Find<5, Equal5>(t, key); }
int KeyTable5::InsertNoThrow(KeyTable5* t, const int* key) { return PushFront<5>(t, key); }
void KeyTable5::RemoveLast(KeyTable5* t) { kernel::RemoveLast<5>(t); }

// ---- maps -------------------------------------------------------------------------

LegacyIntMap* LegacyIntMap::Create(int buckets, int entries) {
  return CreateMap<LegacyIntMap, KeyTable1>(buckets, entries);
}
void LegacyIntMap::Free(LegacyIntMap* map) { FreeMap(map); }
int LegacyIntMap::Resize(LegacyIntMap* map, int buckets, int entries) { return ResizeMap(map, buckets, entries); }
int LegacyIntMap::Insert(LegacyIntMap* map, int key, int value) {
  // The address of the parameter is enough, because the key's int is copied into the table.
  return InsertIntoMap<LegacyIntMap, KeyTable1>(map, &key, value);
}

KeyTable5Map* KeyTable5Map::Create(int buckets, int entries) {
  return CreateMap<KeyTable5Map, KeyTable5>(buckets, entries);
}
int KeyTable5Map::ResizeNoThrow(KeyTable5Map* map, int buckets, int entries) {
  return ResizeMap(map, buckets, entries);
}
int KeyTable5Map::Insert(KeyTable5Map* map, const int* key, int value) {
  return InsertIntoMap<KeyTable5Map, KeyTable5>(map, key, value);
}
// The value is map->values at the returned entry; test for 0 first, since value slot 0 belongs to
// no key.
int KeyTable5Map::Find(const KeyTable5Map* map, const int* key) {
  return map == nullptr || map->keyTable == nullptr ? 0 : KeyTable5::Find(map->keyTable, key);
}
void KeyTable5Map::Free(KeyTable5Map* map) { FreeMap(map); }

namespace {
// The key operations InsertIntoMap needs, for the members without a public RemoveLast or
// with another equality rule.
struct KeyTable2Ops {
  static int FindOrInsert(KeyTable2* t, const int* key) { return KeyTable2::FindOrInsert(t, key); }
  static void RemoveLast(KeyTable2* t) { kernel::RemoveLast<2>(t); }
};
struct KeyTable3CyclicOps {
  static int FindOrInsert(KeyTable3* t, const int* key) { return KeyTable3::FindOrInsertCopy(t, key); }
  // Undoing works by entry number and needs no equality rule, so the ordinary RemoveLast serves
  // here too.
  static void RemoveLast(KeyTable3* t) { KeyTable3::RemoveLast(t); }
};
}  // namespace

KeyTable2Map* KeyTable2Map::Create(int buckets, int entries) {
  return CreateMap<KeyTable2Map, KeyTable2>(buckets, entries);
}
int KeyTable2Map::ResizeNoThrow(KeyTable2Map* map, int buckets, int entries) {
  return ResizeMap(map, buckets, entries);
}
int KeyTable2Map::Insert(KeyTable2Map* map, const int* key, int value) {
  return InsertIntoMap<KeyTable2Map, KeyTable2Ops>(map, key, value);
}
int KeyTable2Map::Find(const KeyTable2Map* map, const int* key) {
  return map == nullptr || map->keyTable == nullptr ? 0 : KeyTable2::Find(map->keyTable, key);
}
void KeyTable2Map::Free(KeyTable2Map* map) { FreeMap(map); }

KeyTable3Map* KeyTable3Map::Create(int buckets, int entries) {
  return CreateMap<KeyTable3Map, KeyTable3>(buckets, entries);
}
void KeyTable3Map::Free(KeyTable3Map* map) { FreeMap(map); }
int KeyTable3Map::ResizeNoThrow2(KeyTable3Map* map, int buckets, int entries) {
  return ResizeMap(map, buckets, entries);
}
int KeyTable3Map::Insert(KeyTable3Map* map, const int* key, int value) {
  return InsertIntoMap<KeyTable3Map, KeyTable3>(map, key, value);
}
int KeyTable3Map::InsertOriented(KeyTable3Map* map, const int* key, int value) {
  return InsertIntoMap<KeyTable3Map, KeyTable3CyclicOps>(map, key, value);
}
int KeyTable3Map::FindOriented(const KeyTable3Map* map, const int* key) {
  // Calls the template directly because KeyTable3::Find applies the any-order rule and could
  // return the reversed triangle.
  return map == nullptr || map->keyTable == nullptr ? 0 : kernel::Find<3, Equal3Cyclic>(map->keyTable, key);
}

KeyTable2x3* KeyTable2x3::Create(int buckets, int entries) {
  return CreateMap<KeyTable2x3, KeyTable2, kValueWidth>(buckets, entries);
}
void KeyTable2x3::Free(KeyTable2x3* map) { FreeMap(map); }
int KeyTable2x3::ResizeNoThrow(KeyTable2x3* map, int buckets, int entries) {
  // The width must be the one used in Create: 20 entries need 63 ints. Inserting into keyTable
  // directly does not enlarge the values, so this must have covered an entry before its three
  // values are written.
  return ResizeMap<KeyTable2x3, kValueWidth>(map, buckets, entries);
}

}  // namespace kyt::kernel
