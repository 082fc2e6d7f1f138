#include "volume/filling/regular_candidate_filter.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "foundation/containers/allocator.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/grid/mesh_bucket_grid_ops.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "vertex/closest_vertex.hpp"
#include "vertex/point_sizes.hpp"

namespace kyt::volume::Regular {

namespace {

using kernel::Kernel;
namespace KernelMesh = kernel::KernelMesh;

bool Pending(const FrontRecord& r) { return (r.flags & (kRecordFiltered | kRecordInserted)) == 0; }

// The records sharing a face vertex, as flat arrays. Vertices are numbered by their first
// appearance (pending records in index order, vertices a, b, c). A record meets its
// neighbours j (record numbers i + 1) in slot order, first those with j mod 3 == 0, then
// 1, then 2; inside a slot through its distinct vertices in their numbering, and under
// one vertex even numbers first, each parity increasing. That is the order of a multimap
// keyed by record whose item chains are picked by j mod 3, filled vertex by vertex from
// a multimap of records by vertex whose chains are picked by parity: the breadth-first
// order, and so which points are kept, depends on it.
struct SharingGraph {
  int* vertexOf = nullptr;  // 3 per record: its distinct vertices' numbers, increasing, 0 past the last
  // Vertex number n (1-based), slot s: its records at records[start[3 * (n - 1) + s] ..
  // start[3 * (n - 1) + s + 1] - 1].
  int* start = nullptr;
  int* records = nullptr;
  std::uint8_t* handed = nullptr;  // per vertex number: 1 once ForEachNeighbour has handed its records

  SharingGraph() = default;
  SharingGraph(const SharingGraph&) = delete;
  SharingGraph& operator=(const SharingGraph&) = delete;
  ~SharingGraph() {
    kernel::Allocator::Free(vertexOf);
    kernel::Allocator::Free(start);
    kernel::Allocator::Free(records);
    kernel::Allocator::Free(handed);
  }

  // False when an array cannot be allocated.
  bool Build(const FrontRecord* front, int count) {
    using kernel::Allocator;
    int low = 0;
    int high = -1;
    for (int i = 0; i < count; ++i) {
      if (!Pending(front[i])) continue;
      for (int v : {front[i].a, front[i].b, front[i].c}) {
        if (high < low) low = high = v;
        low = std::min(low, v);
        high = std::max(high, v);
      }
    }
    vertexOf = Allocator::AllocZeroed<int>(3 * static_cast<std::size_t>(count) + 1);
    if (vertexOf == nullptr) return false;
    if (high < low) return true;
    // number[v - low]: the number of vertex v, 0 while unseen.
    int* number = Allocator::AllocZeroed<int>(static_cast<std::size_t>(static_cast<std::int64_t>(high) - low + 1));
    if (number == nullptr) return false;
    int numbered = 0;
    for (int i = 0; i < count; ++i) {
      if (!Pending(front[i])) continue;
      int* own = vertexOf + 3 * static_cast<std::size_t>(i);
      int held = 0;
      for (int v : {front[i].a, front[i].b, front[i].c}) {
        int& n = number[static_cast<std::int64_t>(v) - low];
        if (n == 0) n = ++numbered;
        if (std::find(own, own + held, n) == own + held) own[held++] = n;
      }
      std::sort(own, own + held);
    }
    Allocator::Free(number);
    // Counted one range further on, summed, then filled through a copy of the openings.
    const std::size_t ranges = 3 * static_cast<std::size_t>(numbered);
    start = Allocator::AllocZeroed<int>(ranges + 1);
    if (start == nullptr) return false;
    auto range = [](int n, int j) { return 3 * static_cast<std::size_t>(n - 1) + static_cast<std::size_t>(j % 3); };
    for (int i = 0; i < count; ++i) {
      for (int s = 0; s < 3 && vertexOf[3 * static_cast<std::size_t>(i) + s] != 0; ++s)
        ++start[range(vertexOf[3 * static_cast<std::size_t>(i) + s], i + 1) + 1];
    }
    for (std::size_t r = 1; r <= ranges; ++r) start[r] += start[r - 1];
    records = Allocator::Alloc<int>(static_cast<std::size_t>(start[ranges]) + 1);
    handed = Allocator::AllocZeroed<std::uint8_t>(static_cast<std::size_t>(numbered) + 1);
    int* next = Allocator::Alloc<int>(ranges + 1);
    if (records == nullptr || handed == nullptr || next == nullptr) {
      Allocator::Free(next);
      return false;
    }
    std::copy(start, start + ranges + 1, next);
    for (int parity : {0, 1}) {
      for (int i = 1 - parity; i < count; i += 2) {
        for (int s = 0; s < 3 && vertexOf[3 * static_cast<std::size_t>(i) + s] != 0; ++s)
          records[next[range(vertexOf[3 * static_cast<std::size_t>(i) + s], i + 1)]++] = i + 1;
      }
    }
    Allocator::Free(next);
    return true;
  }

