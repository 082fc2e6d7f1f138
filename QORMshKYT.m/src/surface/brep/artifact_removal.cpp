#include "surface/brep/artifact_removal.hpp"

#include "foundation/connectivity/entity_creation.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "surface/brep/component_identification.hpp"
#include "surface/brep/component_merge.hpp"

namespace kyt::surface::BrepConsolidation {

namespace KernelMesh = kernel::KernelMesh;
using kernel::CheckLegacyError;
using kernel::TopoModel;

namespace {

// Whether the neighbours of an enclosed component leave its implicit faces free to go:
// none of them touches the outside while the others see an implicit original domain, and
// they see at most one such domain between them.
bool MayOpen(const Composition& c, const Component& comp) {
  if (comp.neighbours.contains(0)) return false;
  bool touchesOutside = false;
  int implicitOriginal = 0;
  for (const int n : comp.neighbours) {
    const Component& neighbour = c.components[n];
    if (neighbour.neighbours.contains(0)) {
      touchesOutside = true;
      continue;
    }
    for (const int d : neighbour.seenDomains) {
      if (TopoModel::IsDomainImplicit(c.kernel, d) && TopoModel::IsDomainOriginal(c.kernel, d)) ++implicitOriginal;
    }
  }
  return !((touchesOutside && implicitOriginal > 0) || implicitOriginal > 1);
}

// Removes the boundary triangles of `comp` on implicit topo faces. A triangle with the
// component on both sides comes twice in its boundary and goes once.
void RemoveImplicitBoundary(Composition& c, const Component& comp) {
  Kernel& k = c.kernel;
  kernel::MeshStore& m = k.mesh;
  for (const BoundarySide& side : comp.boundary) {
    const int T = side.triangle;
    if (!kernel::IsLiveTriangle(m, T)) continue;
    const int f = KernelMesh::GetTriangleTopoFace(k, T);
    if (!TopoModel::IsValidTopoFaceIndex(k, f) || !TopoModel::IsTopoFaceImplicit(k, f)) continue;
    const int* tv = TriangleVertices(m, T);
    const int vertices[3] = {tv[0], tv[1], tv[2]};
    CheckLegacyError(k, KernelMesh::RemoveTriangle(k, T));
    MarkVerticesWithoutEdges(k, vertices);
  }
}

}  // namespace

void IdentifyArtifacts(Composition& c) {
  Kernel& k = c.kernel;
  CheckLegacyError(k, KernelMesh::BuildEdgeTriangleLists(k));
  // Without the vertex -> edge lists every vertex would read as having no edge left.
  CheckLegacyError(k, KernelMesh::BuildVertexEdgeLists(k));
  IdentifyComponents(c);
  // Component 0 has no boundary: nothing of it can go.
  for (int id = 1; id < c.componentCount; ++id) {
    const Component& comp = c.components[id];
    if (!comp.active || !comp.seenDomains.empty()) continue;
    if (!comp.neighbours.empty() && !MayOpen(c, comp)) continue;
    RemoveImplicitBoundary(c, comp);
  }
}

}  // namespace kyt::surface::BrepConsolidation
