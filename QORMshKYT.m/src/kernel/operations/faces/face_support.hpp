#pragma once
// Small helpers shared by the face operators' translation units.
#include <algorithm>
#include <cstdint>

#include "foundation/complexes/complex_ops.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"

namespace kyt::kernel::faces {


inline bool InComplex(const Kernel& k, int t) {
  return KernelMesh::HasComplexes(k) && KernelMesh::GetTetraComplex(k, t) != 0;
}
inline void ClearUntouched(Kernel& k, int v) {
  VertexFlags(k.mesh, v) &= static_cast<std::uint8_t>(~kVertexUntouched);
}

// Points the neighbour slot of `outer` that names `from` to `to`; nothing for outer 0.
inline void RepointNeighbour(Kernel& k, int outer, int from, int to) {
  if (outer == 0) return;
  int* n = TetraNeighbours(k.mesh, outer);
  for (int j = 0; j < 4; ++j) {
    if (n[j] == from) {
      n[j] = to;
      return;
    }
  }
}

// The incident count of v grows by `by` (when the counts exist), keeping the largest.
inline void AddIncident(Kernel& k, int v, int by) {
  MeshStore& m = k.mesh;
  if (m.incidentTetraCounts == nullptr) return;
  IncidentTetraCount(m, v) += by;
  m.largestIncidentCount = std::max(m.largestIncidentCount, IncidentTetraCount(m, v));
}

}  // namespace kyt::kernel::faces
