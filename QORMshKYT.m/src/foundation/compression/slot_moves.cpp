// Copies of one entity slot into another, over every per-entity array and vector of its
// kind that exists. Plain arrays hold entity i at index i - 1, by-id arrays (marks, list
// heads, back-links) at index i.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "foundation/compression/compression_ops.hpp"
#include "foundation/compression/compression_support.hpp"
#include "foundation/compression/slot_arrays.hpp"
#include "foundation/containers/allocator.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/complex_table.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/metric/vertex_size_record.hpp"

namespace kyt::kernel {
namespace {

using compression::MoveVectorEntry;

template <class T>
void CopyRun(T* array, int width, int a, int b) {
  if (array != nullptr) std::copy_n(array + static_cast<long>(width) * (a - 1), width, array + static_cast<long>(width) * (b - 1));
}

template <class T>
void CopyById(T* array, int a, int b) {
  if (array != nullptr) array[b] = array[a];
}

// The kept slots from the first hole on, as runs of consecutive slots that move down
// together (the map increasing: a run's slots get consecutive new ids). A compaction
// usually removes a few hundred or thousand tetrahedra out of a hundred thousand, so
// moving run by run copies each array in a few long blocks.
struct SlotRun {
  int from;    // first old id
  int to;      // its new id
  int length;  // slots
};

// The map increases by one from a kept slot to the next, so a slot `step` after kept slot t
// holds map[t] + step exactly when no slot between them goes.
constexpr int kRunStep = 64;

// From kept slot t, the last slot of its run of kept slots (up to `count`).
int RunEnd(const int* map, int t, int count) {
  while (t + kRunStep <= count && map[t + kRunStep] == map[t] + kRunStep) t += kRunStep;
  while (t + 1 <= count && map[t + 1] != 0) ++t;
  return t;
}

// The runs of map[first..count] into `runs` (room for every one); returns their number.
int CollectRuns(const int* map, int first, int count, SlotRun* runs) {
  int n = 0;
  for (int t = first; t <= count;) {
    if (map[t] == 0) {
      ++t;
      continue;
    }
    const int end = RunEnd(map, t, count);
    runs[n++] = SlotRun{t, map[t], end - t + 1};
    t = end + 1;
  }
  return n;
}

// Runs go in increasing order and never move up, so a block is read before any later
// run overwrites it; a block may overlap its own target.
template <class T>
void MoveRuns(T* array, int width, int base, const SlotRun* runs, int count) {
  if (array == nullptr) return;
  const long w = width;
  for (int r = 0; r < count; ++r) {
    const SlotRun& run = runs[r];
    std::memmove(static_cast<void*>(array + w * (run.to - base)), array + w * (run.from - base),
                 sizeof(T) * static_cast<std::size_t>(w) * static_cast<std::size_t>(run.length));
  }
}

// A per-tetrahedron vector may be shorter than the count: past its end reads 0, and
// nothing past its end is written.
void MoveRuns(std::vector<int>& v, const SlotRun* runs, int count) {
  const int size = static_cast<int>(v.size());
  for (int r = 0; r < count; ++r) {
    const SlotRun& run = runs[r];
    for (int i = 0; i < run.length && run.to + i <= size; ++i) {
      v[run.to + i - 1] = run.from + i <= size ? v[run.from + i - 1] : 0;
    }
  }
}

}  // namespace

void KernelMesh::MoveEdgeSlot(Kernel& k, int a, int b) {
  MeshStore& m = k.mesh;
  CopyRun(m.edgeVertices, 2, a, b);
  CopyRun(m.edgeSplitVertex, 1, a, b);
  CopyRun(m.edgeSplitUseCount, 1, a, b);
  CopyRun(m.edgeFlags, 1, a, b);
  CopyById(m.edgeMarks, a, b);
  CopyById(m.edgeByteMarks, a, b);
  CopyById(m.edgeTriangles.heads, a, b);
  MoveVectorEntry(k.vectors.topoEdge, a, b);
  MoveVectorEntry(k.vectors.edgeAuxLabels, a, b);
  MoveVectorEntry(k.vectors.edgeTracking, a, b);
}

void KernelMesh::MoveTriangleSlot(Kernel& k, int a, int b) {
  MeshStore& m = k.mesh;
  CopyRun(m.triangleVertices, 3, a, b);
  CopyRun(m.triangleLabels, 1, a, b);
  CopyRun(m.triangleFlags, 1, a, b);
  CopyById(m.triangleMarks, a, b);
  CopyById(m.triangleByteMarks, a, b);
  CopyRun(m.triangleSurfaceComplex, 1, a, b);
  CopyRun(m.triangleSideDomains[0], 1, a, b);
  CopyRun(m.triangleSideDomains[1], 1, a, b);
  MoveVectorEntry(k.vectors.topoFace, a, b);
  MoveVectorEntry(k.vectors.triangleAuxLabels, a, b);
  KernelMesh::SetTriangleFlagBit(k, b, KernelMesh::GetTriangleFlagBit(k, a));
  MoveVectorEntry(k.vectors.triangleTracking, a, b);
}

void KernelMesh::CompactTetraSlots(Kernel& k, const int* map, int count) {
  // Every slot before the first one that moves or goes keeps its place and its contents.
  int first = 1;
  while (first + kRunStep <= count && map[first + kRunStep] == first + kRunStep) first += kRunStep;
  while (first <= count && map[first] == first) ++first;
  if (first > count) return;
  // The map increases: the last slot kept has the largest new id, the number of slots kept.
  int last = count;
  while (last >= first && map[last] == 0) --last;
  const int kept = last >= first ? map[last] : first - 1;
  // At most one run per removed slot plus one; a run of one slot per kept slot when the
  // room cannot be had.
  const int holes = count - kept;
  SlotRun* runs = Allocator::Alloc<SlotRun>(static_cast<std::size_t>(holes) + 1);
  SlotRun single{};
  const auto move = [&](const SlotRun* r, int n) {
    compression::ForEachTetraArray(
        k, [&](auto* array, int width, int base) { MoveRuns(array, width, base, r, n); },
        [&](std::vector<int>& v, int) { MoveRuns(v, r, n); });
  };
  if (runs != nullptr) {
    move(runs, CollectRuns(map, first, count, runs));
    Allocator::Free(runs);
  } else {
    for (int t = first; t <= count; ++t) {
      if (map[t] == 0) continue;
      single = SlotRun{t, map[t], 1};
      move(&single, 1);
    }
  }
  MeshStore& m = k.mesh;
  if (m.tetraNeighbours != nullptr) {
    // Only ids from `first` on change: those up to `count` (one unsigned comparison) take
    // their new ids, those above it none.
    const unsigned span = static_cast<unsigned>(count - first);
    const auto renumber = [map, first, count, span](int& n) {
      if (static_cast<unsigned>(n) - static_cast<unsigned>(first) <= span) {
        n = map[n];
      } else if (n > count) {
        n = 0;
      }
    };
    for (int t = 1; t <= kept; ++t) {
      int* row = TetraNeighbours(m, t);
      renumber(row[0]);
      renumber(row[1]);
      renumber(row[2]);
      renumber(row[3]);
    }
  }
}

void KernelMesh::CopyVertexSlot(Kernel& k, int a, int b) {
  compression::ForEachVertexArray(
      k,
      [&](auto* array, int width, int base) {
        if (array != nullptr) std::copy_n(array + static_cast<long>(width) * (a - base), width, array + static_cast<long>(width) * (b - base));
      },
      [&](auto& v, int width) {
        if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::vector<int>>) {
          MoveVectorEntry(v, a, b);
        } else {
          MoveVectorEntry(v, static_cast<std::size_t>(width), a, b);
        }
      });
}

}  // namespace kyt::kernel
