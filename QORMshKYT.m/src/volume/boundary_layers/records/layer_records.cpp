/*
 * Creates, fills, reads and frees the records that the layer context owns. Memory comes zeroed, so
 * a half-built record has zero counts and null pointers and can go through its ordinary Free.
 * Lookups chain table entries: an edge's entry number selects a row of triangle positions, and
 * each position selects a triple in a flat key array. Entries start at 1, so entry e of a table of
 * triples begins at index 3 * e. Wires keep their edges in one table and the two triangles of each
 * edge in two maps searched by the vertex pair.
 */
#include "volume/boundary_layers/records/layer_records.hpp"

#include "foundation/containers/allocator.hpp"
#include "foundation/containers/keyed_multimaps.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/errors/result_codes.hpp"
#include "volume/boundary_layers/records/pointer_arrays.hpp"

namespace kyt::volume {

using kernel::Allocator;
using kernel::KeyTable1;
using kernel::KeyTable2;
using kernel::KeyTable3;
using kernel::KeyTable3Map;
using kernel::LegacyIntMap;
using kernel::LegacyMultiMap;

namespace {

// Side and point arrays of a layer vertex grow to 1.1 x capacity + 2.
constexpr int kVertexArrayGrowth = 2;

}  // namespace

std::vector<int> RowValues(const LegacyMultiMap* map, int key) {
  std::vector<int> out;
  if (map == nullptr || map->keys == nullptr) return out;
  const int e = KeyTable1::Find(map->keys, &key);
  // A key can have an entry number beyond the rows allocated so far; it is treated as having no
  // values.
  if (e == 0 || e > map->rowCapacity) return out;
  for (int b = 0; b < map->width; ++b) {
    // Each key owns `width` consecutive chain heads: with width 4, entry 3 starts at index 8 and
    // uses 8 to 11. Index 0 ends a chain.
    for (int i = map->rows[static_cast<long>(e - 1) * map->width + b]; i != 0; i = map->itemNext[i]) {
      out.push_back(map->items[i]);
    }
  }
  return out;
}

// ---- LayerPoint ---------------------------------------------------------------------

LayerPoint* LayerPoint::Create(int v, const double* direction) {
  auto* p = Allocator::AllocZeroed<LayerPoint>(1);
  if (p == nullptr) return nullptr;
  p->actions = Allocator::AllocZeroed<LayerAction*>(1);
  p->seeds = kernel::IntList::Create(10);
  // Both allocations are tried before the check; Free then gives back whichever one succeeded.
  if (p->actions == nullptr || p->seeds == nullptr) {
    Free(p);
    return nullptr;
  }
  p->actionCapacity = 1;
  // No layer exists yet, so the top is the surface vertex itself, while bottom keeps its zero. The
  // direction is copied as given, without normalising it.
  p->top = v;
  p->base = v;
  p->factor = 1.0;
  for (int i = 0; i < 3; ++i) p->direction[i] = p->initialDirection[i] = direction[i];
  return p;
}

void LayerPoint::Free(LayerPoint* point) {
  if (point == nullptr) return;
  // Frees only the array of pointers; the actions belong to the context's action list.
  Allocator::Free(point->actions);
  kernel::IntList::Free(point->seeds);
  Allocator::Free(point);
}

// ---- LayerVertex --------------------------------------------------------------------

LayerVertex* LayerVertex::Create() {
  auto* lv = Allocator::AllocZeroed<LayerVertex>(1);
  if (lv == nullptr) return nullptr;
  lv->sides = Allocator::AllocZeroed<KeyTable3*>(1);
  lv->points = Allocator::AllocZeroed<LayerPoint*>(1);
  lv->sidePoints = LegacyIntMap::Create(2);
  lv->sideEdges = LegacyMultiMap::Create(5, 5, 10, 10);
  lv->triangles = KeyTable3::Create(0, 10);
  lv->edges = KeyTable2::Create(15, 15);
  lv->edgeTriangles = LegacyMultiMap::Create(12, 12, 4, 4);
  lv->triangleSides = KeyTable3Map::Create(10);
  lv->freeEdges = KeyTable1::Create(5, 5);
  lv->nonManifoldEdges = KeyTable1::Create(5, 5);
  lv->ridgeEdges = KeyTable1::Create(5, 5);
  // One check covers all the allocations. The side and point counts are still 0 here, so Free does
  // not read the two arrays even if one of them is null.
  if (lv->sides == nullptr || lv->points == nullptr || lv->sidePoints == nullptr || lv->sideEdges == nullptr ||
      lv->triangles == nullptr || lv->edges == nullptr || lv->edgeTriangles == nullptr ||
      lv->triangleSides == nullptr || lv->freeEdges == nullptr || lv->nonManifoldEdges == nullptr ||
      lv->ridgeEdges == nullptr) {
    Free(lv);
    return nullptr;
  }
  lv->sideCapacity = 1;
  lv->pointCapacity = 1;
  return lv;
}

void LayerVertex::Free(LayerVertex* lv) {
  if (lv == nullptr) return;
  // Sides and points are reached only through these arrays, so they must be freed before the
  // arrays are.
  for (int s = 0; s < lv->sideCount; ++s) KeyTable3::Free(lv->sides[s]);
  for (int p = 0; p < lv->pointCount; ++p) LayerPoint::Free(lv->points[p]);
  Allocator::Free(lv->sides);
  Allocator::Free(lv->points);
  LegacyIntMap::Free(lv->sidePoints);
  LegacyMultiMap::Free(lv->sideEdges);
  KeyTable3::Free(lv->triangles);
  KeyTable2::Free(lv->edges);
  LegacyMultiMap::Free(lv->edgeTriangles);
  KeyTable3Map::Free(lv->triangleSides);
  KeyTable1::Free(lv->freeEdges);
  KeyTable1::Free(lv->nonManifoldEdges);
  KeyTable1::Free(lv->ridgeEdges);
  Allocator::Free(lv);
}

int LayerVertex::AddSide(LayerVertex* lv) {
  if (lv == nullptr) return 0;
  KeyTable3* side = KeyTable3::Create(0, 10);
  if (side == nullptr) return 0;
  // The new side has no other owner until the append succeeds, so it is freed on failure.
  if (AppendPointer(lv->sides, lv->sideCount, lv->sideCapacity, side, kVertexArrayGrowth) != 0) {
    KeyTable3::Free(side);
    return 0;
  }
  // The count after the append is the 1-based number of the new side: the first side gets 1, which
  // leaves 0 free to mean failure.
  return lv->sideCount;
}

// On failure the point is not freed here, so it remains the caller's. Success does not link it to
// a side either: PointOfSide finds it only once sidePoints maps the side to the returned index.
int LayerVertex::AppendPoint(LayerVertex* lv, LayerPoint* point) {
  if (lv == nullptr) return 0;
  if (AppendPointer(lv->points, lv->pointCount, lv->pointCapacity, point, kVertexArrayGrowth) != 0) return 0;
  return lv->pointCount;
}

LayerPoint* LayerVertex::PointOfSide(const LayerVertex* lv, int side) {
  if (lv == nullptr || lv->sidePoints == nullptr) return nullptr;
  const int e = KeyTable1::Find(lv->sidePoints->keyTable, &side);
  if (e == 0) return nullptr;
  const int p = lv->sidePoints->values[e];
  // The stored index starts at 1, and one outside the point array gives null.
  return p >= 1 && p <= lv->pointCount ? lv->points[p - 1] : nullptr;
}

void LayerVertex::NonManifoldEdgeTriangle(const LayerVertex* lv, int k, int n, int* out) {
  if (lv == nullptr || k < 1 || k > lv->nonManifoldEdges->count || n < 1) return;
  // The key held here is itself an entry number in `edges`, and it is also the key of the edge's
  // row in edgeTriangles.
  const int edge = lv->nonManifoldEdges->keys[k];
  const std::vector<int> positions = RowValues(lv->edgeTriangles, edge);
  if (n > static_cast<int>(positions.size())) return;
  // n counts from 1 but the vector from 0. A triangle position is a table entry, so position 4
  // reads keys 12 to 14.
  const int* t = lv->triangles->keys + 3 * positions[n - 1];
  for (int i = 0; i < 3; ++i) out[i] = t[i];
}

void LayerVertex::RidgeEdgeTriangles(const LayerVertex* lv, int k, int* pair, int* first, int* second) {
  if (lv == nullptr || k < 1 || k > lv->ridgeEdges->count) return;
  const int edge = lv->ridgeEdges->keys[k];
  // Two ints per entry, starting at entry 1: edge 3 has its vertices at keys 6 and 7.
  pair[0] = lv->edges->keys[2 * edge];
  pair[1] = lv->edges->keys[2 * edge + 1];
  const std::vector<int> positions = RowValues(lv->edgeTriangles, edge);
  int* outs[2] = {first, second};
  // Stops at two triangles, or earlier if the row is shorter, in which case the caller's array
  // keeps its old content.
  for (int j = 0; j < 2 && j < static_cast<int>(positions.size()); ++j) {
    const int* t = lv->triangles->keys + 3 * positions[j];
    for (int i = 0; i < 3; ++i) outs[j][i] = t[i];
  }
}

// ---- wires --------------------------------------------------------------------------

EdgeTriangleMap* EdgeTriangleMap::Create(int n, int capacity) {
  if (n < 1 || capacity < 0) return nullptr;
  auto* map = Allocator::AllocZeroed<EdgeTriangleMap>(1);
  if (map == nullptr) return nullptr;
  map->keys = KeyTable2::Create(n, capacity);
  // One triple more than the capacity, because entry 0 is unused: 500 edges take 1503 ints.
  map->triples = Allocator::AllocZeroed<int>(3 * (static_cast<std::size_t>(capacity) + 1));
  if (map->keys == nullptr || map->triples == nullptr) {
    Free(map);
    return nullptr;
  }
  map->tripleCapacity = capacity;
  return map;
}

void EdgeTriangleMap::Free(EdgeTriangleMap* map) {
  if (map == nullptr) return;
  KeyTable2::Free(map->keys);
  Allocator::Free(map->triples);
  Allocator::Free(map);
}

// A triple is stored at the entry number of its key, so the triple array must reach as far as the
// key table does.
int EdgeTriangleMap::Insert(EdgeTriangleMap* map, const int* edge, const int* triple) {
  if (map == nullptr) return kFailed;
  const int e = KeyTable2::FindOrInsert(map->keys, edge);
  if (e == 0) return kNoMemory;
  // The key table may have grown during the insert. An entry beyond the triple array can only be a
  // new key, since the earlier ones already had room.
  if (e > map->tripleCapacity) {
    const int capacity = map->keys->capacity;
    int* grown = Allocator::Resize(map->triples, 3 * (static_cast<std::size_t>(capacity) + 1));
    if (grown == nullptr) {
      // Takes the new key out again, so that Find cannot return a triple past the end of the
      // array. The old array and its capacity stay in use.
      kernel::KeyTable2::Remove(map->keys, edge);
      return kNoMemory;
    }
    map->triples = grown;
    map->tripleCapacity = capacity;
  }
  for (int i = 0; i < 3; ++i) map->triples[3 * e + i] = triple[i];
  map->count = map->keys->count;
  return kOk;
}

// The result points into the triple array, so a later Insert that grows the array can invalidate
// it.
const int* EdgeTriangleMap::Find(const EdgeTriangleMap* map, const int* edge) {
  if (map == nullptr) return nullptr;
  const int e = KeyTable2::Find(map->keys, edge);
  return e == 0 ? nullptr : map->triples + 3 * e;
}

Wire* Wire::Create() {
  auto* wire = Allocator::AllocZeroed<Wire>(1);
  if (wire == nullptr) return nullptr;
  wire->edges = KeyTable2::Create(500, 500);
  wire->firstTriangles = EdgeTriangleMap::Create(500, 500);
  wire->secondTriangles = EdgeTriangleMap::Create(500, 500);
  if (wire->edges == nullptr || wire->firstTriangles == nullptr || wire->secondTriangles == nullptr) {
    Free(wire);
    return nullptr;
  }
  return wire;
}

void Wire::Free(Wire* wire) {
  if (wire == nullptr) return;
  KeyTable2::Free(wire->edges);
  EdgeTriangleMap::Free(wire->firstTriangles);
  EdgeTriangleMap::Free(wire->secondTriangles);
  Allocator::Free(wire);
}

int Wire::AddEdge(Wire* wire, const int* edge, const int* first, const int* second) {
  if (wire == nullptr) return kFailed;
  // The entry order of this table is the edge numbering that WireEdge uses. Adding an edge again
  // keeps its entry and replaces its two triangles.
  if (KeyTable2::FindOrInsert(wire->edges, edge) == 0) return kNoMemory;
  KYT_CHECK(EdgeTriangleMap::Insert(wire->firstTriangles, edge, first));
  return EdgeTriangleMap::Insert(wire->secondTriangles, edge, second);
}

void WireEdge(const Wire* wire, int k, int* edge, int* first, int* second) {
  if (wire == nullptr || k < 1 || k > Wire::EdgeCount(wire)) return;
  const int* pair = wire->edges->keys + 2 * k;
  edge[0] = pair[0];
  edge[1] = pair[1];
  // The triangles are searched by vertex pair and not by k, so the three tables need not number
  // their entries alike.
  const int* a = EdgeTriangleMap::Find(wire->firstTriangles, pair);
  const int* b = EdgeTriangleMap::Find(wire->secondTriangles, pair);
  for (int i = 0; i < 3; ++i) {
    // A triangle missing from its map leaves the caller's array as it was.
    if (a != nullptr) first[i] = a[i];
    if (b != nullptr) second[i] = b[i];
  }
}

// ---- actions ------------------------------------------------------------------------

LayerAction* LayerAction::Create(int kind) {
  auto* a = Allocator::AllocZeroed<LayerAction>(1);
  if (a != nullptr) a->kind = kind;
  return a;
}

LayerAction* LayerAction::CreatePrism(const int* triangle) {
  LayerAction* a = Create(kExtrusionPrism);
  if (a != nullptr) {
    for (int i = 0; i < 3; ++i) a->triangle[i] = triangle[i];
  }
  return a;
}

// The halves are full prism actions owned by this one. Its own triangle and points stay zero, and
// kActionHalf is not set on the halves here.
LayerAction* LayerAction::CreateHexa(const int* first, const int* second) {
  LayerAction* a = Create(kExtrusionHexa);
  if (a == nullptr) return nullptr;
  a->halves[0] = CreatePrism(first);
  a->halves[1] = CreatePrism(second);
  if (a->halves[0] == nullptr || a->halves[1] == nullptr) {
    // One half may exist without the other; Free accepts the null one and releases the rest.
    Free(a);
    return nullptr;
  }
  return a;
}

void LayerAction::Free(LayerAction* action) {
  if (action == nullptr) return;
  // The recursion ends at the halves, because a prism's own halves are null. Layer points and the
  // wire are left alone, since the action only refers to them.
  Free(action->halves[0]);
  Free(action->halves[1]);
  Allocator::Free(action);
}

}  // namespace kyt::volume
