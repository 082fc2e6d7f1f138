#pragma once
// Small helpers shared by the edge-shell translation units.
#include <cstdint>

#include "foundation/containers/int_list.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/tetra_local_vertices.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/shells/shell_swapper.hpp"

namespace kyt::kernel::shells {

// The local vertices of t that are u, and those that are w: bit i - 1 for local vertex i.
inline void LocalVertexMasks(const Kernel& k, int t, int u, int w, unsigned* mu, unsigned* mw) {
  const int* tv = TetraVertices(k.mesh, t);
  *mu = TetraVertexMask(tv, u);
  *mw = TetraVertexMask(tv, w);
}

// The local face of `outer` across which it sees `t`, 0 when none (or outer 0).
inline int BackFace(const Kernel& k, int outer, int t) {
  if (outer == 0) return 0;
  for (int f = 1; f <= 4; ++f) {
    if (TetraNeighbours(k.mesh, outer)[f - 1] == t) return f;
  }
  return 0;
}

// Squared distance between vertices u and w.
inline double Distance2(const Kernel& k, int u, int w) {
  const double* p = VertexPoint(k.mesh, u);
  const double* q = VertexPoint(k.mesh, w);
  const double dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
  return dx * dx + dy * dy + dz * dz;
}

inline int RingVertex(const ShellSwapper& s, int i) { return s.ringVertices->data[i - 1]; }
inline int ShellTetra(const ShellSwapper& s, int i) { return s.shellTetras->data[i - 1]; }

}  // namespace kyt::kernel::shells
