#pragma once
// Vertex -> tetra links (one live tetra holding each vertex, 0 when none) and the
// incident-tetra counts per vertex with their maximum.
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {

namespace KernelMesh {
// 0 or -5; a no-op when built. The last live tetra holding a vertex wins.
int BuildVertexToTetra(Kernel& k);
// Records t for its four vertices (ids stored negative taken in absolute value).
void SetVertexToTetra(Kernel& k, int t);
// When built: refilled in place with what building afresh gives, no allocation.
void RelinkVertexToTetra(Kernel& k);
void FreeVertexToTetra(Kernel& k);

int BuildVertexTetraCounts(Kernel& k);
void CountVertexTetras(Kernel& k);
void AddVertexTetraCount(Kernel& k, int v, int n);
int MaxVertexTetraCount(const Kernel& k);
void SetVertexTetraCount(Kernel& k, int v, int n);
void FreeVertexTetraCounts(Kernel& k);
}  // namespace KernelMesh

}  // namespace kyt::kernel
