#include "engine/step_preparation.hpp"

#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/mesh_grids.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/connectivity/tetra_links.hpp"
#include "foundation/connectivity/tetra_neighbours.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/queries/entity_queries.hpp"
#include "foundation/quality/measure_set_ops.hpp"
#include "topology/domain_modes.hpp"
#include "foundation/kernel/topo_model.hpp"

namespace {

using kyt::kernel::Kernel;
using kyt::kernel::TopoModel;
namespace KernelMesh = kyt::kernel::KernelMesh;

// Turns the code of one kernel routine into the exception of its failure.
void Check(Kernel& k, int code) { kyt::kernel::CheckLegacyError(k, code); }

}  // namespace

void kyt::vertex::CommonStart(Kernel& k) {
  TopoModel::ReleaseTopologyMapping(k);
  KernelMesh::FreeTetraFaceCache(k);
  KernelMesh::FreeVertexGrid(k);
  KernelMesh::ResetByteStamps(k);
  Check(k, KernelMesh::BuildVertexTetraCounts(k));
  if (k.mesh.options.resilientInsertion != 0) {
    TopoModel::SwitchToDomainBrepMode(k);
    TopoModel::InvalidateDomains(k);
  }
}

void kyt::surface::CommonStart(Kernel& k) {
  TopoModel::ReleaseTopologyMapping(k);
  KernelMesh::FreeTetraFaceCache(k);
  KernelMesh::FreeVertexGrid(k);
  KernelMesh::ResetByteStamps(k);
  Check(k, KernelMesh::BuildTetraNeighbours(k));
  Check(k, KernelMesh::BuildVertexToTetra(k));
  Check(k, KernelMesh::BuildTetraCircumsphereCache(k));
  Check(k, KernelMesh::RequestTetraMarks(k));
  Check(k, KernelMesh::ResetTetraVolumeCache(k));
  Check(k, KernelMesh::ResetTetraQualityCache(k));
  Check(k, KernelMesh::BuildEdgeFaceHashes(k));
  Check(k, KernelMesh::BuildVertexEdgeLists(k));
  Check(k, KernelMesh::BuildEdgeTriangleLists(k));
  Check(k, KernelMesh::BuildVertexTetraCounts(k));
  TopoModel::InvalidateToKeepTopology(k);
  TopoModel::InvalidateSurfaceTopology(k);
}

void kyt::surface::CommonStop(Kernel& k) {
  Check(k, KernelMesh::RequestEdgeMarks(k));
  Check(k, KernelMesh::RequestFaceMarks(k));
  Check(k, KernelMesh::BuildVertexEdgeLists(k));
  Check(k, KernelMesh::BuildEdgeTriangleLists(k));
  TopoModel::ConsolidateSurfaceTopology(k);
}

void kyt::surface::PrepareWrapping(Kernel& k) {
  KernelMesh::FreeEdgeMarks(k);
  KernelMesh::FreeFaceByteMarks(k);
  KernelMesh::FreeEdgeByteMarks(k);
  KernelMesh::FreeTetraByteMarks(k);
  KernelMesh::UseCheckedVolumeMeasures(k);
  Check(k, KernelMesh::RequestFaceMarks(k));
  Check(k, KernelMesh::RequestVertexMarks(k));
  Check(k, KernelMesh::RequestEdgeMarks(k));
  Check(k, KernelMesh::RequestTetraByteMarks(k));
  Check(k, KernelMesh::RequestTetraFaceCache(k));
  TopoModel::SwitchToDomainBrepMode(k);
  TopoModel::InvalidateDomains(k);
}

void kyt::volume::CommonStart(Kernel& k) {
  TopoModel::ReleaseTopologyMapping(k);
  KernelMesh::FreeVertexHandles(k);
  KernelMesh::FreeTetraFaceCache(k);
  Check(k, KernelMesh::RequestEnrichedMetric(k));
  Check(k, KernelMesh::RequestTetraFlags(k));
  Check(k, KernelMesh::BuildTetraNeighbours(k));
  Check(k, KernelMesh::BuildVertexToTetra(k));
  Check(k, KernelMesh::RequestTetraMarks(k));
  Check(k, KernelMesh::RequestVertexMarks(k));
  Check(k, KernelMesh::RequestTetraByteStamps(k));
  Check(k, KernelMesh::ResetTetraVolumeCache(k));
  Check(k, KernelMesh::ResetTetraQualityCache(k));
  Check(k, KernelMesh::BuildTetraCircumsphereCache(k));
  Check(k, KernelMesh::BuildVertexTetraCounts(k));
  TopoModel::SwitchToDomainTetraMode(k);
  if (k.mesh.domainsValid != 0 && k.topology.surfaceTopologyValid && k.topology.toKeepTopologyValid) return;
  Check(k, KernelMesh::RequestEdgeMarks(k));
  Check(k, KernelMesh::RequestFaceMarks(k));
  Check(k, KernelMesh::BuildVertexEdgeLists(k));
  Check(k, KernelMesh::BuildEdgeTriangleLists(k));
  TopoModel::ConsolidateDomains(k);
  TopoModel::ConsolidateSurfaceTopology(k);
  TopoModel::ConsolidateToKeepTopology(k);
}

void kyt::volume::CommonStop(Kernel& k) { KernelMesh::DeleteDanglingVertices(k); }

void kyt::volume::RequireInside(const Kernel& k) {
  if (k.params.debugDisableSurfaceInsertion.GetOr(false)) return;
  if (!KernelMesh::HasTriangles(k) || KernelMesh::HasFiniteTetrahedra(k)) return;
  throw VolumeException("No inside found : the surface encloses no domain to mesh");
}
