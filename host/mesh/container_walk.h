#pragma once
// A careful walk of a mesh container, for readers of meshes they did not make.
#include <cstdint>

#include "host/mesh/container.h"

// Visits every entry from the first iterator by Next up to the end iterator, calling
// visit(index, record) with a record filled by Get. Returns false, after visiting at most
// Size entries, when the container breaks the protocol: a negative Size, or a walk that
// does not reach the end in exactly Size steps (so a cycling Next cannot hang the reader).
// What `visit` throws goes to the caller.
template <typename T, typename Index, typename Visit>
bool QORMshWalkContainer(const QORMshMeshContainer<T, Index>& container, Visit&& visit) {
  const std::int64_t size = container.Size();
  if (size < 0) return false;
  const auto end = container.End();
  std::int64_t visited = 0;
  for (auto it = container.Begin(); !(it == end); ++it) {
    if (++visited > size) return false;
    T record{};
    container.Get(it.GetIndex(), record);
    visit(it.GetIndex(), record);
  }
  return visited == size;
}
