/*
 * Runs the set-up as one fixed sequence in which the lookups are built before the surface topology
 * is initialised and the user's constraints come last. A failing lookup raises and ends the
 * sequence, with the earlier steps already done.
 */
#include "vertex/topology_initialization.hpp"

#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/kernel/user_constraints.hpp"
#include "foundation/kernel/topo_model.hpp"

namespace kyt::vertex {

namespace KernelMesh = kernel::KernelMesh;
using kernel::TopoModel;

bool InitializeTopology::ImportsDomainConstraints(const kernel::Kernel& k) {
  return k.mesh.options.resilientInsertion != 0 || kernel::UserConstraints::HasDomainConstraints(k);
}

void InitializeTopology::Run(kernel::Kernel& k) {
  // Decided before any record is created, so the answer rests on the kernel as the caller handed
  // it over.
  const bool import = ImportsDomainConstraints(k);
  TopoModel::CreateDefaultTopoRecords(k);
  TopoModel::SwitchToDomainBrepMode(k);
  kernel::CheckLegacyError(k, KernelMesh::BuildEdgeFaceHashes(k));
  kernel::CheckLegacyError(k, KernelMesh::BuildVertexEdgeLists(k));
  kernel::CheckLegacyError(k, KernelMesh::BuildEdgeTriangleLists(k));
  TopoModel::InitializeSurfaceTopology(k);
  if (import) TopoModel::ImportDomainConstraints(k);
}

}  // namespace kyt::vertex
