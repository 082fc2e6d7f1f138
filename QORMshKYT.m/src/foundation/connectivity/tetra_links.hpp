#pragma once
// Vertex -> tetra links (one live tetra holding each vertex, 0 when none) and the
// incident-tetra counts per vertex with their maximum.
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {

struct MeshTetraLinkOps {
  // 0 or -5; a no-op when built. The last live tetra holding a vertex wins.
  static int BuildVertexToTetra(Kernel& k);
  // Records t for its four vertices (ids stored negative taken in absolute value).
  static void SetVertexToTetra(Kernel& k, int t);
  static void FreeVertexToTetra(Kernel& k);

  static int BuildVertexTetraCounts(Kernel& k);
  static void CountVertexTetras(Kernel& k);
  static void AddVertexTetraCount(Kernel& k, int v, int n);
  static int MaxVertexTetraCount(const Kernel& k);
  static void SetVertexTetraCount(Kernel& k, int v, int n);
  static void FreeVertexTetraCounts(Kernel& k);
};

}  // namespace kyt::kernel
