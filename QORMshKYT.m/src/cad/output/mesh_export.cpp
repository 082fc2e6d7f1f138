/*
 * Prepares the kernel when an object is constructed and builds containers when a slot is called,
 * with no container kept in between. The base constructor does the in-place preparation and ends
 * with the topology mapping; the one-entity kinds then turn their handle into an entity id and
 * store that. A slot passes the stored id and options to a builder inside Guarded, which turns
 * exceptions into null. Slots do no preparation of their own, so they depend on the kernel still
 * being as the constructor left it.
 */
#include "cad/output/mesh_export.hpp"

#include "cad/output/topo_containers.hpp"

#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/connectivity/tetra_links.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/kernel/topo_model.hpp"

namespace kyt::kernel {

namespace {

// Runs a container builder for a host-called slot: any exception gives null.
template <typename Build>
auto Guarded(Build build) noexcept -> decltype(build()) {
  // The return type is that of the builder, which is why the lambdas below spell out an interface
  // pointer: the null of the other branch must convert to it. GetKernel() has to be called inside
  // the lambda, since it throws once the kernel is gone and only exceptions raised in here are
  // caught.
  try {
    return build();
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

// Each return code is checked before the next request, so the first failure ends construction.
// Steps already done are not undone here: the kernel belongs to the caller and keeps them.
MeshExport::MeshExport(Kernel& kernel, bool consolidate) : kernel_(kernel) {
  if (consolidate) {
    CheckLegacyError(KernelMesh::RequestTetraFlags(kernel));
    CheckLegacyError(KernelMesh::BuildVertexToTetra(kernel));
    CheckLegacyError(KernelMesh::RequestTetraMarks(kernel));
    CheckLegacyError(KernelMesh::RequestVertexMarks(kernel));
    CheckLegacyError(KernelMesh::RequestEdgeMarks(kernel));
    CheckLegacyError(KernelMesh::RequestFaceMarks(kernel));
    CheckLegacyError(KernelMesh::BuildEdgeTriangleLists(kernel));
    CheckLegacyError(KernelMesh::BuildVertexEdgeLists(kernel));
    // TETRA domain mode comes before the three consolidations, and these come after all the
    // requests above.
    TopoModel::SwitchToDomainTetraMode(kernel);
    TopoModel::ConsolidateDomains(kernel);
    TopoModel::ConsolidateSurfaceTopology(kernel);
    TopoModel::ConsolidateToKeepTopology(kernel);
  }
  // Last, so that the mapping describes the topology the consolidations leave, and outside the
  // condition because the handle look-ups of the derived classes and the selections by entity need
  // it in either case.
  TopoModel::ComputeTopologyMapping(kernel);
}

MeshAll::MeshAll(Kernel& kernel, bool includeImplicit, bool includeInfinite, bool consolidate,
                 unsigned int implicitFaceTag)
    : MeshExport(kernel, consolidate),
      includeImplicit_(includeImplicit),
      includeInfinite_(includeInfinite),
      consolidate_(consolidate),
      implicitFaceTag_(implicitFaceTag) {}

// The base is constructed before the members, so DomainOfHandle already finds the mapping and,
// with `consolidate`, the consolidated topology. Moving the look-up ahead of the base constructor
// would break that.
MeshDomain::MeshDomain(Kernel& kernel, int handle, bool includeImplicit, bool includeInfinite, bool consolidate)
    : MeshExport(kernel, consolidate),
      domain_(TopoModel::DomainOfHandle(kernel, handle)),
      includeImplicit_(includeImplicit),
      includeInfinite_(includeInfinite) {}

// Faces, edges and vertices pass false: exporting one of them computes the mapping but does not
// consolidate the kernel.
MeshFace::MeshFace(Kernel& kernel, int handle, bool includeImplicit)
    : MeshExport(kernel, false), face_(TopoModel::TopoFaceOfHandle(kernel, handle)), includeImplicit_(includeImplicit) {}

MeshEdge::MeshEdge(Kernel& kernel, int handle)
    : MeshExport(kernel, false), edge_(TopoModel::TopoEdgeOfHandle(kernel, handle)) {}

MeshVertex::MeshVertex(Kernel& kernel, int handle)
    : MeshExport(kernel, false), vertex_(TopoModel::TopoVertexOfHandle(kernel, handle)) {}

}  // namespace kyt::kernel

namespace kyt::kernel {

// ---- MeshAll

QORMshElementsContainer* MeshAll::NewElementsContainer() const {
  return Guarded([this]() -> QORMshElementsContainer* {
    return NewAllElements(GetKernel(), consolidate_, includeImplicit_, includeInfinite_, implicitFaceTag_);
  });
}

QORMshVerticesContainer* MeshAll::NewVerticesContainer() const {
  return Guarded([this]() -> QORMshVerticesContainer* {
    // The selection is built a second time because a vertex container takes its element container
    // over and releases it; one already handed to the caller could not be shared. The options must
    // equal those of NewElementsContainer, or elements could name vertices this container lacks.
    return NewVerticesOver(GetKernel(), [this] {
      return NewAllElements(GetKernel(), consolidate_, includeImplicit_, includeInfinite_, implicitFaceTag_);
    });
  });
}

QORMshTopoDomainsContainer* MeshAll::future_NewTopoDomainsContainer() const {
  // Decided before the kernel is touched, so a consolidated object answers null even when the
  // kernel is gone.
  if (consolidate_) return nullptr;
  return Guarded([this]() -> QORMshTopoDomainsContainer* {
    // The 0 in the place of an entity id means no filter; MeshDomain passes its own domain there.
    return new TopoDomainContainer(GetKernel(), 0, includeImplicit_, includeInfinite_);
  });
}

QORMshTopoFacesContainer* MeshAll::future_NewTopoFacesContainer() const {
  if (consolidate_) return nullptr;
  return Guarded([this]() -> QORMshTopoFacesContainer* { return new TopoFaceContainer(GetKernel(), 0, includeImplicit_); });
}

QORMshTopoEdgesContainer* MeshAll::future_NewTopoEdgesContainer() const {
  if (consolidate_) return nullptr;
  return Guarded([this]() -> QORMshTopoEdgesContainer* { return new TopoEdgeContainer(GetKernel(), 0); });
}

QORMshTopoVerticesContainer* MeshAll::future_NewTopoVerticesContainer() const {
  if (consolidate_) return nullptr;
  return Guarded([this]() -> QORMshTopoVerticesContainer* { return new TopoVertexContainer(GetKernel(), 0); });
}

// ---- MeshDomain

QORMshElementsContainer* MeshDomain::NewElementsContainer() const {
  return Guarded([this]() -> QORMshElementsContainer* {
    // The literals switch representatives on and orientations off, so the triangles of this
    // selection read with orientation 0.
    return NewDomainElements(GetKernel(), domain_, true, false, includeImplicit_, includeInfinite_);
  });
}

QORMshVerticesContainer* MeshDomain::NewVerticesContainer() const {
  return Guarded([this]() -> QORMshVerticesContainer* {
    return NewVerticesOver(GetKernel(), [this] {
      return NewDomainElements(GetKernel(), domain_, true, false, includeImplicit_, includeInfinite_);
    });
  });
}

QORMshTopoDomainsContainer* MeshDomain::future_NewTopoDomainsContainer() const {
  // The object does not store its consolidation switch, so unlike the slot of MeshAll this one
  // builds a container in both cases.
  return Guarded([this]() -> QORMshTopoDomainsContainer* {
    return new TopoDomainContainer(GetKernel(), domain_, includeImplicit_, includeInfinite_);
  });
}

// ---- MeshFace

QORMshElementsContainer* MeshFace::NewElementsContainer() const {
  return Guarded(
      [this]() -> QORMshElementsContainer* { return NewTopoFaceElements(GetKernel(), face_, true, includeImplicit_); });
}

QORMshVerticesContainer* MeshFace::NewVerticesContainer() const {
  return Guarded([this]() -> QORMshVerticesContainer* {
    return NewVerticesOver(GetKernel(), [this] { return NewTopoFaceElements(GetKernel(), face_, true, includeImplicit_); });
  });
}

QORMshTopoFacesContainer* MeshFace::future_NewTopoFacesContainer() const {
  return Guarded([this]() -> QORMshTopoFacesContainer* { return new TopoFaceContainer(GetKernel(), face_, includeImplicit_); });
}

// ---- MeshEdge

QORMshElementsContainer* MeshEdge::NewElementsContainer() const {
  return Guarded([this]() -> QORMshElementsContainer* { return NewTopoEdgeElements(GetKernel(), edge_, true); });
}

QORMshVerticesContainer* MeshEdge::NewVerticesContainer() const {
  return Guarded([this]() -> QORMshVerticesContainer* {
    return NewVerticesOver(GetKernel(), [this] { return NewTopoEdgeElements(GetKernel(), edge_, true); });
  });
}

QORMshTopoEdgesContainer* MeshEdge::future_NewTopoEdgesContainer() const {
  return Guarded([this]() -> QORMshTopoEdgesContainer* { return new TopoEdgeContainer(GetKernel(), edge_); });
}

// ---- MeshVertex

QORMshVerticesContainer* MeshVertex::NewVerticesContainer() const {
  // Built directly, without NewVerticesOver, because a topological vertex has no element selection
  // to collect vertices from.
  return Guarded([this]() -> QORMshVerticesContainer* { return NewTopoVertexVertices(GetKernel(), vertex_, true); });
}

QORMshTopoVerticesContainer* MeshVertex::future_NewTopoVerticesContainer() const {
  return Guarded([this]() -> QORMshTopoVerticesContainer* { return new TopoVertexContainer(GetKernel(), vertex_); });
}

}  // namespace kyt::kernel
