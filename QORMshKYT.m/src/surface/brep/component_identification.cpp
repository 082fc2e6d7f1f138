/*
 * Partitions the live tetrahedra into groups bounded by surface triangles and fills the
 * composition's tables from them. IdentifyComponents drives the work: it clears the tables,
 * creates the outside as component 0, then grows a group from each tetrahedron not yet assigned
 * and records its volume, boundary sides and hull contact. Neighbour links come afterwards, from
 * the two component ids held for each triangle. Artifacts are flagged once the groups are linked,
 * and only then are the seen domains collected, since that step reads the flags.
 */
#include "surface/brep/component_identification.hpp"

#include "foundation/connectivity/tetra_neighbours.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/geometry/orientation.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "surface/brep/potential_artifacts.hpp"
#include "surface/brep/domain_terms.hpp"
#include "surface/brep/face_sides.hpp"
#include "surface/brep/priorities.hpp"

namespace kyt::surface::BrepConsolidation {

namespace KernelMesh = kernel::KernelMesh;
using kernel::CheckLegacyError;
using kernel::MeshStore;

namespace {

void Reset(Composition& c) {
  const MeshStore& m = c.kernel.mesh;
  c.componentCount = 0;
  c.components.clear();
  // Ids start at 1, hence the extra slot. A 0 here also means not yet grouped, which is how
  // IdentifyComponents finds its next seed.
  c.tetraComponents.assign(static_cast<std::size_t>(m.tetraCount) + 1, 0);
  c.activeTriangles.assign(static_cast<std::size_t>(m.triangleCount) + 1, true);
  c.triangleComponents.assign(static_cast<std::size_t>(m.triangleCount) + 1, TriangleComponents{});
  c.trackingSets.clear();
  c.domainPriorities.clear();
  c.facePriorities.clear();
}

// Component `id` takes the tetrahedra of `list`: their volumes, the surface triangles on
// their faces and the hull faces among them.
void FillComponent(Composition& c, int id, std::vector<int>&& list) {
  MeshStore& m = c.kernel.mesh;
  for (const int u : list) {
    c.tetraComponents[u] = id;
    const int* tv = TetraVertices(m, u);
    const double* p[4] = {VertexPoint(m, tv[0]), VertexPoint(m, tv[1]), VertexPoint(m, tv[2]), VertexPoint(m, tv[3])};
    c.components[id].volume += kernel::OrientedVolume(p[0], p[1], p[2], p[3]) / 6.0;
    for (int f = 1; f <= 4; ++f) {
      const BoundarySide side = TetraFaceSide(c.kernel, u, f);
      if (side.triangle != 0) {
        // A triangle with this group on both sides is met twice: both slots get the same id and
        // the boundary holds two entries for it.
        TriangleComponents& tc = c.triangleComponents[side.triangle];
        (side.side > 0 ? tc.plus : tc.minus) = id;
        c.components[id].boundary.push_back(side);
      }
      // A hull face links the group to component 0 even when no surface triangle lies on it, a
      // contact the triangle pass in IdentifyComponents would miss.
      if (TetraNeighbours(m, u)[f - 1] == 0) {
        c.components[id].neighbours.insert(0);
        c.components[0].neighbours.insert(id);
      }
    }
  }
  c.components[id].tetrahedra = std::move(list);
}

// The label on the side of each active boundary triangle a component lies on, unless it
// names no record, or it is not pending wrap and the other side is another component
// flagged as a potential artifact.
void CollectSeenDomains(Composition& c) {
  Kernel& k = c.kernel;
  const MeshStore& m = k.mesh;
  for (int id = 1; id < c.componentCount; ++id) {
    Component& comp = c.components[id];
    for (const BoundarySide& side : comp.boundary) {
      if (!IsTriangleActive(c, side.triangle)) continue;
      const int slot = side.side > 0 ? 0 : 1;
      if (m.triangleSideDomains[slot] == nullptr) continue;
      const int d = TriangleSideDomain(m, side.triangle, slot);
      if (!IsValidDomain(k, d)) continue;
      if (!IsPendingWrapDomain(k, d)) {
        const int across = ComponentAcross(c, side.triangle, side.side);
        if (across != id && c.components[across].potentialArtifact) continue;
      }
      comp.seenDomains.insert(d);
    }
  }
}

}  // namespace

int NewComponent(Composition& c) {
  // The id is also the index into components, so the count and the list must grow together.
  const int id = c.componentCount;
  c.components.emplace_back();
  c.components.back().id = id;
  ++c.componentCount;
  return id;
}

void GrowComponent(Composition& c, std::vector<int>& tetrahedra) {
  Kernel& k = c.kernel;
  MeshStore& m = k.mesh;
  CheckLegacyError(k, KernelMesh::RequestTetraMarks(k));
  // A new stamp makes marks left by earlier walks read as unvisited, with no clearing pass.
  const int stamp = KernelMesh::NewTetraStamp(k);
  for (const int t : tetrahedra) TetraMark(m, t) = stamp;
  // Indexed on purpose: push_back may reallocate the vector, which would invalidate iterators.
  for (std::size_t i = 0; i < tetrahedra.size(); ++i) {
    const int t = tetrahedra[i];
    for (int f = 1; f <= 4; ++f) {
      const int n = TetraNeighbours(m, t)[f - 1];
      if (!IsLiveTetra(m, n) || TetraMark(m, n) == stamp) continue;
      if (TetraFaceSide(k, t, f).triangle != 0) continue;
      // Marked when queued rather than when visited, so a tetrahedron reachable through two faces
      // is listed once.
      TetraMark(m, n) = stamp;
      tetrahedra.push_back(n);
    }
  }
}

void IdentifyComponents(Composition& c) {
  Kernel& k = c.kernel;
  const MeshStore& m = k.mesh;
  CheckLegacyError(k, KernelMesh::BuildTetraNeighbours(k));
  Reset(c);

  // Has to be the first component created, because id 0 stands for the outside in all the tables.
  const int outside = NewComponent(c);
  c.components[outside].resolved = 1;
  c.components[outside].domains.insert(k.topology.infiniteDomain);

  for (int t = 1; t <= m.tetraCount; ++t) {
    if (!IsLiveTetra(m, t) || c.tetraComponents[t] != 0) continue;
    const int id = NewComponent(c);
    std::vector<int> list{t};
    GrowComponent(c, list);
    FillComponent(c, id, std::move(list));
  }

  for (int T = 1; T <= m.triangleCount; ++T) {
    const TriangleComponents tc = c.triangleComponents[T];
    // Equal ids mean one component on both sides, or 0 and 0 with no tetrahedron on either;
    // skipping them keeps a component out of its own neighbours.
    if (tc.plus == tc.minus) continue;
    c.components[tc.plus].neighbours.insert(tc.minus);
    c.components[tc.minus].neighbours.insert(tc.plus);
  }

  FlagPotentialArtifacts(c);
  CollectSeenDomains(c);
  BuildPriorityTables(c);
}

}  // namespace kyt::surface::BrepConsolidation
