// Renumbering of the tetrahedra along the Hilbert curve: each vertex gets the curve key of
// its point over the kernel box, each live tetrahedron the least key of its vertices, and
// the tetrahedra take the slots 1..n in the order of (key, old id).
#include "foundation/compression/spatial_order.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "foundation/compression/compression_support.hpp"
#include "foundation/compression/slot_arrays.hpp"
#include "foundation/connectivity/tetra_links.hpp"
#include "foundation/containers/allocator.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/geometry/hilbert_curve.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/complex_table.hpp"
#include "foundation/mesh/mesh_access.hpp"

namespace kyt::kernel {

namespace {

// Gathers `array` (entity i at entry i - base) into the order: new slot s + 1 takes old
// entity order[s]. `scratch` holds order.size() entries of the widest array.
template <class T>
void Gather(T* array, int width, int base, const std::vector<int>& order, unsigned char* scratch) {
  if (array == nullptr) return;
  const std::size_t entry = sizeof(T) * static_cast<std::size_t>(width);
  T* out = reinterpret_cast<T*>(scratch);
  T* first = array + static_cast<long>(width) * (1 - base);  // entity 1's entry
  for (std::size_t s = 0; s < order.size(); ++s) {
    std::copy_n(first + static_cast<long>(width) * (order[s] - 1), width, out + static_cast<long>(width) * static_cast<long>(s));
  }
  std::memcpy(static_cast<void*>(first), scratch, entry * order.size());
}

// A per-tetrahedron vector in the order; it may be shorter than the count (past its end
// reads 0), and one that held anything covers the new count.
std::vector<int> Gathered(const std::vector<int>& v, const std::vector<int>& order) {
  if (v.empty()) return {};
  std::vector<int> out(order.size(), 0);
  for (std::size_t s = 0; s < order.size(); ++s) {
    const std::size_t from = static_cast<std::size_t>(order[s]) - 1;
    out[s] = from < v.size() ? v[from] : 0;
  }
  return out;
}

// The live tetrahedra's ids in curve order (new slot s + 1 takes order[s]) and the new id
// of every slot (map[t], 0 for a free one). A tetrahedron's least vertex key is stood for
// by its rank among the vertices' distinct keys, which keeps the order and takes far fewer
// values: one counting pass over the tetrahedra then orders them, ties in id order.
void CurveOrder(const MeshStore& m, std::vector<int>& order, std::vector<int>& map) {
  const HilbertBox box(m.boxMin, m.boxMax, kCurveOrderBits);
  const int count = m.tetraCount;
  // Vertex 0 stands in with key 0, as the least key of all.
  std::vector<std::uint64_t> keyed(static_cast<std::size_t>(m.vertexCount) + 1, 0);
  for (int v = 1; v <= m.vertexCount; ++v) {
    keyed[static_cast<std::size_t>(v)] = box.Key(VertexPoint(m, v)) << 32 | static_cast<std::uint32_t>(v);
  }
  SortCurveEntries(keyed, kCurveOrderBits);
  // Operators mark a vertex of a tetrahedron by storing its id negated: the ranks lie
  // mirrored about vertex 0, so that -v reads the rank of v.
  const int vertices = m.vertexCount;
  std::vector<int> mirrored(2 * static_cast<std::size_t>(vertices) + 1);
  int* rank = mirrored.data() + vertices;
  int ranks = 0;
  for (std::size_t s = 0; s < keyed.size(); ++s) {
    if (s > 0 && keyed[s] >> 32 != keyed[s - 1] >> 32) ++ranks;
    const int v = static_cast<int>(keyed[s] & 0xffffffffu);
    rank[v] = rank[-v] = ranks;
  }
  // map holds each live tetrahedron's rank (-1 for a free slot) until it holds its new id.
  map.resize(static_cast<std::size_t>(count) + 1);
  map[0] = 0;
  std::vector<int> start(static_cast<std::size_t>(ranks) + 2, 0);
  int live = 0;
  for (int t = 1; t <= count; ++t) {
    const int* tv = TetraVertices(m, t);
    int& slot = map[static_cast<std::size_t>(t)];
    if (tv[0] == 0) {
      slot = -1;
      continue;
    }
    const int least = std::min(std::min(rank[tv[0]], rank[tv[1]]), std::min(rank[tv[2]], rank[tv[3]]));
    slot = least;
    ++start[static_cast<std::size_t>(least) + 1];
    ++live;
  }
  for (int r = 0; r <= ranks; ++r) start[static_cast<std::size_t>(r) + 1] += start[static_cast<std::size_t>(r)];
  order.resize(static_cast<std::size_t>(live));
  for (int t = 1; t <= count; ++t) {
    int& slot = map[static_cast<std::size_t>(t)];
    if (slot < 0) {
      slot = 0;
      continue;
    }
    const int s = start[static_cast<std::size_t>(slot)]++;
    order[static_cast<std::size_t>(s)] = t;
    slot = s + 1;
  }
}

}  // namespace

int KernelMesh::RenumberTetrahedraAlongCurve(Kernel& k) {
  MeshStore& m = k.mesh;
  if (m.tetraVertices == nullptr || m.coordinates == nullptr || m.tetraCount < 1) return 0;
  const int count = m.tetraCount;
  // Everything that allocates comes before the first move.
  std::vector<int> order, map;
  try {
    CurveOrder(m, order, map);
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  std::size_t widest = 0;
  compression::ForEachTetraArray(
      k,
      [&](auto* array, int width, int) {
        if (array != nullptr) widest = std::max(widest, sizeof(*array) * static_cast<std::size_t>(width));
      },
      [](std::vector<int>&, int) {});
  unsigned char* scratch = Allocator::Alloc<unsigned char>(std::max<std::size_t>(widest * order.size(), 1));
  if (scratch == nullptr) return kNoMemory;
  std::vector<std::vector<int>*> vectors;
  std::vector<std::vector<int>> gathered;
  try {
    compression::ForEachTetraArray(k, [](auto*, int, int) {}, [&](std::vector<int>& v, int) { vectors.push_back(&v); });
    for (std::vector<int>* v : vectors) gathered.push_back(Gathered(*v, order));
  } catch (const std::bad_alloc&) {
    Allocator::Free(scratch);
    return kNoMemory;
  }
  for (std::size_t i = 0; i < vectors.size(); ++i) vectors[i]->swap(gathered[i]);
  compression::ForEachTetraArray(
      k, [&](auto* array, int width, int base) { Gather(array, width, base, order, scratch); },
      [](std::vector<int>&, int) {});
  Allocator::Free(scratch);

  const int n = static_cast<int>(order.size());
  if (m.tetraNeighbours != nullptr) {
    for (int t = 1; t <= n; ++t) {
      int* row = TetraNeighbours(m, t);
      for (int f = 0; f < 4; ++f) {
        if (row[f] >= 1 && row[f] <= count) row[f] = map[static_cast<std::size_t>(row[f])];
      }
    }
  }
  compression::RenumberComplexLists(m.volumeComplexes, map.data(), count);
  if (m.volumeComplexes != nullptr && m.volumeComplexes->elementComplex != nullptr) {
    std::fill(m.volumeComplexes->elementComplex + n + 1, m.volumeComplexes->elementComplex + count + 1, 0);
  }
  m.tetraCount = n;
  m.deletedTetraCount = 0;
  KernelMesh::RelinkVertexToTetra(k);
  return 0;
}

}  // namespace kyt::kernel
