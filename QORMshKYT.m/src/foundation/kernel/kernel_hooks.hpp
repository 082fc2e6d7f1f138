#pragma once
// Routines of later kernel concerns that the per-process kernel must call before those
// concerns exist in every build. Each concern installs its routine from its own source
// file (a namespace-scope initialiser is enough); the callers fall back as noted when a
// hook is still empty.
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {

struct KernelHooks {
  // Tetrahedron adjacency, 0 or a kernel code. Empty: the versioned-kernel
  // initialisation skips the step (0).
  static inline int (*buildTetraNeighbours)(Kernel&) = nullptr;
  // Vertex -> edge and edge -> triangle lists. Empty: the sleep task frees the list
  // arrays of the store directly.
  static inline void (*destroyVertexEdgeLists)(Kernel&) = nullptr;
  static inline void (*destroyEdgeTriangleLists)(Kernel&) = nullptr;
  // Topology and tracker mapping tables. Empty: nothing can have built them.
  static inline void (*releaseTrackerMapping)(Kernel&) = nullptr;
  static inline void (*releaseTopologyMapping)(Kernel&) = nullptr;
  // The vertex grid with its two search stacks and the surface grid with its stack;
  // must null the pointers. Empty: nothing can have built them.
  static inline void (*freeMeshGrids)(Kernel&) = nullptr;
};

}  // namespace kyt::kernel
