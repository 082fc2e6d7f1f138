#pragma once
// Small pieces the wrap's surface and component steps share: an owned kernel int list
// that throws when it cannot be had or grown, the side edges of a triangle and the test
// for the triangles' side-domain arrays.
#include <memory>
#include <new>

#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"

namespace kyt::kernel::WrapSteps {

struct IntListDeleter {
  void operator()(IntList* list) const { IntList::Free(list); }
};
using ListHandle = std::unique_ptr<IntList, IntListDeleter>;

// A list of the given capacity; std::bad_alloc when it cannot be made.
inline ListHandle NewList(int capacity) {
  ListHandle list(IntList::Create(capacity));
  if (list == nullptr) throw std::bad_alloc();
  return list;
}

// Appends, throwing std::bad_alloc when the list cannot grow.
inline void Append(IntList* list, int value) {
  if (IntList::Append(list, value) == 0) throw std::bad_alloc();
}

// The edge of side i of a triangle's vertex triple (second-third, third-first,
// first-second vertex) when both ends are surface vertices and the edge is stored, else 0.
inline int SideEdge(const Kernel& k, const int* triple, int i) {
  return KernelMesh::FindEdgeOfSurfaceVertices(k, triple[(i + 1) % 3], triple[(i + 2) % 3]);
}
inline int TriangleSideEdge(const Kernel& k, int f, int i) { return SideEdge(k, TriangleVertices(k.mesh, f), i); }

inline bool HasSideDomains(const MeshStore& m) {
  return m.triangleSideDomains[0] != nullptr && m.triangleSideDomains[1] != nullptr;
}

}  // namespace kyt::kernel::WrapSteps
