#pragma once
// Small accessors shared by the face operators' translation units.
#include <algorithm>
#include <cstdint>

#include "foundation/complexes/complex_ops.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/storage/mesh_storage.hpp"

namespace kyt::kernel::faces {

inline int* TetraVertices(Kernel& k, int t) { return k.mesh.tetraVertices + 4L * (t - 1); }
inline const int* TetraVertices(const Kernel& k, int t) { return k.mesh.tetraVertices + 4L * (t - 1); }
inline int* Neighbours(Kernel& k, int t) { return k.mesh.tetraNeighbours + 4L * (t - 1); }
inline int Neighbour(const Kernel& k, int t, int face) { return k.mesh.tetraNeighbours[4L * (t - 1) + (face - 1)]; }
inline double* Point(Kernel& k, int v) { return k.mesh.coordinates + 3L * (v - 1); }
inline const double* Point(const Kernel& k, int v) { return k.mesh.coordinates + 3L * (v - 1); }

inline bool IsLiveTetra(const Kernel& k, int t) {
  return t >= 1 && t <= k.mesh.tetraCount && k.mesh.tetraVertices[4L * (t - 1)] != 0;
}
inline bool IsLockedTetra(const Kernel& k, int t) {
  return k.mesh.tetraFlags != nullptr && (k.mesh.tetraFlags[t - 1] & kTetraLocked) != 0;
}
inline bool InComplex(const Kernel& k, int t) {
  return KernelMesh::HasComplexes(k) && KernelMesh::GetTetraComplex(k, t) != 0;
}
inline bool IsSurfaceVertex(const Kernel& k, int v) { return KernelMesh::VertexKind(k, v) == kKindSurface; }
inline void ClearUntouched(Kernel& k, int v) {
  k.mesh.vertexFlags[v - 1] &= static_cast<std::uint8_t>(~kVertexUntouched);
}

// Points the neighbour slot of `outer` that names `from` to `to`; nothing for outer 0.
inline void RepointNeighbour(Kernel& k, int outer, int from, int to) {
  if (outer == 0) return;
  int* n = Neighbours(k, outer);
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
  m.incidentTetraCounts[v - 1] += by;
  m.largestIncidentCount = std::max(m.largestIncidentCount, m.incidentTetraCounts[v - 1]);
}

}  // namespace kyt::kernel::faces
