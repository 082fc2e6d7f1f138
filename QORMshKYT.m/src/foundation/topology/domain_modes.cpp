// The domain-mode switches and the three consolidations in the form the step
// preparations need today: each keeps the mode or its mark and the arrays of its mode,
// and logs its line. Converting labels between the modes and the consolidation work
// proper come with the topology subsystem.
#include "foundation/topology/domain_modes.hpp"

#include <new>

#include "foundation/connectivity/tetra_links.hpp"
#include "foundation/containers/allocator.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/mesh/mesh_storage.hpp"
#include "foundation/topology/topo_records.hpp"

namespace kyt::kernel {

namespace {

// A plain per-entity int array of `capacity` entries, zero-filled, unless it exists.
void AllocateZeroedIfAbsent(int*& array, int capacity) {
  if (array != nullptr) return;
  array = Allocator::AllocZeroed<int>(static_cast<std::size_t>(capacity > 0 ? capacity : 1));
  if (array == nullptr) throw std::bad_alloc();
}

}  // namespace

void TopoModel::SwitchToDomainBrepMode(Kernel& k) {
  MeshStore& m = k.mesh;
  const bool ready = m.triangleSideDomains[0] != nullptr && m.triangleSideDomains[1] != nullptr;
  if (m.domainMode == kDomainModeBrep && ready) return;
  LogLine(k, 1, "Switching to domain BREP mode");
  AllocateZeroedIfAbsent(m.triangleSideDomains[0], m.triangleCapacity);
  AllocateZeroedIfAbsent(m.triangleSideDomains[1], m.triangleCapacity);
  m.domainMode = kDomainModeBrep;
}

void TopoModel::SwitchToDomainTetraMode(Kernel& k) {
  k.params.GetVersion();  // the labelling of the regions depends on it
  MeshStore& m = k.mesh;
  if (m.domainMode == kDomainModeTetra && m.tetraDomains != nullptr) return;
  LogLine(k, 1, "Switching to domain TETRA mode");
  AllocateZeroedIfAbsent(m.tetraDomains, m.tetraCapacity);
  m.domainMode = kDomainModeTetra;
}

void TopoModel::ConsolidateDomains(Kernel& k) {
  if (k.mesh.domainsValid != 0) return;
  LogLine(k, 1, "Consolidating domains ...");
  InvalidateSurfaceTopology(k);
  InvalidateToKeepTopology(k);
  k.mesh.domainsValid = 1;
}

void TopoModel::ConsolidateSurfaceTopology(Kernel& k) {
  if (k.topology.surfaceTopologyValid) return;
  LogLine(k, 1, "Consolidating surface topology ...");
  InvalidateToKeepTopology(k);
  k.topology.surfaceTopologyValid = true;
}

void TopoModel::ConsolidateToKeepTopology(Kernel& k) {
  if (k.topology.toKeepTopologyValid) return;
  LogLine(k, 1, "Consolidating tokeep topology ...");
  k.topology.toKeepTopologyValid = true;
}

void KernelMesh::DeleteDanglingVertices(Kernel& k) {
  MeshStore& m = k.mesh;
  if (m.vertexTetra == nullptr && KernelMesh::BuildVertexToTetra(k) != 0) return;
  const int count = m.vertexCount;
  for (int v = 1; v <= count; ++v) {
    if (KernelMesh::IsVertexDeleted(k, v) || m.vertexTetra[v - 1] != 0) continue;
    if (v == m.vertexCount) {
      --m.vertexCount;
    } else {
      m.vertexFlags[v - 1] |= kVertexDeleted;
      ++m.deletedVertexCount;
    }
  }
}

}  // namespace kyt::kernel
