// Growth of the kernel mesh: the reservation rule shared by the four kinds and the
// reallocation of every array of a kind.
#include <algorithm>
#include <climits>
#include <cstring>

#include "foundation/containers/allocator.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/complex_table.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/metric/vertex_size_record.hpp"

namespace kyt::kernel {
namespace {

// Reallocates one array to n elements (n >= 1, counted in size_t: 4 x capacity may pass
// INT_MAX); on failure the old block stays in place.
template <class T>
bool Grow(Kernel& /*k*/, T*& array, long n) {
  // A zero-byte realloc may release the block and return null, which would look like a failure
  // while the caller still held the old pointer, so such sizes are turned away first.
  if (n < 1) return false;
  // The result goes into a local first: storing it straight into the array would lose the old
  // block when the call returns null. Elements past the old size come back uninitialised.
  void* block = Allocator::Realloc(array, static_cast<std::size_t>(n) * sizeof(T));
  if (block == nullptr) return false;
  array = static_cast<T*>(block);
  return true;
}

// An optional array is reallocated only when present.
template <class T>
bool GrowIfPresent(Kernel& k, T*& array, long n) {
  // Null counts as success, so growing a kind does not bring into being an array that no step has
  // requested.
  return array == nullptr || Grow(k, array, n);
}

// The reservation rule of every kind: first size, then max(need, 1.1 x capacity) (the
// grown size at most INT_MAX, which 1.1 x capacity passes near 2^31), and one retry at
// exactly the needed size when the larger growth fails.
int Reserve(Kernel& k, int count, int capacity, int n, int firstSize, int kindSlot) {
  // The sum is formed as long, since count and n are both int and could overflow when added. With
  // count 90, capacity 100 and n 10 the room is just enough and nothing is reallocated.
  if (n < 1 || static_cast<long>(count) + n <= capacity) return 0;
  const long need = static_cast<long>(count) + n;
  long target;
  if (capacity == 0) {
    target = need > firstSize ? need : firstSize;
  } else {
    // The 10 percent margin spreads the cost of repeated small requests. With count and capacity
    // 1000, n = 1 gives max(1001, 1100) = 1100, while n = 300 gives 1300. For tiny capacities the
    // product truncates back to the capacity (5 gives 5) and the need decides.
    const long grown = std::min(static_cast<long>(1.1 * static_cast<double>(capacity)), long{INT_MAX});
    target = need > grown ? need : grown;
  }
  // ReallocEntities takes one size per kind, and 0 leaves that kind alone, so only the requested
  // slot is filled in.
  int sizes[4] = {0, 0, 0, 0};
  sizes[kindSlot] = static_cast<int>(target);
  if (KernelMesh::ReallocEntities(k, sizes[0], sizes[1], sizes[2], sizes[3]) == 0) return 0;
  // A first attempt that failed midway may have enlarged some arrays already. The second attempt
  // goes through all of them again, bringing each to the same smaller size.
  sizes[kindSlot] = static_cast<int>(need);
  return KernelMesh::ReallocEntities(k, sizes[0], sizes[1], sizes[2], sizes[3]);
}

// The capacity is stored only after every array has been resized. If a growth stops midway, the
// arrays already enlarged are merely longer than the recorded capacity, and the old limit still
// holds for all of them.
int ReallocVertices(Kernel& k, int nv) {
  MeshStore& m = k.mesh;
  // Before initialisation (metric size 0) the metric holds one double per vertex.
  const int ms = m.options.metricSize > 0 ? m.options.metricSize : 1;
  if (!Grow(k, m.coordinates, 3L * nv)) return kNoMemory;
  if (!Grow(k, m.vertexFlags, nv)) return kNoMemory;
  if (!GrowIfPresent(k, m.vertexLayerTags, nv)) return kNoMemory;
  if (!GrowIfPresent(k, m.vertexLayerOrigins, nv)) return kNoMemory;
  if (!GrowIfPresent(k, m.incidentTetraCounts, nv)) return kNoMemory;
  // The metric and its copy in backSizes share the width ms, so both must be resized with the same
  // factor: 6 doubles per vertex for a tensor metric, 1 for a plain size.
  if (!GrowIfPresent(k, m.metric, static_cast<long>(ms) * nv)) return kNoMemory;
  if (!GrowIfPresent(k, m.sizeRecords, nv)) return kNoMemory;
  if (!GrowIfPresent(k, m.backSizes, static_cast<long>(ms) * nv)) return kNoMemory;
  // The scalar sizes always follow the core arrays; allocated here when absent.
  const bool hadSizes = m.vertexSizes != nullptr;
  if (!Grow(k, m.vertexSizes, nv)) return kNoMemory;
  if (!hadSizes) {
    // A newly made array has no old contents to carry over, so the entries of existing vertices
    // are zeroed. Those beyond the count stay unset.
    const int live = m.vertexCount < nv ? m.vertexCount : nv;
    std::memset(m.vertexSizes, 0, sizeof(double) * static_cast<std::size_t>(live));
  }
  if (!GrowIfPresent(k, m.vertexTetra, nv)) return kNoMemory;
  // Marks and list heads get one element more than the capacity because they are indexed directly
  // by id, from 1 to nv, with entry 0 present as well.
  if (!GrowIfPresent(k, m.vertexMarks, nv + 1L)) return kNoMemory;
  if (!GrowIfPresent(k, m.vertexEdges.heads, nv + 1L)) return kNoMemory;
  m.vertexCapacity = nv;
  return 0;
}

// Follows the order of ReallocVertices: required and optional arrays first, the capacity last. The
// endpoints take two ints per edge, and the arrays indexed by id take ne + 1 elements.
int ReallocEdges(Kernel& k, int ne) {
  MeshStore& m = k.mesh;
  if (!Grow(k, m.edgeVertices, 2L * ne)) return kNoMemory;
  if (!GrowIfPresent(k, m.edgeSplitVertex, ne)) return kNoMemory;
  if (!GrowIfPresent(k, m.edgeSplitUseCount, ne)) return kNoMemory;
  if (!Grow(k, m.edgeFlags, ne)) return kNoMemory;
  if (!GrowIfPresent(k, m.edgeHash.next, ne + 1L)) return kNoMemory;
  if (!GrowIfPresent(k, m.edgeTriangles.heads, ne + 1L)) return kNoMemory;
  if (!GrowIfPresent(k, m.edgeMarks, ne + 1L)) return kNoMemory;
  if (!GrowIfPresent(k, m.edgeByteMarks, ne + 1L)) return kNoMemory;
  m.edgeCapacity = ne;
  return 0;
}

// Three vertex ids per triangle. The labels, the complex and the two side domains are optional and
// sized nf, while the hash links and marks need the extra element for id nf.
int ReallocTriangles(Kernel& k, int nf) {
  MeshStore& m = k.mesh;
  if (!Grow(k, m.triangleVertices, 3L * nf)) return kNoMemory;
  if (!GrowIfPresent(k, m.triangleLabels, nf)) return kNoMemory;
  if (!Grow(k, m.triangleFlags, nf)) return kNoMemory;
  if (!GrowIfPresent(k, m.triangleHash.next, nf + 1L)) return kNoMemory;
  if (!GrowIfPresent(k, m.triangleMarks, nf + 1L)) return kNoMemory;
  if (!GrowIfPresent(k, m.triangleByteMarks, nf + 1L)) return kNoMemory;
  if (!GrowIfPresent(k, m.triangleSurfaceComplex, nf)) return kNoMemory;
  if (!GrowIfPresent(k, m.triangleSideDomains[0], nf)) return kNoMemory;
  if (!GrowIfPresent(k, m.triangleSideDomains[1], nf)) return kNoMemory;
  m.triangleCapacity = nf;
  return 0;
}

int ReallocTetrahedra(Kernel& k, int nt) {
  MeshStore& m = k.mesh;
  if (!Grow(k, m.tetraVertices, 4L * nt)) return kNoMemory;
  if (!GrowIfPresent(k, m.tetraFlags, nt)) return kNoMemory;
  if (!GrowIfPresent(k, m.tetraDomains, nt)) return kNoMemory;
  // The neighbour table has a spare group of four for one more tetrahedron, so nt = 100 gives 404
  // entries, against 400 for the vertices.
  if (!GrowIfPresent(k, m.tetraNeighbours, 4L * (nt + 1L))) return kNoMemory;
  if (!GrowIfPresent(k, m.tetraFaceTriangles, 4L * nt)) return kNoMemory;
  if (!GrowIfPresent(k, m.circumcentres, 3L * nt)) return kNoMemory;
  if (!GrowIfPresent(k, m.circumradii2, nt)) return kNoMemory;
  if (!GrowIfPresent(k, m.tetraMarks, nt + 1L)) return kNoMemory;
  if (!GrowIfPresent(k, m.tetraByteStamps, nt + 1L)) return kNoMemory;
  if (!GrowIfPresent(k, m.tetraByteMarks, nt + 1L)) return kNoMemory;
  if (!GrowIfPresent(k, m.tetraVolumes, nt)) return kNoMemory;
  if (!GrowIfPresent(k, m.tetraQualities, nt)) return kNoMemory;
  // The table itself is tested before its member is reached, as the elementComplex array belongs
  // to a structure that may be absent.
  if (m.volumeComplexes != nullptr && !GrowIfPresent(k, m.volumeComplexes->elementComplex, nt + 1L)) return kNoMemory;
  m.tetraCapacity = nt;
  return 0;
}

}  // namespace

// Null is returned both after a deliberate free and on failure. A caller tells them apart by n, or
// by *array, which is null after the free but still holds the old block after a failure.
void* LegacyArray::Realloc(Kernel& /*k*/, void** array, int /*oldCount*/, int n, std::size_t elementSize) {
  if (array == nullptr) return nullptr;
  if (n <= 0) {
    Allocator::Free(*array);
    *array = nullptr;
    return nullptr;
  }
  void* block = Allocator::Realloc(*array, static_cast<std::size_t>(n) * elementSize);
  if (block == nullptr) return nullptr;
  *array = block;
  return block;
}

int KernelMesh::ReallocEntities(Kernel& k, int nv, int ne, int nf, int nt) {
  MeshStore& m = k.mesh;
  // A size below the count would drop live entities (a negative one would free arrays).
  if ((nv != 0 && nv < std::max(m.vertexCount, 1)) || (ne != 0 && ne < std::max(m.edgeCount, 1)) ||
      (nf != 0 && nf < std::max(m.triangleCount, 1)) || (nt != 0 && nt < std::max(m.tetraCount, 1))) {
    return kFailed;
  }
  if (k.params.verbose.isSet && k.params.verbose.value >= 2) {
    // The figures in brackets are the capacities before the change, which is why the line is
    // logged ahead of the reallocation.
    LogLine(k, 2, "Reallocating memory for ", nv, " vertices ", ne, " edges ", nf, " faces and ", nt,
            " tetrahedra (", m.vertexCapacity, " ", m.triangleCapacity, " ", m.tetraCapacity, ")");
  }
  // The size check above covers all four kinds before the first array is touched, so a bad size
  // for one kind cannot leave another already resized.
  if (nv != 0) KYT_CHECK(ReallocVertices(k, nv));
  if (ne != 0) KYT_CHECK(ReallocEdges(k, ne));
  if (nf != 0) KYT_CHECK(ReallocTriangles(k, nf));
  if (nt != 0) KYT_CHECK(ReallocTetrahedra(k, nt));
  return 0;
}

// The last argument is the position of the kind in the argument list of ReallocEntities: 0
// vertices, 1 edges, 2 faces, 3 tetrahedra. It must match the count and capacity passed beside it.
int KernelMesh::ReserveVertices(Kernel& k, int n) {
  return Reserve(k, k.mesh.vertexCount, k.mesh.vertexCapacity, n, kFirstVertexCapacity, 0);
}
int KernelMesh::ReserveEdges(Kernel& k, int n) {
  return Reserve(k, k.mesh.edgeCount, k.mesh.edgeCapacity, n, kFirstEdgeCapacity, 1);
}
int KernelMesh::ReserveFaces(Kernel& k, int n) {
  return Reserve(k, k.mesh.triangleCount, k.mesh.triangleCapacity, n, kFirstTriangleCapacity, 2);
}
int KernelMesh::ReserveTetrahedra(Kernel& k, int n) {
  return Reserve(k, k.mesh.tetraCount, k.mesh.tetraCapacity, n, kFirstTetraCapacity, 3);
}

}  // namespace kyt::kernel
