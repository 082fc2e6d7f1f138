#include "engine/workflow.hpp"

#include "foundation/containers/allocator.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/kernel/kernel_hooks.hpp"
#include "foundation/kernel/single_kernel.hpp"

namespace kyt::kernel {

namespace {

template <class T>
void Release(T*& array) {
  if (array != nullptr) {
    Allocator::Free(array);
    array = nullptr;
  }
}

template <class Table>
void ReleaseTable(Table*& table) {
  if (table != nullptr) {
    Table::Free(table);
    table = nullptr;
  }
}

void ReleaseMappings(Kernel& k) {
  if (KernelHooks::releaseTrackerMapping) KernelHooks::releaseTrackerMapping(k);
  if (KernelHooks::releaseTopologyMapping) KernelHooks::releaseTopologyMapping(k);
}

}  // namespace

void WorkflowKernelTasks::Sleep(Kernel& k) {
  KernelMesh& m = k.mesh;
  Release(m.circumcentres);
  Release(m.circumradii2);
  Release(m.tetraVolumes);
  Release(m.tetraQualities);
  Release(m.vertexTetra);
  Release(m.vertexMarks);
  Release(m.tetraMarks);
  Release(m.triangleMarks);
  Release(m.edgeMarks);
  Release(m.edgeByteMarks);
  Release(m.triangleByteMarks);
  Release(m.tetraByteMarks);
  Release(m.tetraByteStamps);

  if (KernelHooks::destroyVertexEdgeLists && KernelHooks::destroyEdgeTriangleLists) {
    KernelHooks::destroyVertexEdgeLists(k);
    KernelHooks::destroyEdgeTriangleLists(k);
  } else {
    KernelMesh::FreeOwnerListArrays(k);
  }

  ReleaseTable(m.workSets.vertices);
  ReleaseTable(m.workSets.edges);
  ReleaseTable(m.workSets.triangles);
  Release(m.tetraFaceTriangles);
  m.faceCacheReady = 0;
  Release(m.incidentTetraCounts);

  ReleaseMappings(k);
}

void WorkflowKernelTasks::Reset(Kernel& k) {
  ReleaseMappings(k);
  k.importedVolumeElements.clear();
  k.importedVolumeElements.shrink_to_fit();
  KernelMesh& m = k.mesh;
  for (int v = 1; v <= m.vertexCount; ++v) m.vertexFlags[v - 1] |= kVertexSizeLocked;
}

}  // namespace kyt::kernel
