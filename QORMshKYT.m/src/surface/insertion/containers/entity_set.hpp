#pragma once
// The set of boundary entities still missing from the mesh: one list of edge ids and one
// of triangle ids, each with a position index built on demand, and the walk that visits
// a list in order or shuffled.
//
// A list holds ids at positions 1..count (position p at ids[p - 1]); a removed entry is
// set to 0 and stays until the next compaction, so positions are stable in between. The
// index maps an id to its position; it is built by the first search, kept up to date by
// additions and removals, and dropped by a compaction (the next search rebuilds it). An
// id present twice is indexed at its later position.
//
// Growth: a full list grows to capacity + capacity / 10 + 11 (0 -> 11 -> 23 -> 36).
// Every failed allocation throws std::bad_alloc and leaves the list as it was.
#include "foundation/containers/entity_table.hpp"
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::surface {

// One list of the set.
struct EntityList {
  int count = 0;     // entries, removed ones included
  int capacity = 0;  // room in ids
  int removed = 0;   // entries cleared since the last compaction
  int* ids = nullptr;
  kernel::EntityTable index;  // id -> position
  bool indexBuilt = false;

  EntityList();
  ~EntityList();
  EntityList(const EntityList&) = delete;
  EntityList& operator=(const EntityList&) = delete;

  // The id at position p (1-based, 1 <= p <= count).
  int At(int p) const { return ids[p - 1]; }
};

class EntitySet {
 public:
  // Empty lists; both indexes with 10001 buckets and room for 10001 ids and values, not
  // built. The kernel's random state drives the shuffled walks.
  explicit EntitySet(kernel::Kernel& kernel);
  EntitySet(const EntitySet&) = delete;
  EntitySet& operator=(const EntitySet&) = delete;

  // Appends the id; the new count (its position).
  static int AddMissingEdge(EntitySet& s, int edge) { return Add(s.edges, edge); }
  static int AddMissingTriangle(EntitySet& s, int triangle) { return Add(s.triangles, triangle); }
  // The position of the id, 0 when it is not listed (or was removed).
  static int FindEdge(EntitySet& s, int edge) { return Find(s.edges, edge); }
  static int FindTriangle(EntitySet& s, int triangle) { return Find(s.triangles, triangle); }
  // Clears the id's entry (nothing when it is not listed).
  static void RemoveEdge(EntitySet& s, int edge) { Remove(s.edges, edge); }
  static void RemoveTriangle(EntitySet& s, int triangle) { Remove(s.triangles, triangle); }
  // Clears the entry at the 1-based position (a walk's position): nothing when the list
  // has no entries there or the entry is cleared already.
  static void RemoveEdgeAt(EntitySet& s, int position) { RemoveAt(s.edges, position); }
  static void RemoveTriangleAt(EntitySet& s, int position) { RemoveAt(s.triangles, position); }
  // Squeezes out the cleared entries, keeping the order of the others, and drops the
  // index; nothing when no entry is cleared.
  static void CompactEdges(EntitySet& s) { Compact(s.edges); }
  static void CompactTriangles(EntitySet& s) { Compact(s.triangles); }

  // Removes the key from a valued one-int table; the last entry moves into the freed row
  // and keeps its value. The freed entry, 0 when the key is absent.
  static int Unindex(kernel::EntityTable& table, int key);

  // Refills both lists with the missing entities of the mesh (the rules of
  // KernelMesh::CollectMissingEntities), emptied first and in increasing id order, with
  // no removed entry and no index built. A list that cannot grow throws std::bad_alloc,
  // keeping what was appended (missing_reports.cpp).
  static void CollectMissing(EntitySet& s);

  // The list operations, for either list.
  static int Add(EntityList& list, int id);
  static int Find(EntityList& list, int id);
  static void Remove(EntityList& list, int id);
  static void RemoveAt(EntityList& list, int position);
  static void Compact(EntityList& list);

  kernel::Kernel& kernel;
  EntityList edges;
  EntityList triangles;

 private:
  static void BuildIndex(EntityList& list);
};

// A cursor over one list of a set: position 0 stands before the first entry. A
// sequential walk visits the live (positive) entries in order; a shuffled one (shuffle
// not 0) may first jump ahead by a random amount drawn from the kernel's generator, then
// takes the next live entry cyclically, so that repeated failures on one entity do not
// stall the recovery on it.
struct EntityWalk {
  EntitySet* set = nullptr;
  int position = 0;
  int shuffle = 0;

  // The next position with a live entry, also stored as the walk's position; 0 when
  // there is none (the position is then 0). A list without entries returns 0 and leaves
  // the walk as it is.
  static int NextEdge(EntityWalk& w);
  static int NextTriangle(EntityWalk& w);
  static int Next(EntityWalk& w, const EntityList& list);
};

}  // namespace kyt::surface
