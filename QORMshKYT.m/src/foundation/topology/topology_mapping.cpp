// The topology mapping (the caller's topology ids to the kernel's records) and the tracker
// mapping (handles of tracked input entities to the live kernel entities carrying them),
// with their release routines, which this file installs as the kernel hooks that the
// workflow's reset and sleep tasks call.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "foundation/diagnostics/exceptions.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/kernel/kernel_hooks.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_storage.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/topology/topo_records.hpp"

namespace kyt::kernel {

namespace {

int RecordOfHandle(const TopoIdMap& map, int handle, const char* failure) {
  const auto it = map.find(handle);
  if (it == map.end()) throw KernelException(failure);
  return it->second;
}

// Live entities 1..count whose flag byte lacks `deleted` and whose tracking entry is a
// positive handle: handle -> entity number.
void MapTracked(std::unordered_map<int, int>& map, const std::vector<int>& tracking, const std::uint8_t* flags,
                int count, std::uint8_t deleted) {
  const int tracked = std::min(count, static_cast<int>(tracking.size()));
  for (int e = 1; e <= tracked; ++e) {
    if (flags != nullptr && (flags[e - 1] & deleted) != 0) continue;
    const int handle = tracking[static_cast<std::size_t>(e - 1)];
    if (handle > 0) map[handle] = e;
  }
}

// A namespace-scope initialiser installs the two releases for the workflow's tasks.
[[maybe_unused]] const bool kHooksInstalled = [] {
  KernelHooks::releaseTopologyMapping = &TopoModel::ReleaseTopologyMapping;
  KernelHooks::releaseTrackerMapping = &TopoModel::ReleaseTrackerMapping;
  return true;
}();

}  // namespace

// The original-id maps only, for now: the roots and entity tables need a surface-topology
// consolidation that marks the records it keeps inserted, which has not landed (with the
// mark set and no record inserted, every live triangle would miss its table).
void TopoModel::ComputeTopologyMapping(Kernel& k) {
  TopologyMapping& m = k.topology.mapping;
  if (m.done) return;
  KernelMesh::LogText(k, 1, "Computing topology mapping ...");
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

void TopoModel::RequestTrackerMapping(Kernel& k) {
  TrackerMapping& t = k.topology.tracker;
  if (t.done) return;
  LogLine(k, 1, "Request tracker mapping");
  const MeshStore& mesh = k.mesh;
  MapTracked(t.vertexByImportIndex, k.vectors.vertexTracking, mesh.vertexFlags, mesh.vertexCount, kVertexDeleted);
  MapTracked(t.edgeByImportIndex, k.vectors.edgeTracking, mesh.edgeFlags, mesh.edgeCount, kEdgeDeleted);
  MapTracked(t.triangleByImportIndex, k.vectors.triangleTracking, mesh.triangleFlags, mesh.triangleCount,
             kTriangleDeleted);
  // A tetrahedron is live while its first vertex is set.
  const int tetras = std::min(mesh.tetraCount, static_cast<int>(k.vectors.tetraTracking.size()));
  for (int e = 1; e <= tetras; ++e) {
    const int handle = k.vectors.tetraTracking[static_cast<std::size_t>(e - 1)];
    if (mesh.tetraVertices[4 * (e - 1)] != 0 && handle > 0) t.tetraByImportIndex[handle] = e;
  }
  t.done = true;
}

void TopoModel::ReleaseTrackerMapping(Kernel& k) {
  if (k.topology.tracker.done) LogLine(k, 1, "Release tracker mapping");
  k.topology.tracker = TrackerMapping{};
}

}  // namespace kyt::kernel
