#pragma once
// The keyed multimaps of the boundary layers and the regular fill, on the layout of
// multi_map.hpp (the same insertion step as LegacyMultiMap::AddItem, which returns the
// entry here): RowHashTable, one-int keys, and IdTable, two-int keys in either order.
// Entries are 1-based item indices; the item pool grows by max(capacity / 5, 11).
#include "foundation/containers/multi_map.hpp"

namespace kyt::kernel {

// The boundary layers' and the regular fill's names for the insertion into a
// LegacyMultiMap (made by LegacyMultiMap::Create, freed by LegacyMultiMap::Free).
namespace RowHashTable {
// Adds the value under the key unless the key's chain holds it. The entry (1-based item
// index) holding the value either way; 0 when the key table, the rows or the item pool
// could not grow (the map is then as it was).
int Insert(LegacyMultiMap* map, int key, int value);
}  // namespace RowHashTable

// Values under two-int keys taken in either order (a key table of KeyTable2), one int
// per item, at most once per key; a value's chain is (uint32)value mod width, bit 31
// cleared. The edge-triangle table of the layer size update is one: keyed by an edge's
// vertex pair, holding its triangles.
struct IdTable : MultiMapData<KeyTable2, 1> {
  // Key table of n buckets and room for m keys, m rows of w empty chains, room for m * f
  // values. Null when n < 1, w < 1, m or f is negative, or an allocation fails (nothing
  // stays allocated then).
  static IdTable* Create(int n, int m, int w, int f);
  // The entry holding the value under the pair (inserted when absent, the key as well);
  // 0 when something could not grow, the table then holding what it held before.
  static int Find(IdTable* table, const int* pair, int value);
  static int Find(IdTable* table, int a, int b, int value) {
    const int pair[2] = {a, b};
    return Find(table, pair, value);
  }
  // Each non-zero size regrows its part: the key buckets (only while no key is stored),
  // the key room with the rows, the value pool. 0; -5 when a reallocation fails, -1 for a
  // size below what is in use; the table stays usable with its contents either way.
  static int Resize(IdTable* table, int buckets, int rows, int values);
  static void Free(IdTable* table);
};

}  // namespace kyt::kernel
