// The topology mapping (the caller's topology ids to the kernel's records, the inserted
// records above each record and the kernel entities of each record) and the tracker
// mapping (handles of tracked input entities to the live kernel entities carrying them),
// with their release routines, which the workflow's reset and sleep tasks call.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

#include "foundation/containers/allocator.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/kernel/topo_model.hpp"

namespace kyt::kernel {

namespace {

int RecordOfHandle(const TopoIdMap& map, int handle, const char* failure) {
  const auto it = map.find(handle);
  if (it == map.end()) throw KernelException(failure);
  return it->second;
}

// Live entities 1..count (those `deleted` does not name) whose tracking entry is a
// positive handle: handle -> entity number.
template <class Deleted>
void MapTracked(std::unordered_map<int, int>& map, const std::vector<int>& tracking, int count, Deleted&& deleted) {
  const int tracked = std::min(count, static_cast<int>(tracking.size()));
  for (int e = 1; e <= tracked; ++e) {
    if (deleted(e)) continue;
    const int handle = tracking[static_cast<std::size_t>(e - 1)];
    if (handle > 0) map[handle] = e;
  }
}

// Steps 2 to 5: for every inserted record a, (a, a) and the pair of a with every record
// of its part tree, each pair once, through the kind's mapping walk.
template <class Record>
void MapRoots(Kernel& k, const std::vector<Record>& records, void (*walk)(Kernel&, int, int)) {
  for (int a = 1; a <= static_cast<int>(records.size()); ++a) {
    if (records[static_cast<std::size_t>(a - 1)].inserted) walk(k, a, a);
  }
}

// A count per record (index 0 unused) in a kernel array, freed when the pass ends.
struct FreeCounts {
  void operator()(int* counts) const noexcept { Allocator::Free(counts); }
};
using Counts = std::unique_ptr<int[], FreeCounts>;

// Steps 6 to 9 for one kind: the live entities 1..count that carry a valid record are
// counted per record; each record gets its table (reserved to that count), except a
// non-inserted one once its kind is consolidated; then each such entity, in id order, is
// added to the table of its record, read with .at() so that an entity on a record
// without table fails with std::out_of_range.
template <class Record, class Live, class RecordOf>
void MapEntities(const std::vector<Record>& records, bool consolidated, int count,
                 std::unordered_map<int, std::vector<int>>& tables, Live live, RecordOf recordOf) {
  const int n = static_cast<int>(records.size());
  const Counts counts(Allocator::AllocZeroed<int>(static_cast<std::size_t>(n) + 1));
  if (!counts) throw std::bad_alloc();
  for (int e = 1; e <= count; ++e) {
    if (!live(e)) continue;
    const int r = recordOf(e);
    if (r >= 1 && r <= n) ++counts[r];
  }
  for (int r = 1; r <= n; ++r) {
    if (consolidated && !records[static_cast<std::size_t>(r - 1)].inserted) continue;
    const auto [table, added] = tables.emplace(r, std::vector<int>{});
    if (added) table->second.reserve(static_cast<std::size_t>(counts[r]));
  }
  for (int e = 1; e <= count; ++e) {
    if (!live(e)) continue;
    const int r = recordOf(e);
    if (r >= 1 && r <= n) tables.at(r).push_back(e);
  }
}

std::vector<int> Representatives(const std::unordered_multimap<int, int>& roots, int record, bool all) {
  std::vector<int> out;
  const auto [first, last] = roots.equal_range(record);
  for (auto it = first; it != last; ++it) out.push_back(it->second);
  std::sort(out.begin(), out.end());
  if (all) return out;
  return std::binary_search(out.begin(), out.end(), record) ? std::vector<int>{record} : std::vector<int>{};
}

int MappedCount(const std::unordered_multimap<int, int>& roots, const std::unordered_map<int, std::vector<int>>& sets,
                int record) {
  const std::vector<int> reps = Representatives(roots, record, true);
  if (reps.empty()) return 1;
  std::size_t total = 0;
  for (const int r : reps) total += sets.at(r).size();
  return static_cast<int>(total / 4) + 1;
}


}  // namespace

void TopoModel::ComputeTopologyMapping(Kernel& k) {
  TopologyMapping& m = k.topology.mapping;
  if (m.done) return;
  KernelMesh::LogText(k, 1, "Computing topology mapping ...");
  const TopoModel& topo = k.topology;
  const MeshStore& mesh = k.mesh;
  const bool domainsConsolidated = mesh.domainsValid != 0;
  const bool surfaceConsolidated = topo.surfaceTopologyValid;
  // What a failed computation left behind is not mixed into this one.
  m = TopologyMapping{};
  MapRoots(k, topo.topoDomains, &MapDomainSubtree);
  MapRoots(k, topo.topoFaces, &MapTopoFaceSubtree);
  MapRoots(k, topo.topoEdges, &MapTopoEdgeSubtree);
  MapRoots(k, topo.topoVertices, &MapTopoVertexSubtree);
  m.edgeRootPairs = {};
  if (mesh.domainMode == kDomainModeTetra) {
    // Without the label array every tetrahedron is unlabelled.
    MapEntities(
        topo.topoDomains, domainsConsolidated, mesh.tetraCount, m.domainTetras,
        [&](int t) { return !KernelMesh::IsTetraDeleted(k, t); },
        [&](int t) { return mesh.tetraDomains != nullptr ? TetraDomain(mesh, t) : 0; });
  }
  MapEntities(
      topo.topoFaces, surfaceConsolidated, mesh.triangleCount, m.faceTriangles,
      [&](int t) { return !KernelMesh::IsTriangleDeleted(k, t); },
      [&](int t) { return KernelMesh::GetTriangleTopoFace(k, t); });
  MapEntities(
      topo.topoEdges, surfaceConsolidated, mesh.edgeCount, m.edgeEdges,
      [&](int e) { return !KernelMesh::IsEdgeDeleted(k, e); }, [&](int e) { return KernelMesh::GetEdgeTopoEdge(k, e); });
  MapEntities(
      topo.topoVertices, surfaceConsolidated, mesh.vertexCount, m.vertexVertices,
      [&](int v) { return !KernelMesh::IsVertexDeleted(k, v); },
      [&](int v) { return KernelMesh::GetVertexTopoVertex(k, v); });
  MapTopoDomainIds(k, m.domainByOriginalId);
  MapTopoFaceIds(k, m.faceByOriginalId);
  MapTopoEdgeIds(k, m.edgeByOriginalId);
  MapTopoVertexIds(k, m.vertexByOriginalId);
  m.done = true;
}

void TopoModel::ReleaseTopologyMapping(Kernel& k) {
  if (k.topology.mapping.done) KernelMesh::LogNormal(k, "Release topology mapping");
  k.topology.mapping = TopologyMapping{};
}

int TopoModel::DomainOfHandle(const Kernel& k, int handle) {
  return RecordOfHandle(k.topology.mapping.domainByOriginalId, handle,
                        "Cannot find a domain corresponding to this handle");
}

int TopoModel::TopoFaceOfHandle(const Kernel& k, int handle) {
  return RecordOfHandle(k.topology.mapping.faceByOriginalId, handle,
                        "Cannot find a topo face corresponding to this handle");
}

int TopoModel::TopoEdgeOfHandle(const Kernel& k, int handle) {
  return RecordOfHandle(k.topology.mapping.edgeByOriginalId, handle,
                        "Cannot find a topo edge corresponding to this handle");
}

int TopoModel::TopoVertexOfHandle(const Kernel& k, int handle) {
  return RecordOfHandle(k.topology.mapping.vertexByOriginalId, handle,
                        "Cannot find a topo vertex corresponding to this handle");
}

std::vector<int> TopoModel::DomainRepresentatives(const Kernel& k, int d, bool all) {
  return Representatives(k.topology.mapping.domainRoots, d, all);
}
std::vector<int> TopoModel::TopoFaceRepresentatives(const Kernel& k, int f, bool all) {
  return Representatives(k.topology.mapping.faceRoots, f, all);
}
std::vector<int> TopoModel::TopoEdgeRepresentatives(const Kernel& k, int e, bool all) {
  return Representatives(k.topology.mapping.edgeRoots, e, all);
}
std::vector<int> TopoModel::TopoVertexRepresentatives(const Kernel& k, int v, bool all) {
  return Representatives(k.topology.mapping.vertexRoots, v, all);
}

int TopoModel::MappedTetraCount(const Kernel& k, int d) {
  return MappedCount(k.topology.mapping.domainRoots, k.topology.mapping.domainTetras, d);
}
int TopoModel::MappedTriangleCount(const Kernel& k, int f) {
  return MappedCount(k.topology.mapping.faceRoots, k.topology.mapping.faceTriangles, f);
}
int TopoModel::MappedEdgeCount(const Kernel& k, int e) {
  return MappedCount(k.topology.mapping.edgeRoots, k.topology.mapping.edgeEdges, e);
}

void TopoModel::RequestTrackerMapping(Kernel& k) {
  TrackerMapping& t = k.topology.tracker;
  if (t.done) return;
  LogLine(k, 1, "Request tracker mapping");
  const MeshStore& mesh = k.mesh;
  // Without its flag array no entity of a kind counts as deleted.
  MapTracked(t.vertexByImportIndex, k.vectors.vertexTracking, mesh.vertexCount,
             [&](int v) { return mesh.vertexFlags != nullptr && IsVertexDeleted(mesh, v); });
  MapTracked(t.edgeByImportIndex, k.vectors.edgeTracking, mesh.edgeCount,
             [&](int e) { return mesh.edgeFlags != nullptr && IsEdgeDeleted(mesh, e); });
  MapTracked(t.triangleByImportIndex, k.vectors.triangleTracking, mesh.triangleCount,
             [&](int f) { return mesh.triangleFlags != nullptr && IsTriangleDeleted(mesh, f); });
  // A tetrahedron is live while its first vertex is set.
  const int tetras = std::min(mesh.tetraCount, static_cast<int>(k.vectors.tetraTracking.size()));
  for (int e = 1; e <= tetras; ++e) {
    const int handle = k.vectors.tetraTracking[static_cast<std::size_t>(e - 1)];
    if (!IsTetraDeleted(mesh, e) && handle > 0) t.tetraByImportIndex[handle] = e;
  }
  t.done = true;
}

void TopoModel::ReleaseTrackerMapping(Kernel& k) {
  if (k.topology.tracker.done) LogLine(k, 1, "Release tracker mapping");
  k.topology.tracker = TrackerMapping{};
}

}  // namespace kyt::kernel
