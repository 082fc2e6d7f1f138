// Consolidation of the domains (labels, regions and records brought back in step after
// the tetrahedra changed) and of the to-keep flags of the topo faces, edges and vertices
// derived from them.
#include <cstdint>
#include <memory>
#include <new>
#include <unordered_set>
#include <vector>

#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/regions.hpp"
#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/connectivity/tetra_neighbours.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/containers/work_capacities.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/kernel/topo_model.hpp"

namespace kyt::kernel {
namespace {

struct IntListFree {
  void operator()(IntList* list) const { IntList::Free(list); }
};
using OwnedIntList = std::unique_ptr<IntList, IntListFree>;

bool TouchesBoxCorner(const Kernel& k, int t) {
  const int* tv = TetraVertices(k.mesh, t);
  for (int i = 0; i < 4; ++i) {
    if (KernelMesh::VertexKind(k, tv[i]) == kKindBoxCorner) return true;
  }
  return false;
}

// The label of live tetrahedron t when it names a domain record, else 0.
int DomainOf(const Kernel& k, int t) {
  const int d = TetraDomain(k.mesh, t);
  return TopoModel::IsValidTopoDomainIndex(k, d) ? d : 0;
}

// The front grown from t alone: the tetrahedra of t's label reached across faces
// without a triangle.
void GrowRegion(Kernel& k, IntList* front, int t) {
  IntList::Clear(front);
  if (IntList::Append(front, t) == 0) throw std::bad_alloc();
  CheckLegacyError(k, KernelMesh::GrowTetraRegion(k, front));
}

void Relabel(Kernel& k, const IntList* front, int d) {
  for (int i = 0; i < front->count; ++i) TetraDomain(k.mesh, front->data[i]) = d;
}

// Every unlabelled region gets a domain of its own: outside (a child of the infinite
// domain) when it touches a corner of the enlarged box, else a new implicit one. The
// implicit labels go to `implicit`: each names one connected region.
void LabelUnlabelledRegions(Kernel& k, IntList* front, std::vector<int>& implicit) {
  MeshStore& m = k.mesh;
  for (int t = 1; t <= m.tetraCount; ++t) {
    if (KernelMesh::IsTetraDeleted(k, t) || TetraDomain(m, t) != 0) continue;
    GrowRegion(k, front, t);
    bool outside = false;
    for (int i = 0; i < front->count && !outside; ++i) outside = TouchesBoxCorner(k, front->data[i]);
    const int d = outside ? TopoModel::NewParentDomain(k, k.topology.infiniteDomain) : TopoModel::NewEmptyTopoDomain(k);
    Relabel(k, front, d);
    if (!outside) implicit.push_back(d);
  }
}

// "Outside" components: only the domains bounding the outside region stay finite.
void JoinEnclosedDomainsToInfinity(Kernel& k) {
  MeshStore& m = k.mesh;
  KernelMesh::LogNormal(k, "Only outside domains expected, assign others to inf");
  int outsideLabel = 0;
  for (int t = 1; t <= m.tetraCount && outsideLabel == 0; ++t) {
    if (KernelMesh::IsTetraDeleted(k, t)) continue;
    const int d = DomainOf(k, t);
    if (d != 0 && TopoModel::IsDomainInfinite(k, d) && TouchesBoxCorner(k, t)) outsideLabel = d;
  }
  std::unordered_set<int> outside;
  if (outsideLabel != 0) {
    for (int t = 1; t <= m.tetraCount; ++t) {
      if (KernelMesh::IsTetraDeleted(k, t)) continue;
      const int d = DomainOf(k, t);
      if (d == 0 || TopoModel::IsDomainInfinite(k, d)) continue;
      for (int face = 1; face <= 4; ++face) {
        const int n = TetraNeighbours(m, t)[face - 1];
        if (n == 0 || KernelMesh::IsTetraDeleted(k, n) || TetraDomain(m, n) != outsideLabel) continue;
        if (KernelMesh::GetTetraFaceTriangle(k, t, face) == 0) continue;
        outside.insert(d);
        break;
      }
    }
  }
  int joined = 0;
  const int records = static_cast<int>(k.topology.topoDomains.size());
  for (int d = 1; d <= records; ++d) {
    if (outside.count(d) != 0 || TopoModel::IsDomainInfinite(k, d)) continue;
    k.topology.topoDomains[d - 1].parts.push_back(k.topology.infiniteDomain);
    ++joined;
  }
  KernelMesh::LogTextInt(k, 1, joined, " new inf domains");
}

// One finite label, one connected region: a later region of a label already met gets a
// new record whose only part is that label, so it answers every flag test like it. The
// `connected` labels are known to name one region each, and are left as they are.
void SplitDisconnectedDomains(Kernel& k, IntList* front, const std::vector<int>& connected) {
  MeshStore& m = k.mesh;
  std::vector<bool> visited(static_cast<std::size_t>(m.tetraCount) + 1, false);
  // Per label of a record present at the start (the only labels an unvisited tetrahedron
  // can carry): 1 when its tetrahedra need no look, 2 when they do, 0 not read yet.
  std::vector<std::uint8_t> skipped(k.topology.topoDomains.size() + 1, 0);
  for (const int d : connected) {
    if (d >= 1 && static_cast<std::size_t>(d) < skipped.size()) skipped[static_cast<std::size_t>(d)] = 1;
  }
  std::unordered_set<int> met;
  int added = 0;
  // The label of the last unvisited tetrahedron left as it is: the next ones of that label
  // are left too (neighbouring ids mostly share their label).
  int passed = 0;
  for (int t = 1; t <= m.tetraCount; ++t) {
    if (KernelMesh::IsTetraDeleted(k, t) || visited[t] || TetraDomain(m, t) == passed) continue;
    const int d = DomainOf(k, t);
    bool pass = d == 0;
    if (!pass && static_cast<std::size_t>(d) < skipped.size()) {
      const auto label = static_cast<std::size_t>(d);
      if (skipped[label] == 0) skipped[label] = TopoModel::IsDomainInfinite(k, d) ? 1 : 2;
      pass = skipped[label] == 1;
    } else if (!pass) {
      pass = TopoModel::IsDomainInfinite(k, d);
    }
    if (pass) {
      passed = TetraDomain(m, t);
      continue;
    }
    int region = d;
    if (met.count(d) != 0) {
      region = TopoModel::NewParentDomain(k, d);
      ++added;
    }
    met.insert(region);
    GrowRegion(k, front, t);
    for (int i = 0; i < front->count; ++i) visited[front->data[i]] = true;
    Relabel(k, front, region);
  }
  if (added != 0) KernelMesh::LogTextInt(k, 1, added, " new deduplicated domains");
}

// The to-keep flag of every topo face, edge and vertex record that tetrahedron t
// touches: the triangles on its faces, its edges between two surface vertices and its
// vertices.
void SetToKeepAround(Kernel& k, int t, bool keep) {
  const int* tv = TetraVertices(k.mesh, t);
  for (int face = 1; face <= 4; ++face) {
    const int* row = kFaceTableB[face];
    const int f = KernelMesh::FindTriangleOfSurfaceVertices(k, tv[row[0] - 1], tv[row[1] - 1], tv[row[2] - 1]);
    if (f == 0) continue;
    if (TopoRecord* r = TopoModel::Face(k, KernelMesh::GetTriangleTopoFace(k, f))) r->toKeep = keep;
  }
  static constexpr int kEdges[6][2] = {{1, 2}, {2, 3}, {3, 1}, {4, 1}, {4, 2}, {4, 3}};
  for (const auto& e : kEdges) {
    const int pair[2] = {tv[e[0] - 1], tv[e[1] - 1]};
    if (KernelMesh::VertexKind(k, pair[0]) != kKindSurface || KernelMesh::VertexKind(k, pair[1]) != kKindSurface) {
      continue;
    }
    const int edge = KernelMesh::FindEdge(k, pair);
    if (edge == 0) continue;
    if (TopoRecord* r = TopoModel::Edge(k, KernelMesh::GetEdgeTopoEdge(k, edge))) r->toKeep = keep;
  }
  for (int i = 0; i < 4; ++i) {
    if (TopoVertexRecord* r = TopoModel::Vertex(k, KernelMesh::GetVertexTopoVertex(k, tv[i]))) r->toKeep = keep;
  }
}

}  // namespace

void TopoModel::ConsolidateDomains(Kernel& k) {
  MeshStore& m = k.mesh;
  if (m.domainsValid != 0) return;
  KernelMesh::LogNormal(k, "Consolidating domains ...");
  InvalidateSurfaceTopology(k);
  InvalidateToKeepTopology(k);
  // What the consolidation stands on; its callers have them, a bare kernel gets them.
  if (!IsValidTopoDomainIndex(k, k.topology.infiniteDomain)) CreateDefaultTopoRecords(k);
  if (m.domainMode != kDomainModeTetra || m.tetraDomains == nullptr) SwitchToDomainTetraMode(k);
  if (m.tetraNeighbours == nullptr) CheckLegacyError(k, KernelMesh::BuildTetraNeighbours(k));

  OwnedIntList front(IntList::Create(kFrontCapacity));
  if (front == nullptr) throw std::bad_alloc();
  std::vector<int> implicit;
  LabelUnlabelledRegions(k, front.get(), implicit);
  if (m.options.components == 1) JoinEnclosedDomainsToInfinity(k);
  SplitDisconnectedDomains(k, front.get(), implicit);

  // Neighbouring ids mostly share their label: a label just marked needs no second look.
  int marked = 0;
  for (int t = 1; t <= m.tetraCount; ++t) {
    if (KernelMesh::IsTetraDeleted(k, t) || TetraDomain(m, t) == marked) continue;
    if (const int d = DomainOf(k, t); d != 0) {
      k.topology.topoDomains[d - 1].inserted = true;
      marked = d;
    }
  }
  if (m.options.keepNonOriginalDomains == 0) {
    for (TopoRecord& r : k.topology.topoDomains) {
      if (r.originalId < 1) r.toKeep = false;
    }
  }
  m.domainsValid = 1;
}

void TopoModel::ConsolidateToKeepTopology(Kernel& k) {
  TopoModel& topo = k.topology;
  if (topo.toKeepTopologyValid) return;
  KernelMesh::LogNormal(k, "Consolidating tokeep topology ...");
  for (TopoRecord& r : topo.topoFaces) r.toKeep = true;
  for (TopoRecord& r : topo.topoEdges) r.toKeep = true;
  for (TopoVertexRecord& r : topo.topoVertices) r.toKeep = true;

  const MeshStore& m = k.mesh;
  if (m.tetraDomains != nullptr) {
    // The passes change no domain record: each domain's two flags are read once. Label 0
    // is in no domain and counts as kept.
    const std::size_t domains = topo.topoDomains.size();
    std::vector<char> dropped(domains + 1, 0), keptFinite(domains + 1, 1);
    for (std::size_t d = 1; d <= domains; ++d) {
      const bool keep = IsDomainToKeep(k, static_cast<int>(d));
      dropped[d] = keep ? 0 : 1;
      keptFinite[d] = keep && !IsDomainInfinite(k, static_cast<int>(d)) ? 1 : 0;
    }
    // Clearing first: where a kept finite domain meets a dropped one, the setting pass wins.
    bool cleared = false;
    for (int t = 1; t <= m.tetraCount; ++t) {
      if (KernelMesh::IsTetraDeleted(k, t)) continue;
      if (dropped[static_cast<std::size_t>(DomainOf(k, t))] != 0) {
        SetToKeepAround(k, t, false);
        cleared = true;
      }
    }
    // Without a cleared flag every flag is still set, and setting them again changes none.
    for (int t = 1; t <= m.tetraCount && cleared; ++t) {
      if (KernelMesh::IsTetraDeleted(k, t)) continue;
      if (keptFinite[static_cast<std::size_t>(DomainOf(k, t))] != 0) SetToKeepAround(k, t, true);
    }
  }
  topo.toKeepTopologyValid = true;
}

}  // namespace kyt::kernel
