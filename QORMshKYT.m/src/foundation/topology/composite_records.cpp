#include "foundation/topology/composite_records.hpp"

#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_storage.hpp"
#include "foundation/topology/topo_records.hpp"

namespace kyt::kernel {

void KernelMesh::MergeVertexTopoVertices(Kernel& k, int e, int g) {
  if (e == g || e < 1 || g < 1 || e > k.mesh.vertexCount || g > k.mesh.vertexCount) return;
  const int a = GetVertexTopoVertex(k, e), b = GetVertexTopoVertex(k, g);
  if (a == b) return;
  if (!TopoModel::IsValidTopoVertexIndex(k, a) && TopoModel::IsValidTopoVertexIndex(k, b)) SetVertexTopoVertex(k, e, b);
}

}  // namespace kyt::kernel
