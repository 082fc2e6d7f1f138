#pragma once
// Small accessors shared by the edge-shell translation units.
#include <cstdint>

#include "foundation/containers/int_list.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/shells/shell_swapper.hpp"

namespace kyt::kernel::shells {

inline int* TetraVertices(Kernel& k, int t) { return k.mesh.tetraVertices + 4L * (t - 1); }
inline const int* TetraVertices(const Kernel& k, int t) { return k.mesh.tetraVertices + 4L * (t - 1); }
inline int* Neighbours(Kernel& k, int t) { return k.mesh.tetraNeighbours + 4L * (t - 1); }
inline int Neighbour(const Kernel& k, int t, int face) { return k.mesh.tetraNeighbours[4L * (t - 1) + (face - 1)]; }
inline const double* Point(const Kernel& k, int v) { return k.mesh.coordinates + 3L * (v - 1); }

inline bool IsLiveTetra(const Kernel& k, int t) {
  return t >= 1 && t <= k.mesh.tetraCount && k.mesh.tetraVertices[4L * (t - 1)] != 0;
}
inline bool IsSurfaceVertex(const Kernel& k, int v) { return KernelMesh::VertexKind(k, v) == kKindSurface; }

// Local position 1..4 of v in t, 0 when t does not hold it.
inline int LocalPosition(const Kernel& k, int t, int v) {
  const int* tv = TetraVertices(k, t);
  for (int i = 0; i < 4; ++i) {
    if (tv[i] == v) return i + 1;
  }
  return 0;
}

// The local face of `outer` across which it sees `t`, 0 when none (or outer 0).
inline int BackFace(const Kernel& k, int outer, int t) {
  if (outer == 0) return 0;
  for (int f = 1; f <= 4; ++f) {
    if (Neighbour(k, outer, f) == t) return f;
  }
  return 0;
}

// Squared distance between vertices u and w.
inline double Distance2(const Kernel& k, int u, int w) {
  const double* p = Point(k, u);
  const double* q = Point(k, w);
  const double dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
  return dx * dx + dy * dy + dz * dz;
}

inline int RingVertex(const ShellSwapper& s, int i) { return s.ringVertices->data[i - 1]; }
inline int ShellTetra(const ShellSwapper& s, int i) { return s.shellTetras->data[i - 1]; }

}  // namespace kyt::kernel::shells
