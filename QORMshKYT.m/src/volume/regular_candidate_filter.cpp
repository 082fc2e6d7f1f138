/*
 * Gives each pending record a vertex: a new one at its point, or an existing one that the
 * closest-vertex search finds. Records are linked when they share a face vertex, and the walk goes
 * breadth first through each linked group. A new vertex enters the vertex grid before the next
 * record is searched, so the visiting order affects which records get filtered. The visited flag
 * and the 1-based record numbers tie the tables, the queue and the record array together.
 */
#include "volume/regular_candidate_filter.hpp"

#include "foundation/containers/int_list.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/containers/multi_map.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/grid/mesh_bucket_grid_ops.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/mesh/mesh_storage.hpp"
#include "vertex/closest_vertex.hpp"
#include "vertex/point_sizes.hpp"

namespace kyt::volume::Regular {

namespace {

using kernel::IntList;
using kernel::Kernel;
using kernel::KeyTable1;
using kernel::LegacyMultiMap;
namespace KernelMesh = kernel::KernelMesh;

// The work tables of one call, released on every exit.
struct FilterTables {
  IntList* queue = nullptr;
  LegacyMultiMap* byVertex = nullptr;
  LegacyMultiMap* adjacency = nullptr;
  // Runs on early returns too, when some members are still null, so Free is called with null as
  // well.
  ~FilterTables() {
    IntList::Free(queue);
    LegacyMultiMap::Free(byVertex);
    LegacyMultiMap::Free(adjacency);
  }
};

// Calls f(item) for every item of the key entry e, chains in slot order.
template <class F>
void ForEachItemOfEntry(const LegacyMultiMap& map, int e, F&& f) {
  for (int slot = 0; slot < map.width; ++slot) {
    // Entries count from 1 and link 0 ends a chain: with width 2, entry 3 reads rows[4] and
    // rows[5].
    for (int it = map.rows[(e - 1) * map.width + slot]; it != 0; it = map.itemNext[it]) f(map.items[it]);
  }
}

bool Pending(const FrontRecord& r) { return (r.flags & (kRecordFiltered | kRecordInserted)) == 0; }

// A new kind-6 vertex at the record's point with its size, in the vertex grid.
int MakeVertex(Kernel& k, FrontRecord& r) {
  if (KernelMesh::ReserveVertices(k, 1) != 0) return -5;
  const int v = KernelMesh::AppendVertex(k, kernel::kKindVolume);
  if (v == 0) return -5;
  // Ids count from 1, so vertex 5 starts at offset 12. Point and size are stored before the grid
  // insertion, which receives only the id.
  double* x = k.mesh.coordinates + 3L * (v - 1);
  x[0] = r.point[0];
  x[1] = r.point[1];
  x[2] = r.point[2];
  KernelMesh::SetVertexSizeRecord(k, v, &r.size);
  const int code = KernelMesh::InsertVertexInGrid(k, v);
  if (code != 0) return code;
  // Set last, so a failed step leaves the record's vertex unchanged.
  r.vertex = v;
  return 0;
}

}  // namespace

// Returns 0, -1 for a null argument, -5 when a table or vertex cannot be made, or the kernel's own
// code. An error midway does not undo records already handled.
int FilterCandidates(const RegularContext& context, FrontRecord* records, int count) {
  if (records == nullptr || context.kernel == nullptr) return -1;
  Kernel& k = *context.kernel;
  if (count < 0) count = 0;
  FilterTables tables;

  // Records by face vertex (keys and items are record numbers i + 1).
  tables.queue = IntList::Create(count > 0 ? count : 1);
  tables.byVertex = LegacyMultiMap::Create(count + 1, count + 1, 2, 2);
  if (tables.queue == nullptr || tables.byVertex == nullptr) return -5;
  for (int i = 0; i < count; ++i) {
    const FrontRecord& r = records[i];
    if (!Pending(r)) continue;
    for (int v : {r.a, r.b, r.c}) {
      if (LegacyMultiMap::AddItem(tables.byVertex, v, i + 1) != 0) return -5;
    }
  }

  // The sharing graph: every other record met under one of the record's vertices, once.
  tables.adjacency = LegacyMultiMap::Create(count + 1, count + 1, 3, 3);
  if (tables.adjacency == nullptr) return -5;
  const LegacyMultiMap& byVertex = *tables.byVertex;
  for (int e = 1; e <= byVertex.keys->count; ++e) {
    int failed = 0;
    ForEachItemOfEntry(byVertex, e, [&](int i) {
      ForEachItemOfEntry(byVertex, e, [&](int j) {
        // Each pair is added in both directions, so three records under one vertex give six calls.
        // The callback cannot leave the walk, hence the failure flag that turns the remaining
        // calls into no-ops.
        if (i != j && failed == 0) failed = LegacyMultiMap::AddItem(tables.adjacency, i, j);
      });
    });
    if (failed != 0) return -5;
  }
  LegacyMultiMap::Free(tables.byVertex);
  // Cleared because the destructor frees this member again.
  tables.byVertex = nullptr;

  // A first estimate, 17 for 100 records; MakeVertex still reserves one more each time.
  const int reserved = KernelMesh::ReserveVertices(k, count / 6 + 1);
  if (reserved != 0) return reserved;

  for (int i = 0; i < count; ++i) {
    // Records that are not pending start as visited, which keeps them out of the walk.
    if (Pending(records[i]))
      records[i].flags &= static_cast<std::uint8_t>(~kRecordVisited);
    else
      records[i].flags |= kRecordVisited;
  }

  unsigned int filtered = 0;
  for (int start = 0; start < count; ++start) {
    if ((records[start].flags & kRecordVisited) != 0) continue;
    IntList::Clear(tables.queue);
    if (IntList::Append(tables.queue, start + 1) == 0) return -5;
    records[start].flags |= kRecordVisited;
    // The count is read again on each pass because the loop body appends to the queue.
    for (int q = 1; q <= tables.queue->count; ++q) {
      const int ri = IntList::At(tables.queue, q);
      FrontRecord& r = records[ri - 1];
      const int key = ri;
      const int entry = KeyTable1::Find(tables.adjacency->keys, &key);
      // Entry 0 means the record shares no vertex with another pending one; it is still searched
      // below.
      if (entry != 0) {
        bool grown = true;
        ForEachItemOfEntry(*tables.adjacency, entry, [&](int j) {
          FrontRecord& n = records[j - 1];
          if ((n.flags & kRecordVisited) != 0 || !grown) return;
          // Marked when queued, not when handled, so a record reached from two neighbours is
          // queued once.
          n.flags |= kRecordVisited;
          grown = IntList::Append(tables.queue, j) != 0;
        });
        if (!grown) return -5;
      }
      int found = 0;
      const int code = KernelMesh::FindClosestVertex(k, r.point, &r.size, &found);
      if (code != 0) return code;
      if (found == 0) {
        const int made = MakeVertex(k, r);
        if (made != 0) return made;
      } else {
        // If an earlier record made vertex 41 and this search finds it, this record is filtered
        // and also refers to 41.
        r.flags |= kRecordFiltered;
        r.vertex = found;
        ++filtered;
      }
    }
  }

  kernel::LogTextUIntText(k, 2, "   filtered ", filtered, " vertices");
  return 0;
}

}  // namespace kyt::volume::Regular
