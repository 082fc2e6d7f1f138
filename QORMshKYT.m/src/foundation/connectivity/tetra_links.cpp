#include "foundation/connectivity/tetra_links.hpp"

#include <algorithm>
#include <cstdlib>

#include "foundation/containers/allocator.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"

namespace kyt::kernel {

namespace {

// Records t for its four vertices (ids stored negative taken in absolute value). The ids
// are read before the first link is written (a link could otherwise be one of them).
inline void LinkVertices(MeshStore& m, int t) {
  const int* tv = TetraVertices(m, t);
  // Four ids of at least 1 (the usual case, tested at once: one below 1 wraps to the top
  // half as unsigned) are linked as they stand.
  const unsigned ua = static_cast<unsigned>(tv[0]), ub = static_cast<unsigned>(tv[1]),
                 uc = static_cast<unsigned>(tv[2]), ud = static_cast<unsigned>(tv[3]);
  if ((((ua - 1u) | (ub - 1u) | (uc - 1u) | (ud - 1u)) >> 31) == 0) {
    VertexTetra(m, static_cast<int>(ua)) = t;
    VertexTetra(m, static_cast<int>(ub)) = t;
    VertexTetra(m, static_cast<int>(uc)) = t;
    VertexTetra(m, static_cast<int>(ud)) = t;
    return;
  }
  const int a = std::abs(tv[0]), b = std::abs(tv[1]), c = std::abs(tv[2]), d = std::abs(tv[3]);
  if (a != 0) VertexTetra(m, a) = t;
  if (b != 0) VertexTetra(m, b) = t;
  if (c != 0) VertexTetra(m, c) = t;
  if (d != 0) VertexTetra(m, d) = t;
}

// Links every vertex to the last live tetrahedron holding it.
void LinkAllVertices(MeshStore& m) {
  const int count = m.tetraCount;  // read once: a link could otherwise be the count
  for (int t = 1; t <= count; ++t) {
    if (TetraVertices(m, t)[0] != 0) LinkVertices(m, t);
  }
}

}  // namespace

int KernelMesh::BuildVertexToTetra(Kernel& k) {
  MeshStore& m = k.mesh;
  if (m.vertexTetra != nullptr) return 0;
  m.vertexTetra = Allocator::AllocZeroed<int>(m.vertexCapacity > 0 ? m.vertexCapacity : 1);
  if (m.vertexTetra == nullptr) return kNoMemory;
  LinkAllVertices(m);
  return 0;
}

void KernelMesh::RelinkVertexToTetra(Kernel& k) {
  MeshStore& m = k.mesh;
  if (m.vertexTetra == nullptr) return;
  std::fill(m.vertexTetra, m.vertexTetra + m.vertexCount, 0);
  LinkAllVertices(m);
}

void KernelMesh::SetVertexToTetra(Kernel& k, int t) {
  if (k.mesh.vertexTetra != nullptr) LinkVertices(k.mesh, t);
}

void KernelMesh::FreeVertexToTetra(Kernel& k) {
  Allocator::Free(k.mesh.vertexTetra);
  k.mesh.vertexTetra = nullptr;
}

int KernelMesh::BuildVertexTetraCounts(Kernel& k) {
  MeshStore& m = k.mesh;
  if (m.incidentTetraCounts != nullptr) return 0;
  m.incidentTetraCounts = Allocator::AllocZeroed<int>(m.vertexCapacity > 0 ? m.vertexCapacity : 1);
  if (m.incidentTetraCounts == nullptr) return kNoMemory;
  CountVertexTetras(k);
  return 0;
}

void KernelMesh::CountVertexTetras(Kernel& k) {
  MeshStore& m = k.mesh;
  if (m.incidentTetraCounts == nullptr) return;
  for (int v = 1; v <= m.vertexCount; ++v) {
    if (!KernelMesh::IsVertexDeleted(k, v)) IncidentTetraCount(m, v) = 0;
  }
  for (int t = 1; t <= m.tetraCount; ++t) {
    const int* tv = TetraVertices(m, t);
    if (tv[0] == 0) continue;
    for (int i = 0; i < 4; ++i) ++IncidentTetraCount(m, std::abs(tv[i]));
  }
  m.largestIncidentCount = 0;
  for (int v = 1; v <= m.vertexCount; ++v) {
    if (!KernelMesh::IsVertexDeleted(k, v) && IncidentTetraCount(m, v) > m.largestIncidentCount) {
      m.largestIncidentCount = IncidentTetraCount(m, v);
    }
  }
}

void KernelMesh::AddVertexTetraCount(Kernel& k, int v, int n) {
  MeshStore& m = k.mesh;
  if (m.incidentTetraCounts == nullptr) return;
  int& c = IncidentTetraCount(m, v);
  c += n;
  if (c > m.largestIncidentCount) m.largestIncidentCount = c;
}

int KernelMesh::MaxVertexTetraCount(const Kernel& k) {
  return k.mesh.incidentTetraCounts != nullptr ? k.mesh.largestIncidentCount : 0;
}

void KernelMesh::SetVertexTetraCount(Kernel& k, int v, int n) {
  MeshStore& m = k.mesh;
  if (m.incidentTetraCounts == nullptr) return;
  IncidentTetraCount(m, v) = n;
  if (n > m.largestIncidentCount) m.largestIncidentCount = n;
}

void KernelMesh::FreeVertexTetraCounts(Kernel& k) {
  Allocator::Free(k.mesh.incidentTetraCounts);
  k.mesh.incidentTetraCounts = nullptr;
}

}  // namespace kyt::kernel
