#include "bridge/bridge.hpp"

#include "foundation/mesh/mesh_storage.hpp"

namespace kyt::kernel {

namespace {

int TrackingId(const std::vector<int>& ids, int entity) {
  return entity >= 1 && static_cast<std::size_t>(entity) <= ids.size() ? ids[entity - 1] : 0;
}

}  // namespace

void Bridge::ClearImports() {
  constraints.Clear();
  meshRegistry.Clear();
  meshFrames.clear();
  cad.Clear();
  poly.Clear();
  bodyFrames.clear();
  polyBodyFrames.clear();
  reportedMeshes.clear();
  reportedBodies.clear();
  reportedTopoFaces.clear();
  reportedTopoEdges.clear();
  reportedTopoVertices.clear();
}

int Bridge::GetElementHandle(int index) {
  const int edges = mesh.edgeCount;
  const int triangles = mesh.triangleCount;
  const int tetrahedra = mesh.tetraCount;
  if (index < 1 || index > edges + triangles + tetrahedra) return 0;

  if (index <= edges) {
    const int id = TrackingId(vectors.edgeTracking, index);
    if (id > 0) return id;
    const int handle = NextHandle();
    KernelMesh::SetEdgeElementIndex(*this, index, handle);
    return handle;
  }
  index -= edges;
  if (index <= triangles) {
    const int id = TrackingId(vectors.triangleTracking, index);
    if (id > 0) return id;
    const int handle = NextHandle();
    KernelMesh::SetTriangleElementIndex(*this, index, handle);
    return handle;
  }
  index -= triangles;
  const int id = TrackingId(vectors.tetraTracking, index);
  if (id > 0) return id;
  const int handle = NextHandle();
  KernelMesh::SetTetraPersistentId(*this, index, handle);
  return handle;
}

}  // namespace kyt::kernel
