/*
 * Keeps two owner-to-item indexes on one shared mechanism: chains of entries threaded through a
 * growing pool, with heads indexed by owner id. The helpers in the unnamed namespace do the chain
 * work and know nothing of the mesh. The public functions choose the edge or vertex lists and
 * check the owner id before touching a head. A build scans the live triangles or edges once, and
 * the add and remove calls then carry single changes. A null heads array means "not built", and
 * the helpers treat it as an empty index.
 */
#include "foundation/connectivity/owner_lists.hpp"

#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/containers/allocator.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"

namespace kyt::kernel {
namespace {

void Destroy(OwnerLists& l) {
  Allocator::Free(l.heads);
  Allocator::Free(l.values);
  Allocator::Free(l.next);
  l.heads = nullptr;
  l.values = nullptr;
  l.next = nullptr;
  l.used = 0;
  l.capacity = 0;
  l.freeHead = 0;
}

// Heads for owner ids 1..ownerCapacity, and an empty pool of `entries`.
bool Allocate(OwnerLists& l, int ownerCapacity, int entries) {
  // Old arrays go first, so a failure at any point leaves the lists in the unbuilt state. Owner
  // ids start at 1, hence one head more than the capacity.
  Destroy(l);
  l.heads = Allocator::AllocZeroed<int>(ownerCapacity + 1L);
  l.values = Allocator::AllocZeroed<int>(entries);
  l.next = Allocator::AllocZeroed<int>(entries);
  if (l.heads == nullptr || l.values == nullptr || l.next == nullptr) {
    Destroy(l);
    return false;
  }
  l.capacity = entries;
  return true;
}

// The new entry, 0 when the pool cannot grow (nothing changed then).
int Add(OwnerLists& l, int owner, int value) {
  if (l.heads == nullptr) return 0;
  int entry = l.freeHead;
  // Entries given back by Remove are used before the pool's unused tail, so the pool grows only
  // when the free list is empty.
  if (entry != 0) {
    l.freeHead = l.next[entry - 1];
  } else {
    if (l.used == l.capacity) {
      // The constant term makes the pool grow even from a tiny size: a capacity of 111 becomes 143
      // (122.1 + 21, truncated).
      const int grown = static_cast<int>(1.1 * l.capacity + 21);
      int* values = Allocator::Resize(l.values, grown);
      if (values == nullptr) return 0;
      l.values = values;
      int* next = Allocator::Resize(l.next, grown);
      if (next == nullptr) return 0;
      l.next = next;
      // Raised only once both arrays have grown. If the second resize fails, values is merely
      // longer than capacity says, and the next Add tries both again.
      l.capacity = grown;
    }
    entry = ++l.used;
  }
  l.values[entry - 1] = value;
  // New entries go in at the head, so a chain reads from the latest addition to the earliest.
  l.next[entry - 1] = l.heads[owner];
  l.heads[owner] = entry;
  return entry;
}

// Unlinks the first entry holding the value and stops; a second entry with the same value stays,
// and an absent value changes nothing.
void Remove(OwnerLists& l, int owner, int value) {
  if (l.heads == nullptr) return;
  int prev = 0;
  for (int entry = l.heads[owner]; entry != 0; prev = entry, entry = l.next[entry - 1]) {
    if (l.values[entry - 1] != value) continue;
    if (prev == 0) {
      l.heads[owner] = l.next[entry - 1];
    } else {
      l.next[prev - 1] = l.next[entry - 1];
    }
    // The link now serves the free list, so the chain must have been joined around this entry
    // before it is overwritten.
    l.next[entry - 1] = l.freeHead;
    l.freeHead = entry;
    return;
  }
}

int Count(const OwnerLists& l, int owner) {
  if (l.heads == nullptr) return 0;
  int n = 0;
  for (int entry = l.heads[owner]; entry != 0; entry = l.next[entry - 1]) ++n;
  return n;
}

int Nth(const OwnerLists& l, int owner, int index) {
  if (l.heads == nullptr) return 0;
  int entry = l.heads[owner];
  // An index of 1 or less never enters the loop and so reads the head entry.
  for (int i = 1; i < index && entry != 0; ++i) entry = l.next[entry - 1];
  return entry == 0 ? 0 : l.values[entry - 1];
}

// Heads exist for ids 0..capacity: only an entity's id may reach them (a 0 from a failed
// lookup would otherwise start a list of its own).
bool IsOwner(int id, int count) { return id >= 1 && id <= count; }

}  // namespace

int KernelMesh::BuildEdgeTriangleLists(Kernel& k) {
  MeshStore& m = k.mesh;
  if (m.edgeTriangles.heads != nullptr) return 0;
  Destroy(m.edgeTriangles);
  if (m.edgeCount <= 0) return 0;
  // Heads cover the edge capacity, not just the count, so edges created later within it have a
  // head. The pool starts smaller and grows on demand.
  if (!Allocate(m.edgeTriangles, m.edgeCapacity, m.edgeCount + 11)) return kNoMemory;
  for (int t = 1; t <= m.triangleCount; ++t) {
    if (TriangleFlags(m, t) & kTriangleDeleted) continue;
    const int* tv = TriangleVertices(m, t);
    for (int s = 0; s < 3; ++s) {
      const int e = KernelMesh::FindEdgeOfSurfaceVertices(k, tv[s], tv[(s + 1) % 3]);
      // A side without a hashed surface edge is skipped. The heads exist here, so a 0 from Add can
      // only mean that the pool could not grow.
      if (e != 0 && Add(m.edgeTriangles, e, t) == 0) {
        Destroy(m.edgeTriangles);
        return kNoMemory;
      }
    }
  }
  return 0;
}

int KernelMesh::AddEdgeTriangle(Kernel& k, int e, int t) {
  // The edge must already be included in edgeCount, or the entry is silently not added and 0 comes
  // back.
  return IsOwner(e, k.mesh.edgeCount) ? Add(k.mesh.edgeTriangles, e, t) : 0;
}
void KernelMesh::RemoveEdgeTriangle(Kernel& k, int e, int t) {
  if (IsOwner(e, k.mesh.edgeCount)) Remove(k.mesh.edgeTriangles, e, t);
}
int KernelMesh::CountEdgeTriangles(const Kernel& k, int e) {
  return IsOwner(e, k.mesh.edgeCount) ? Count(k.mesh.edgeTriangles, e) : 0;
}
int KernelMesh::GetEdgeTriangle(const Kernel& k, int e, int index) {
  return IsOwner(e, k.mesh.edgeCount) ? Nth(k.mesh.edgeTriangles, e, index) : 0;
}
bool KernelMesh::HasEdgeTriangleLists(const Kernel& k) { return k.mesh.edgeTriangles.heads != nullptr; }
void KernelMesh::DestroyEdgeTriangleLists(Kernel& k) { Destroy(k.mesh.edgeTriangles); }

int KernelMesh::BuildVertexEdgeLists(Kernel& k) {
  MeshStore& m = k.mesh;
  if (m.vertexEdges.heads != nullptr) return 0;
  Destroy(m.vertexEdges);
  if (m.vertexCount <= 0) return 0;
  if (!Allocate(m.vertexEdges, m.vertexCapacity, m.vertexCount + 11)) return kNoMemory;
  for (int e = 1; e <= m.edgeCount; ++e) {
    if (EdgeFlags(m, e) & kEdgeDeleted) continue;
    const int* ev = EdgeVertices(m, e);
    // Each live edge takes two entries, one per end. With 100 vertices and 300 edges the pool
    // starts at 111 entries and grows until it holds 600.
    if (Add(m.vertexEdges, ev[0], e) == 0 || Add(m.vertexEdges, ev[1], e) == 0) {
      Destroy(m.vertexEdges);
      return kNoMemory;
    }
  }
  return 0;
}

int KernelMesh::AddVertexEdge(Kernel& k, int v, int e) {
  return IsOwner(v, k.mesh.vertexCount) ? Add(k.mesh.vertexEdges, v, e) : 0;
}
void KernelMesh::RemoveVertexEdge(Kernel& k, int v, int e) {
  if (IsOwner(v, k.mesh.vertexCount)) Remove(k.mesh.vertexEdges, v, e);
}
int KernelMesh::CountVertexEdges(const Kernel& k, int v) {
  return IsOwner(v, k.mesh.vertexCount) ? Count(k.mesh.vertexEdges, v) : 0;
}
int KernelMesh::FirstVertexEdge(const Kernel& k, int v) {
  // This is the edge most recently linked to v, not the one with the lowest id.
  return IsOwner(v, k.mesh.vertexCount) ? Nth(k.mesh.vertexEdges, v, 1) : 0;
}
int KernelMesh::GetVertexEdge(const Kernel& k, int v, int index) {
  return IsOwner(v, k.mesh.vertexCount) ? Nth(k.mesh.vertexEdges, v, index) : 0;
}
bool KernelMesh::HasVertexEdgeLists(const Kernel& k) { return k.mesh.vertexEdges.heads != nullptr; }
void KernelMesh::DestroyVertexEdgeLists(Kernel& k) { Destroy(k.mesh.vertexEdges); }

}  // namespace kyt::kernel
