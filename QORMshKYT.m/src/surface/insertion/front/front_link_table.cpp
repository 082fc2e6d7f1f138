// The link table of a generalised insertion: the created triangles stored around their
// vertices, so that the driver can move a vertex's triangles to another vertex and read
// the triangles back.
#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "foundation/containers/int_hash_table.hpp"
#include "surface/insertion/containers/entity_multi_table.hpp"
#include "surface/insertion/front/generalised_insertion_context.hpp"

namespace kyt::surface {

namespace {

constexpr int kLinkRowBuckets = 11;
constexpr int kLinkItemsPerKey = 11;

// Every pair of the row of `key`, in slot order.
std::vector<std::array<int, 2>> RowPairs(const EntityMultiTable& t, int key) {
  std::vector<std::array<int, 2>> out;
  const int e = kernel::KeyTable1::Find(t.keys, &key);
  if (e == 0 || e > t.rowCapacity || t.rows == nullptr) return out;
  for (int slot = 0; slot < t.width; ++slot) {
    for (int i = t.rows[static_cast<std::size_t>(e - 1) * t.width + slot]; i != 0; i = t.itemNext[i]) {
      out.push_back({t.items[2 * i], t.items[2 * i + 1]});
    }
  }
  return out;
}

}  // namespace

std::unique_ptr<EntityMultiTable> EntityMultiTable::BuildFromTriangles(kernel::Kernel& /*k*/,
                                                                       const GeneralisedInsertionContext& context) {
  const int n = context.frontVertices->count + 1;
  auto table = std::make_unique<EntityMultiTable>(n, n, kLinkRowBuckets, kLinkItemsPerKey);
  const kernel::KeyTable3& triangles = *context.triangleTable;
  // Entries are 1-based, so triangle e has its three ids at keys[3 * e].
  for (int e = 1; e <= triangles.count; ++e) AddTriangle(*table, &triangles.keys[3 * e]);
  return table;
}

// Each corner stores the other two in cyclic order, which keeps the orientation readable from any
// row: (5, 7, 9) is stored as (7, 9) under 5, (9, 5) under 7 and (5, 7) under 9.
void EntityMultiTable::AddTriangle(EntityMultiTable& t, const int* tri) {
  const int a = tri[0], b = tri[1], c = tri[2];
  const int bc[2] = {b, c}, ca[2] = {c, a}, ab[2] = {a, b};
  Add(t, a, bc);
  Add(t, b, ca);
  Add(t, c, ab);
}

bool EntityMultiTable::FirstPair(const EntityMultiTable& t, int v, int* pair) {
  const std::vector<std::array<int, 2>> row = RowPairs(t, v);
  if (row.empty()) return false;
  pair[0] = row[0][0];
  pair[1] = row[0][1];
  return true;
}

void EntityMultiTable::ReplaceVertex(EntityMultiTable& t, int v, int r) {
  int pq[2];
  // Each turn takes one triangle out of the row of v, so the loop ends once that row is empty. r
  // must differ from v, or AddTriangle would put the same triangle back on each turn.
  while (FirstPair(t, v, pq)) {
    const int p = pq[0], q = pq[1];
    const int qv[2] = {q, v}, vp[2] = {v, p};
    // The triangle leaves all three rows, with the pairs rotated just as AddTriangle stored them.
    RemovePair(t, v, pq);
    RemovePair(t, p, qv);
    RemovePair(t, q, vp);
    // A triangle that holds both v and r would collapse to an edge and is dropped. Replacing 4 by
    // 8 turns (4, 5, 6) into (8, 5, 6), while (4, 8, 6) disappears.
    if (p != r && q != r) {
      const int moved[3] = {r, p, q};
      AddTriangle(t, moved);
    }
  }
}

void EntityMultiTable::CollectNeighbours(const EntityMultiTable& t, int v, kernel::KeyTable1& set) {
  for (const std::array<int, 2>& pq : RowPairs(t, v)) {
    kernel::IntHashTable::Find(set, pq[0]);
    kernel::IntHashTable::Find(set, pq[1]);
  }
}

void EntityMultiTable::CollectTriangles(const EntityMultiTable& t, kernel::KeyTable3* out) {
  for (int e = 1; e <= t.keys->count; ++e) {
    const int key = t.keys->keys[e];
    for (const std::array<int, 2>& pq : RowPairs(t, key)) {
      const int tri[3] = {key, pq[0], pq[1]};
      // A triangle turns up once under each of its corners, as a rotation of the same three ids,
      // hence the find-or-insert call instead of a plain append.
      kernel::KeyTable3::FindOrInsertRecovery(out, tri);
    }
  }
}

}  // namespace kyt::surface
