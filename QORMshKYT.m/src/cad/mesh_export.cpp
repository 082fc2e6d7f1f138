/*
 * Prepares the kernel for output and records what an output mesh should show. The base constructor
 * does the work on the kernel; the derived ones then store their switches or turn a handle into an
 * entity index. Since a base is built before the members, each handle is resolved against the
 * mapping just computed.
 */
#include "cad/mesh_export.hpp"

#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/connectivity/tetra_links.hpp"
#include "foundation/diagnostics/exceptions.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_storage.hpp"
#include "foundation/topology/topo_records.hpp"

namespace kyt::kernel {

MeshExport::MeshExport(Kernel& kernel, bool consolidate) : kernel_(&kernel) {
  if (consolidate) {
    // The first failing step throws and ends the construction; what earlier steps built stays in
    // the kernel.
    CheckLegacyError(KernelMesh::RequestTetraFlags(kernel));
    CheckLegacyError(KernelMesh::BuildVertexToTetra(kernel));
    CheckLegacyError(KernelMesh::RequestTetraMarks(kernel));
    CheckLegacyError(KernelMesh::RequestVertexMarks(kernel));
    CheckLegacyError(KernelMesh::RequestEdgeMarks(kernel));
    CheckLegacyError(KernelMesh::RequestFaceMarks(kernel));
    CheckLegacyError(KernelMesh::BuildEdgeTriangleLists(kernel));
    CheckLegacyError(KernelMesh::BuildVertexEdgeLists(kernel));
    TopoModel::SwitchToDomainTetraMode(kernel);
    TopoModel::ConsolidateDomains(kernel);
    TopoModel::ConsolidateSurfaceTopology(kernel);
    TopoModel::ConsolidateToKeepTopology(kernel);
  }
  // Comes after the consolidations, so the mapping is taken from the topology they leave behind.
  TopoModel::ComputeTopologyMapping(kernel);
}

MeshAll::MeshAll(Kernel& kernel, bool includeImplicit, bool includeInfinite, bool consolidate,
                 unsigned int implicitFaceTag)
    : MeshExport(kernel, consolidate),
      includeImplicit_(includeImplicit),
      includeInfinite_(includeInfinite),
      consolidate_(consolidate),
      implicitFaceTag_(implicitFaceTag) {}

MeshDomain::MeshDomain(Kernel& kernel, int handle, bool includeImplicit, bool includeInfinite, bool consolidate)
    : MeshExport(kernel, consolidate),
      domain_(TopoModel::DomainOfHandle(kernel, handle)),
      includeImplicit_(includeImplicit),
      includeInfinite_(includeInfinite) {}

// Passes false for the consolidation, as do the edge and vertex kinds: the kernel's topology is
// taken as it stands and only its mapping is computed.
MeshFace::MeshFace(Kernel& kernel, int handle, bool includeImplicit)
    : MeshExport(kernel, false), face_(TopoModel::TopoFaceOfHandle(kernel, handle)), includeImplicit_(includeImplicit) {}

MeshEdge::MeshEdge(Kernel& kernel, int handle)
    : MeshExport(kernel, false), edge_(TopoModel::TopoEdgeOfHandle(kernel, handle)) {}

MeshVertex::MeshVertex(Kernel& kernel, int handle)
    : MeshExport(kernel, false), vertex_(TopoModel::TopoVertexOfHandle(kernel, handle)) {}

}  // namespace kyt::kernel
