// Building, growth, creation, deletion and attachment of the volume and surface complex
// tables, and the compaction of their id storage.
//
// The two tables differ only in the element kinds and in where the back-link of an
// attached entity lives: by tetra id in the volume table's own array (tetra capacity + 1
// entries), per triangle (index t - 1) in the mesh for the surface table.
#include <algorithm>

#include "foundation/complexes/complex_layout.hpp"
#include "foundation/complexes/complex_ops.hpp"
#include "foundation/containers/allocator.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"

namespace kyt::kernel {
namespace {

using complexes::AttachedSpan;
using complexes::FixedVertexCount;
using complexes::StoredKind;
using complexes::VariableKind;

ComplexTable*& TableOf(Kernel& k, bool surface) {
  return surface ? k.mesh.surfaceComplexes : k.mesh.volumeComplexes;
}

void FreeTable(ComplexTable*& t) {
  Allocator::Free(t->kinds);
  Allocator::Free(t->references);
  Allocator::Free(t->vertexOffsets);
  Allocator::Free(t->vertexStorage);
  Allocator::Free(t->elementOffsets);
  Allocator::Free(t->elementStorage);
  Allocator::Free(t->elementComplex);
  Allocator::Free(t);
  t = nullptr;
}

// An empty table of capacity count / 8 + 11 elements and four times that many ints of
// each storage; the back-links are allocated (zeroed) when absent.
int BuildTable(Kernel& k, bool surface) {
  ComplexTable*& slot = TableOf(k, surface);
  if (slot != nullptr) return 0;
  MeshStore& m = k.mesh;
  ComplexTable* t = Allocator::AllocZeroed<ComplexTable>(1);
  if (t == nullptr) return kNoMemory;
  const int cap = (surface ? m.triangleCount : m.tetraCount) / 8 + 11;
  t->kinds = Allocator::AllocZeroed<std::uint8_t>(cap);
  t->references = Allocator::AllocZeroed<int>(cap);
  t->vertexOffsets = Allocator::AllocZeroed<int>(cap);
  t->elementOffsets = Allocator::AllocZeroed<int>(cap);
  t->vertexStorage = Allocator::AllocZeroed<int>(4 * cap);
  t->elementStorage = Allocator::AllocZeroed<int>(4 * cap);
  bool ok = t->kinds && t->references && t->vertexOffsets && t->elementOffsets && t->vertexStorage &&
            t->elementStorage;
  bool ownLinks = false;
  if (ok && !surface) {
    t->elementComplex = Allocator::AllocZeroed<int>(static_cast<std::size_t>(std::max(m.tetraCapacity, 0)) + 1);
    ok = t->elementComplex != nullptr;
  } else if (ok && m.triangleSurfaceComplex == nullptr) {
    m.triangleSurfaceComplex = Allocator::AllocZeroed<int>(static_cast<std::size_t>(std::max(m.triangleCapacity, 1)));
    ok = m.triangleSurfaceComplex != nullptr;
    ownLinks = ok;
  } else if (ok) {
    std::fill(m.triangleSurfaceComplex, m.triangleSurfaceComplex + m.triangleCount, 0);
  }
  if (!ok) {
    if (ownLinks) {
      Allocator::Free(m.triangleSurfaceComplex);
      m.triangleSurfaceComplex = nullptr;
    }
    FreeTable(t);
    return kNoMemory;
  }
  t->capacity = cap;
  t->vertexStorageCapacity = 4 * cap;
  t->elementStorageCapacity = 4 * cap;
  slot = t;
  return 0;
}

// Growth rule of the tables and storages: max(needed, capacity + capacity / 20 + 111).
long GrownCapacity(long needed, int capacity) { return std::max(needed, capacity + capacity / 20 + 111L); }

template <class T>
bool ResizeIfPresent(T*& array, long n) {
  if (array == nullptr) return true;
  T* grown = Allocator::Resize(array, static_cast<std::size_t>(n));
  if (grown == nullptr) return false;
  array = grown;
  return true;
}

int ReserveElements(ComplexTable* t, int n) {
  if (t == nullptr || n < 0) return kFailed;
  const long needed = static_cast<long>(t->count) + n;
  if (needed <= t->capacity) return 0;
  const long cap = GrownCapacity(needed, t->capacity);
  if (cap > 0x7fffffffL) return kNoMemory;
  if (!ResizeIfPresent(t->kinds, cap) || !ResizeIfPresent(t->references, cap) ||
      !ResizeIfPresent(t->vertexOffsets, cap) || !ResizeIfPresent(t->elementOffsets, cap)) {
    return kNoMemory;
  }
  t->capacity = static_cast<int>(cap);
  return 0;
}

int ReserveStorage(int*& storage, int used, int& capacity, int n) {
  if (n < 0) return kFailed;
  const long needed = static_cast<long>(used) + n;
  if (needed <= capacity) return 0;
  const long cap = GrownCapacity(needed, capacity);
  if (cap > 0x7fffffffL) return kNoMemory;
  int* grown = Allocator::Resize(storage, static_cast<std::size_t>(cap));
  if (grown == nullptr) return kNoMemory;
  storage = grown;
  capacity = static_cast<int>(cap);
  return 0;
}

int NewElement(Kernel& k, bool surface, int kind, const int* vertices, int n) {
  const int variable = VariableKind(surface);
  if (kind < 0 || kind > variable || n < 0 || (n > 0 && vertices == nullptr)) return 0;
  // A fixed kind is always read with its full vertex count, so fewer ids would make
  // every later reader run past this element's storage.
  if (kind != variable && n < FixedVertexCount(kind, surface)) return 0;
  if (BuildTable(k, surface) != 0) return 0;
  ComplexTable* t = TableOf(k, surface);
  if (ReserveElements(t, 1) != 0) return 0;
  const int extra = kind == variable ? 1 : 0;
  if (ReserveStorage(t->vertexStorage, t->vertexStorageUsed, t->vertexStorageCapacity, n + extra) != 0) return 0;
  const int c = ++t->count;
  t->kinds[c - 1] = static_cast<std::uint8_t>(kind);
  t->references[c - 1] = 0;
  t->elementOffsets[c - 1] = 0;
  t->vertexOffsets[c - 1] = t->vertexStorageUsed + 1;
  int* out = t->vertexStorage + t->vertexStorageUsed;
  if (extra) *out++ = n;
  std::copy(vertices, vertices + n, out);
  t->vertexStorageUsed += n + extra;
  return c;
}

// The back-link of attached entity id `e`.
int& BackLink(Kernel& k, bool surface, int e) {
  return surface ? TriangleSurfaceComplex(k.mesh, e) : k.mesh.volumeComplexes->elementComplex[e];
}

void ForgetQuality(Kernel& k, bool surface, int e) {
  if (!surface && k.mesh.tetraQualities != nullptr) TetraQuality(k.mesh, e) = kQualityNotComputed;
}

int SetAttached(Kernel& k, bool surface, int c, const int* ids, int n) {
  ComplexTable* t = TableOf(k, surface);
  if (t == nullptr || c < 1 || c > t->count || n < 0) return kFailed;
  // A deleted complex takes no new list (deletion detaches with n = 0 first).
  if ((t->kinds[c - 1] & kComplexDeleted) && ids != nullptr && n > 0) return kFailed;
  const int entityCount = surface ? k.mesh.triangleCount : k.mesh.tetraCount;
  if (ids == nullptr) n = 0;
  // Checked before anything changes: an id outside the mesh would write a back-link
  // outside its array.
  for (int i = 0; i < n; ++i) {
    if (ids[i] < 1 || ids[i] > entityCount) return kFailed;
  }
  // The room for the new list comes first: running out of memory after the detach would
  // leave c with neither list. The compaction below only lowers the used count.
  if (n >= 1 && ReserveStorage(t->elementStorage, t->elementStorageUsed, t->elementStorageCapacity, n + 1) != 0) {
    return kNoMemory;
  }

  const complexes::IdSpan old = AttachedSpan(*t, c);
  if (old.first != nullptr) {
    for (int i = 0; i < old.count; ++i) {
      const int e = old.first[i];
      // An entity attached to another complex since keeps that complex.
      if (e >= 1 && e <= entityCount && BackLink(k, surface, e) == c) {
        BackLink(k, surface, e) = 0;
        ForgetQuality(k, surface, e);
      }
    }
    std::fill(old.first - 1, old.first + old.count, 0);
    t->elementStorageFreed += old.count + 1;
    t->elementOffsets[c - 1] = 0;
  }

  const int code = surface ? KernelMesh::CompactSurfaceComplexTriangleIds(k, 0.1)
                           : KernelMesh::CompactComplexTetraIds(k, 0.1);
  // A failed compaction leaves valid storage with the room still reserved: only a plain
  // detach reports it.
  if (n < 1) return code;

  t->elementOffsets[c - 1] = t->elementStorageUsed + 1;
  int* out = t->elementStorage + t->elementStorageUsed;
  *out++ = n;
  std::copy(ids, ids + n, out);
  t->elementStorageUsed += n + 1;
  for (int i = 0; i < n; ++i) {
    BackLink(k, surface, ids[i]) = c;
    ForgetQuality(k, surface, ids[i]);
  }
  return 0;
}

// Volume elements only for now; surface deletion lives in surface_complex_ops.cpp.
void DeleteElement(Kernel& k, bool surface, int c) {
  ComplexTable* t = TableOf(k, surface);
  if (t == nullptr || c < 1 || c > t->count) return;
  // A second deletion would count the same storage as freed twice.
  if (t->kinds[c - 1] & kComplexDeleted) return;
  SetAttached(k, surface, c, nullptr, 0);  // a failed compaction leaves the storage valid
  const int off = t->vertexOffsets[c - 1];
  if (off != 0) {
    const int kind = StoredKind(*t, c);
    const int n = kind == VariableKind(surface) ? t->vertexStorage[off - 1] + 1 : FixedVertexCount(kind, surface);
    std::fill(t->vertexStorage + off - 1, t->vertexStorage + off - 1 + n, 0);
    t->vertexStorageFreed += n;
  }
  t->kinds[c - 1] |= kComplexDeleted;
  if (c == t->count) {
    --t->count;
  } else {
    ++t->deletedCount;
  }
}

// Drops the zero entries of a table's id storage, stably, and moves the offsets of the
// live elements through the map of old positions to new ones.
int CompactIds(Kernel& k, bool surface, double threshold) {
  ComplexTable* t = TableOf(k, surface);
  if (t == nullptr) return 0;
  const int freed = t->elementStorageFreed;
  const int used = t->elementStorageUsed;
  if (freed < 1 || used < 1 || threshold > static_cast<double>(freed) / used) return 0;
  int* map = Allocator::Alloc<int>(static_cast<std::size_t>(used) + 1);
  if (map == nullptr) return kNoMemory;
  map[0] = 0;
  int n = 0;
  for (int i = 1; i <= used; ++i) {
    const int value = t->elementStorage[i - 1];
    if (value == 0) {
      map[i] = 0;
      continue;
    }
    t->elementStorage[n++] = value;
    map[i] = n;
  }
  for (int c = 1; c <= t->count; ++c) {
    if (t->kinds[c - 1] & kComplexDeleted) continue;
    const int off = t->elementOffsets[c - 1];
    if (off != 0) t->elementOffsets[c - 1] = map[off];
  }
  Allocator::Free(map);
  t->elementStorageUsed = n;
  t->elementStorageFreed = 0;
  LogLine(k, 2, "  compressed ", used - n, surface ? " triangle id storage in surface_complex" : " tetra id storage in complex");
  return 0;
}

}  // namespace

int KernelMesh::BuildComplexes(Kernel& k) { return BuildTable(k, false); }
int KernelMesh::BuildSurfaceComplexes(Kernel& k) { return BuildTable(k, true); }
bool KernelMesh::HasComplexes(const Kernel& k) { return k.mesh.volumeComplexes != nullptr; }
int KernelMesh::ComplexCount(const Kernel& k) {
  return k.mesh.volumeComplexes != nullptr ? k.mesh.volumeComplexes->count : 0;
}
int KernelMesh::SurfaceComplexCount(const Kernel& k) {
  return k.mesh.surfaceComplexes != nullptr ? k.mesh.surfaceComplexes->count : 0;
}
bool KernelMesh::HasSurfaceComplexes(const Kernel& k) {
  return k.mesh.surfaceComplexes != nullptr && k.mesh.surfaceComplexes->count > 0;
}

// The reservations build the table first when it is absent.
int KernelMesh::ReserveComplexes(Kernel& k, int n) {
  const int code = BuildTable(k, false);
  return code != 0 ? code : ReserveElements(k.mesh.volumeComplexes, n);
}
int KernelMesh::ReserveSurfaceComplexes(Kernel& k, int n) {
  const int code = BuildTable(k, true);
  return code != 0 ? code : ReserveElements(k.mesh.surfaceComplexes, n);
}

int KernelMesh::ReserveComplexVertexStorage(Kernel& k, int n) {
  if (const int code = BuildTable(k, false); code != 0) return code;
  ComplexTable* t = k.mesh.volumeComplexes;
  return ReserveStorage(t->vertexStorage, t->vertexStorageUsed, t->vertexStorageCapacity, n);
}
int KernelMesh::ReserveComplexTetraStorage(Kernel& k, int n) {
  if (const int code = BuildTable(k, false); code != 0) return code;
  ComplexTable* t = k.mesh.volumeComplexes;
  return ReserveStorage(t->elementStorage, t->elementStorageUsed, t->elementStorageCapacity, n);
}
int KernelMesh::ReserveSurfaceComplexVertexStorage(Kernel& k, int n) {
  if (const int code = BuildTable(k, true); code != 0) return code;
  ComplexTable* t = k.mesh.surfaceComplexes;
  return ReserveStorage(t->vertexStorage, t->vertexStorageUsed, t->vertexStorageCapacity, n);
}
int KernelMesh::ReserveSurfaceComplexTriangleStorage(Kernel& k, int n) {
  if (const int code = BuildTable(k, true); code != 0) return code;
  ComplexTable* t = k.mesh.surfaceComplexes;
  return ReserveStorage(t->elementStorage, t->elementStorageUsed, t->elementStorageCapacity, n);
}

int KernelMesh::NewComplex(Kernel& k, int kind, const int* vertices, int n) {
  return NewElement(k, false, kind, vertices, n);
}
int KernelMesh::NewSurfaceComplex(Kernel& k, int kind, const int* vertices, int n) {
  return NewElement(k, true, kind, vertices, n);
}

void KernelMesh::DeleteComplex(Kernel& k, int c) { DeleteElement(k, false, c); }

int KernelMesh::SetComplexTetras(Kernel& k, int c, const int* tetras, int n) {
  return SetAttached(k, false, c, tetras, n);
}
int KernelMesh::SetSurfaceComplexTriangles(Kernel& k, int c, const int* triangles, int n) {
  return SetAttached(k, true, c, triangles, n);
}

int KernelMesh::CompactComplexTetraIds(Kernel& k, double threshold) { return CompactIds(k, false, threshold); }
int KernelMesh::CompactSurfaceComplexTriangleIds(Kernel& k, double threshold) {
  return CompactIds(k, true, threshold);
}

}  // namespace kyt::kernel