  // Calls f(j) for the neighbours j of record ri in the order above; a neighbour met
  // under two vertices is handed twice, and ri itself comes too. The records of a vertex
  // are handed at most once: the breadth-first search marks every record it is handed,
  // so a vertex met again (from another of its records) has nothing new.
  template <class F>
  void ForEachNeighbour(int ri, F&& f) {
    const int* own = vertexOf + 3 * static_cast<std::size_t>(ri - 1);
    int fresh[3];
    int count = 0;
    for (int s = 0; s < 3 && own[s] != 0; ++s) {
      if (handed[own[s]] != 0) continue;
      handed[own[s]] = 1;
      fresh[count++] = own[s];
    }
    for (int slot = 0; slot < 3; ++slot) {
      for (int s = 0; s < count; ++s) {
        const std::size_t r = 3 * static_cast<std::size_t>(fresh[s] - 1) + static_cast<std::size_t>(slot);
        for (int q = start[r]; q < start[r + 1]; ++q) f(records[q]);
      }
    }
  }
};

// The breadth-first queue of the records.
struct Queue {
  int* data = nullptr;
  Queue() = default;
  Queue(const Queue&) = delete;
  Queue& operator=(const Queue&) = delete;
  ~Queue() { kernel::Allocator::Free(data); }
};

bool Visited(const FrontRecord& r) { return (r.flags & kRecordVisited) != 0; }

// A new kind-6 vertex at the record's point with its size, in the vertex grid.
int MakeVertex(Kernel& k, FrontRecord& r, const kernel::FlaggedSizeRecord* size) {
  if (KernelMesh::ReserveVertices(k, 1) != 0) return kNoMemory;
  const int v = KernelMesh::AppendVertex(k, kernel::kKindVolume);
  if (v == 0) return kNoMemory;
  double* x = VertexPoint(k.mesh, v);
  x[0] = r.point[0];
  x[1] = r.point[1];
  x[2] = r.point[2];
  KernelMesh::SetVertexSizeRecord(k, v, size);
  const int code = KernelMesh::InsertVertexInGrid(k, v);
  if (code != 0) return code;
  r.vertex = v;
  return 0;
}

}  // namespace

int FilterCandidates(const RegularContext& context, FrontRecord* records, kernel::FlaggedSizeRecord* sizes,
                     int count) {
  if (records == nullptr || context.kernel == nullptr) return kFailed;
  Kernel& k = *context.kernel;
  if (sizes == nullptr && k.mesh.options.metricSize == 6) return kFailed;
  if (count < 0) count = 0;

  // Every record sharing a face vertex with another is its neighbour in the graph.
  SharingGraph graph;
  Queue queue;
  if (!graph.Build(records, count)) return kNoMemory;
  queue.data = kernel::Allocator::Alloc<int>(static_cast<std::size_t>(count) + 1);
  if (queue.data == nullptr) return kNoMemory;

  const int reserved = KernelMesh::ReserveVertices(k, count / 6 + 1);
  if (reserved != 0) return reserved;

  for (int i = 0; i < count; ++i) {
    if (Pending(records[i]))
      records[i].flags &= static_cast<std::uint8_t>(~kRecordVisited);
    else
      records[i].flags |= kRecordVisited;
  }

  unsigned int filtered = 0;
  // Without `sizes` a record's size is handed on as the first double of a record whose
  // other fields and flags stay zero, as the point's size look-up left them.
  kernel::FlaggedSizeRecord own{};
  for (int start = 0; start < count; ++start) {
    if (Visited(records[start])) continue;
    int queued = 0;
    queue.data[queued++] = start + 1;
    records[start].flags |= kRecordVisited;
    for (int q = 0; q < queued; ++q) {
      const int ri = queue.data[q];
      FrontRecord& r = records[ri - 1];
      graph.ForEachNeighbour(ri, [&](int j) {
        FrontRecord& n = records[j - 1];
        if (Visited(n)) return;
        n.flags |= kRecordVisited;
        queue.data[queued++] = j;  // each record is queued once: count slots suffice
      });
      kernel::FlaggedSizeRecord* size = &own;
      if (sizes != nullptr) {
        size = sizes + (ri - 1);
      } else {
        own.record.tensor[0] = r.size;
      }
      int found = 0;
      const int code = KernelMesh::FindClosestVertex(k, r.point, size, &found);
      if (code != 0) return code;
      if (found == 0) {
        const int made = MakeVertex(k, r, size);
        if (made != 0) return made;
      } else {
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
