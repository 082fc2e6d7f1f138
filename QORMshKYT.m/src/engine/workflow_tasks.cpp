/*
 * Carries out the two kernel tasks that the workflow hands to its scheduler. Sleep gives back
 * arrays and tables of the mesh store, while Reset empties the imported elements and locks the
 * vertex sizes; both release the tracker and topology mappings.
 */
#include "engine/workflow.hpp"

#include "foundation/containers/allocator.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/process/mesh_release.hpp"

namespace kyt::kernel {

void WorkflowKernelTasks::Sleep(Kernel& k) {
  MeshStore& m = k.mesh;
  Allocator::Release(m.circumcentres);
  Allocator::Release(m.circumradii2);
  Allocator::Release(m.tetraVolumes);
  Allocator::Release(m.tetraQualities);
  Allocator::Release(m.vertexTetra);
  Allocator::Release(m.vertexMarks);
  Allocator::Release(m.tetraMarks);
  Allocator::Release(m.triangleMarks);
  Allocator::Release(m.edgeMarks);
  Allocator::Release(m.edgeByteMarks);
  Allocator::Release(m.triangleByteMarks);
  Allocator::Release(m.tetraByteMarks);
  Allocator::Release(m.tetraByteStamps);

  KernelMesh::DestroyVertexEdgeLists(k);
  KernelMesh::DestroyEdgeTriangleLists(k);

  ReleaseKeyTable(m.workSets.vertices);
  ReleaseKeyTable(m.workSets.edges);
  ReleaseKeyTable(m.workSets.triangles);
  Allocator::Release(m.tetraFaceTriangles);
  // The flag describes the array released just above, so both must go together; left set, it would
  // announce a face cache that is gone.
  m.faceCacheReady = 0;
  Allocator::Release(m.incidentTetraCounts);

  TopoModel::ReleaseTrackerMapping(k);
  TopoModel::ReleaseTopologyMapping(k);
}

void WorkflowKernelTasks::Reset(Kernel& k) {
  TopoModel::ReleaseTrackerMapping(k);
  TopoModel::ReleaseTopologyMapping(k);
  k.importedVolumeElements.clear();
  // clear() alone keeps the vector's capacity; this asks for the memory back as well.
  k.importedVolumeElements.shrink_to_fit();
  MeshStore& m = k.mesh;
  // Vertex ids are 1-based, hence the inclusive bound. The OR leaves the vertex's other flags as
  // they were.
  for (int v = 1; v <= m.vertexCount; ++v) VertexFlags(m, v) |= kVertexSizeLocked;
}

}  // namespace kyt::kernel
