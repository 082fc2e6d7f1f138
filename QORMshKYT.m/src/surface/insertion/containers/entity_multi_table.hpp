#pragma once
// A one-int key table whose every key owns a small hashed set of ordered id pairs (the
// oriented link edges around a vertex, say). The layout is the kernel multimap's: key
// entry e owns the row rows[(e - 1) * width .. e * width - 1] of chain heads; item i is
// the pair items[2i], items[2i + 1], chained through itemNext. A pair's chain in its row
// is the product rule of the key tables (first id, 1 when 0, times the second when not
// 0) modulo the width. Pairs are compared in order: (a, b) and (b, a) are two items.
//
// Items are appended and never moved, so their numbers stay valid; a removed item is
// unlinked only, and its number is handed out again only when it was the highest (the
// item count then drops by one). Rows follow the key capacity (new rows empty); items
// grow by max(capacity / 5, 11). A failed allocation throws std::bad_alloc and leaves
// the table as it was (a key added by the failing call is taken back).
#include <memory>

#include "foundation/containers/key_table.hpp"
#include "foundation/containers/multi_map.hpp"
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::surface {

class GeneralisedInsertionContext;

class EntityMultiTable : public kernel::MultiMapData<kernel::KeyTable1, 2> {
 public:
  // b key buckets and room for c keys, r chains per key and c x a items.
  // KernelException "Invalid mmap size" when b or r is below 1 or a size is negative or
  // too large; std::bad_alloc when an allocation fails (nothing stays allocated then).
  EntityMultiTable(int buckets, int keyCapacity, int rowBuckets, int itemsPerKey);
  ~EntityMultiTable();
  EntityMultiTable(const EntityMultiTable&) = delete;
  EntityMultiTable& operator=(const EntityMultiTable&) = delete;

  // Adds the pair to the key's set unless it is there; its item number (the existing
  // one for a present pair). 0 when the key index is not hashed.
  static int Add(EntityMultiTable& table, int key, const int* pair);
  // The item holding the pair in the key's set; 0 when absent.
  static int Find(const EntityMultiTable& table, int key, const int* pair);
  // Unlinks the pair from the key's set; its item number, 0 when absent (nothing
  // changes).
  static int RemovePair(EntityMultiTable& table, int key, const int* pair);

  // --- the link table of a generalised insertion (surface/insertion/front/front_link_table.cpp):
  // triangle (a, b, c) is stored as a:(b, c), b:(c, a) and c:(a, b), so that each vertex's
  // row is its link.
  // A table of the context's created triangles, in table order: bucket count and key
  // capacity the front-vertex count + 1, 11 row buckets, 11 items per key.
  static std::unique_ptr<EntityMultiTable> BuildFromTriangles(kernel::Kernel& k,
                                                              const GeneralisedInsertionContext& context);
  static void AddTriangle(EntityMultiTable& table, const int* triangle);
  // Moves v's triangles to r; those that also hold r are dropped.
  static void ReplaceVertex(EntityMultiTable& table, int v, int r);
  // Inserts both ends of every link edge of v into `set` as keys (a multimap's own key
  // table, or any one-int table; std::bad_alloc when it cannot grow).
  static void CollectNeighbours(const EntityMultiTable& table, int v, kernel::KeyTable1& set);
  // Appends every triangle once (unordered triples); the table grows by max(n/17, 21).
  static void CollectTriangles(const EntityMultiTable& table, kernel::KeyTable3* out);
  // The first pair of v's row; false when the row is empty or v has none.
  static bool FirstPair(const EntityMultiTable& table, int v, int* pair);

  // The chain of `pair` in the row of key entry e.
  std::uint32_t ChainOf(const int* pair) const { return kernel::KeyBucketProduct(pair, 2, width); }

 private:
  int* ChainHead(int entry, const int* pair) const;
  void Release() noexcept;
};

}  // namespace kyt::surface
