/*
 * Keeps each list as an array of ids in which 0 marks a cleared entry, with a hash index from id
 * to position that a search builds and a compaction drops. Positions obtained from Add, Find or a
 * walk hold until Compact shifts the entries. Walks read only the array, so they neither need nor
 * build the index.
 */
#include "surface/insertion/containers/entity_set.hpp"

#include <climits>
#include <cstddef>
#include <new>

#include "foundation/containers/allocator.hpp"
#include "foundation/kernel/kernel_random.hpp"

namespace kyt::surface {

using kernel::Allocator;
using kernel::EntityTable;
using kernel::KeyTable1;

namespace {
constexpr int kIndexSize = 10001;
}  // namespace

EntityList::EntityList() : index(kIndexSize, kIndexSize) {}

EntityList::~EntityList() { Allocator::Release(ids); }

EntitySet::EntitySet(kernel::Kernel& k) : kernel(k) {}

int EntitySet::Add(EntityList& list, int id) {
  if (list.count + 1 > list.capacity) {
    const long grown = static_cast<long>(list.capacity) + list.capacity / 10 + 11;
    if (grown > INT_MAX) throw std::bad_alloc();
    int* ids = Allocator::Resize(list.ids, static_cast<std::size_t>(grown));
    if (ids == nullptr) throw std::bad_alloc();
    list.ids = ids;
    list.capacity = static_cast<int>(grown);
  }
  list.ids[list.count] = id;
  ++list.count;
  // The value stored is the new 1-based position, and a repeated id overwrites its earlier one.
  // Without an index nothing is due here, as BuildIndex reads the whole array.
  if (list.indexBuilt) {
    try {
      EntityTable::SetValue(list.index, id, list.count);
    } catch (...) {
      --list.count;  // the index took the key back; so does the list
      throw;
    }
  }
  return list.count;
}

void EntitySet::BuildIndex(EntityList& list) {
  EntityTable& index = list.index;
  KeyTable1::Clear(&index);
  // One more than the live entries, so that a list with every entry cleared still asks for 1.
  if (KeyTable1::Rehash(&index, list.count - list.removed + 1) != 0) throw std::bad_alloc();
  // Going upward lets the later position of a repeated id win, as it does in Add.
  for (int p = 1; p <= list.count; ++p) {
    if (list.ids[p - 1] != 0) EntityTable::SetValue(index, list.ids[p - 1], p);
  }
  list.indexBuilt = true;
}

int EntitySet::Find(EntityList& list, int id) {
  if (list.ids == nullptr) return 0;
  if (!list.indexBuilt) BuildIndex(list);
  return EntityTable::ValueOf(list.index, id);
}

void EntitySet::Remove(EntityList& list, int id) {
  const int p = Find(list, id);
  if (p <= 0 || list.ids[p - 1] == 0) return;
  if (list.indexBuilt) Unindex(list.index, id);
  list.ids[p - 1] = 0;
  ++list.removed;
}

void EntitySet::RemoveAt(EntityList& list, int position) {
  if (list.ids == nullptr || position < 1 || position > list.count) return;
  const int id = list.ids[position - 1];
  if (id == 0) return;
  // An id listed twice is indexed at its later position only: the index keeps it while
  // that entry lives.
  if (list.indexBuilt && kernel::EntityTable::ValueOf(list.index, id) == position) Unindex(list.index, id);
  list.ids[position - 1] = 0;
  ++list.removed;
}

void EntitySet::Compact(EntityList& list) {
  if (list.ids == nullptr || list.removed < 1) return;
  int kept = 0;
  for (int p = 0; p < list.count; ++p) {
    if (list.ids[p] != 0) list.ids[kept++] = list.ids[p];
  }
  list.count = kept;
  list.removed = 0;
  // The entries have shifted, for example 7, 0, 9 to 7, 9, so the position 3 indexed for id 9 no
  // longer holds.
  KeyTable1::Clear(&list.index);
  list.indexBuilt = false;
}

int EntitySet::Unindex(EntityTable& table, int key) {
  const int e = KeyTable1::Find(&table, &key);
  if (e == 0) return 0;
  // The last key moves into the freed entry, and its value has to be moved along here. The count
  // is read first because the removal lowers it: taking entry 2 out of 5 copies value 5 to 2.
  const int last = table.count;
  KeyTable1::Remove(&table, &key);
  if (e != last && last <= table.valueCapacity) table.values[e] = table.values[last];
  return e;
}

int EntityWalk::NextEdge(EntityWalk& w) { return Next(w, w.set->edges); }
int EntityWalk::NextTriangle(EntityWalk& w) { return Next(w, w.set->triangles); }

int EntityWalk::Next(EntityWalk& w, const EntityList& list) {
  const int n = list.count;
  if (n < 1) return 0;
  // A position left from before a compaction may lie past the end.
  const int from = w.position < 0 ? 0 : w.position;
  if (w.shuffle == 0) {
    for (int p = from + 1; p <= n; ++p) {
      if (list.ids[p - 1] > 0) return w.position = p;
    }
    return w.position = 0;
  }
  kernel::Kernel& k = w.set->kernel;
  const bool skip = n > 16 || kernel::KernelMesh::RandomAccept(k, 0.25) != 0;
  const int r = skip ? kernel::KernelMesh::RandomIndex(k, n / 4 + 1) : 0;
  // Cyclic successor of the start, kept in 1..n.
  int p = static_cast<int>((static_cast<long>(from) + r) % n);
  // The n steps reach every position once, whatever the jump. With n 20, start 18 and r 4, p is 2
  // and position 3 is tried first; with r 0 the current entry is tried last, so a sole live entry
  // is returned again.
  for (int step = 0; step < n; ++step) {
    p = p % n + 1;
    if (list.ids[p - 1] > 0) return w.position = p;
  }
  return w.position = 0;
}

}  // namespace kyt::surface
