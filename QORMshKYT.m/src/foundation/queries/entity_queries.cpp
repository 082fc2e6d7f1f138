// Missing-entity collection, imported-tag lookups, vertex-mark tests and cached tetra
// quality.
#include "foundation/errors/result_codes.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/queries/entity_queries.hpp"

#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/entity_creation.hpp"
#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/containers/allocator.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/kernel/topo_model.hpp"

namespace kyt::kernel {
namespace {

// The two "seen" byte arrays of the missing-entity collection, by id.
struct SeenMarks {
  std::uint8_t* triangles = nullptr;
  std::uint8_t* edges = nullptr;
  ~SeenMarks() {
    Allocator::Free(triangles);
    Allocator::Free(edges);
  }
};

bool IsSurfaceVertex(const Kernel& k, int v) {
  return v >= 1 && v <= k.mesh.vertexCount && KernelMesh::VertexKind(k, v) == kKindSurface;
}

// Marks the triangles on the faces of t and the edges between two surface vertices of t,
// for a sweep over the live tetrahedra in increasing id order. A face t shares with a
// lower tetrahedron was marked from there. An edge is looked up only where both faces of
// t holding it face no lower tetrahedron: the lowest tetrahedron around the edge always
// does, so the sweep marks the same entities with a fraction of the look-ups. Without
// neighbours every face and edge is looked up.
// Without the face cache a face is looked up only when its three vertices are surface
// vertices, which the look-up requires: each vertex of t is tested once, and so is each
// neighbour.
void MarkTetraEntities(Kernel& k, int t, SeenMarks& seen) {
  const MeshStore& m = k.mesh;
  const int* around = m.tetraNeighbours != nullptr ? TetraNeighbours(m, t) : nullptr;
  const int* tv = TetraVertices(m, t);
  unsigned lower = 0, surface = 0;  // bit i - 1 for face i (corner i)
  for (int i = 0; i < 4; ++i) {
    if (around != nullptr && around[i] != 0 && around[i] < t) lower |= 1u << i;
    if (IsSurfaceVertex(k, tv[i])) surface |= 1u << i;
  }
  const bool cached = m.tetraFaceTriangles != nullptr;
  for (int face = 1; face <= 4; ++face) {
    if ((lower & (1u << (face - 1))) != 0) continue;
    int f = 0;
    if (cached) {
      f = KernelMesh::GetTetraFaceTriangle(k, t, face);
    } else {
      if ((surface | (1u << (face - 1))) != 0xfu) continue;  // a corner off face `face` is no surface vertex
      const int fv[3] = {tv[kFaceTableB[face][0] - 1], tv[kFaceTableB[face][1] - 1], tv[kFaceTableB[face][2] - 1]};
      f = KernelMesh::FindTriangle(k, fv);
    }
    if (f >= 1 && f <= m.triangleCount) seen.triangles[f] = 1;
  }
  for (int row = 1; row <= 6; ++row) {
    // The faces holding edge (a, b) are those opposite the other two corners.
    if ((lower & ((1u << (kEdgeTable[row][2] - 1)) | (1u << (kEdgeTable[row][3] - 1)))) != 0) continue;
    const unsigned ends = (1u << (kEdgeTable[row][0] - 1)) | (1u << (kEdgeTable[row][1] - 1));
    if ((surface & ends) != ends) continue;
    const int e = KernelMesh::FindEdgeByIds(k, tv[kEdgeTable[row][0] - 1], tv[kEdgeTable[row][1] - 1]);
    if (e >= 1 && e <= m.edgeCount) seen.edges[e] = 1;
  }
}

int ImportedTagValue(const Kernel& k, int ref) {
  return KernelMesh::IsValidImportedTagIndex(k, ref) ? k.importedTags[ref - 1].second : 0;
}

bool AllSizeLocked(const Kernel& k, const int* vertices, int n) {
  for (int i = 0; i < n; ++i) {
    if ((VertexFlags(k.mesh, vertices[i]) & kVertexSizeLocked) == 0) return false;
  }
  return true;
}

}  // namespace

int KernelMesh::CollectMissingEntities(Kernel& k, IntList* missingEdges, IntList* missingTriangles) {
  if (missingEdges == nullptr || missingTriangles == nullptr) return kFailed;
  return CollectMissingEntitiesInto(
      k, [missingEdges](int e) { return IntList::Append(missingEdges, e) != 0; },
      [missingTriangles](int t) { return IntList::Append(missingTriangles, t) != 0; });
}

int KernelMesh::CollectMissingEntitiesInto(Kernel& k, const std::function<bool(int)>& addEdge,
                                           const std::function<bool(int)>& addTriangle) {
  const MeshStore& m = k.mesh;
  SeenMarks seen;
  seen.triangles = Allocator::AllocZeroed<std::uint8_t>(static_cast<std::size_t>(m.triangleCount) + 1);
  seen.edges = Allocator::AllocZeroed<std::uint8_t>(static_cast<std::size_t>(m.edgeCount) + 1);
  if (seen.triangles == nullptr || seen.edges == nullptr) return kNoMemory;

  for (int t = 1; t <= m.tetraCount; ++t) {
    if (!KernelMesh::IsTetraDeleted(k, t)) MarkTetraEntities(k, t, seen);
  }

  for (int f = 1; f <= m.triangleCount; ++f) {
    if (KernelMesh::IsTriangleDeleted(k, f) || seen.triangles[f]) continue;
    const int* v = TriangleVertices(m, f);
    // A stored duplicate of the same vertices that a tetrahedron carries stands for it.
    const int twin = KernelMesh::FindTriangleOfSurfaceVertices(k, v[0], v[1], v[2]);
    if (twin >= 1 && twin <= m.triangleCount && seen.triangles[twin]) continue;
    if (v[0] == v[1] || v[1] == v[2] || v[0] == v[2]) continue;
    if (!addTriangle(f)) return kNoMemory;
  }

  for (int e = 1; e <= m.edgeCount; ++e) {
    if (KernelMesh::IsEdgeDeleted(k, e) || seen.edges[e]) continue;
    if (KernelMesh::GetEdgeSplitVertex(k, e) != 0) continue;
    const int* v = EdgeVertices(m, e);
    const int twin = KernelMesh::FindEdgeOfSurfaceVertices(k, v[0], v[1]);
    if (twin >= 1 && twin <= m.edgeCount && seen.edges[twin]) continue;
    if (v[0] == v[1]) continue;
    if (!addEdge(e)) return kNoMemory;
  }
  return 0;
}

bool KernelMesh::IsValidImportedTagIndex(const Kernel& k, int index) {
  return index >= 1 && index <= static_cast<int>(k.importedTags.size());
}

int KernelMesh::AddImportedTag(Kernel& k, int& index, int tagHandle, std::uint32_t tag) {
  k.importedTags.emplace_back(tagHandle, static_cast<int>(tag));
  index = static_cast<int>(k.importedTags.size());
  k.importedTagIndex[tagHandle] = index;
  return index;
}

bool KernelMesh::AreTriangleVerticesMarked(const Kernel& k, int t) {
  return AllSizeLocked(k, TriangleVertices(k.mesh, t), 3);
}

bool KernelMesh::AreTetraVerticesMarked(const Kernel& k, int t) {
  return AllSizeLocked(k, TetraVertices(k.mesh, t), 4);
}

double KernelMesh::CachedTetraQuality(Kernel& k, int t, double volume) {
  double* cache = k.mesh.tetraQualities;
  if (cache != nullptr && TetraQuality(k.mesh, t) != kQualityNotComputed) return TetraQuality(k.mesh, t);
  const int* v = TetraVertices(k.mesh, t);
  const TetraQualityFunction quality = k.measures.tetraQuality;
  const double q = quality ? quality(k, v[0], v[1], v[2], v[3], volume) : 0.0;
  if (cache != nullptr) TetraQuality(k.mesh, t) = q;
  return q;
}

bool KernelMesh::IsBrepMode(const Kernel& k) { return k.mesh.domainMode == kDomainModeBrep; }
bool KernelMesh::IsTetraMode(const Kernel& k) { return k.mesh.domainMode == kDomainModeTetra; }
bool KernelMesh::HasTetrahedra(const Kernel& k) {
  for (int t = 1; t <= k.mesh.tetraCount; ++t) {
    if (!KernelMesh::IsTetraDeleted(k, t)) return true;
  }
  return false;
}
bool KernelMesh::HasTriangles(const Kernel& k) {
  for (int t = 1; t <= k.mesh.triangleCount; ++t) {
    if (!KernelMesh::IsTriangleDeleted(k, t)) return true;
  }
  return false;
}
bool KernelMesh::HasInputVolumes(const Kernel& k) { return !k.importedVolumeElements.empty(); }
bool KernelMesh::IsTopoDomainIndex(const Kernel& k, int d) { return TopoModel::IsValidTopoDomainIndex(k, d); }

// --- imported tags and domains of the topology records

int TopoModel::GetTopoEdgeImportedTag(const Kernel& k, int e) { return ImportedTagValue(k, k.topology.topoEdges[e - 1].ref); }
int TopoModel::GetTopoFaceImportedTag(const Kernel& k, int f) { return ImportedTagValue(k, k.topology.topoFaces[f - 1].ref); }
int TopoModel::GetTopoDomainImportedTag(const Kernel& k, int d) {
  return ImportedTagValue(k, k.topology.topoDomains[d - 1].ref);
}
int TopoModel::GetTopoVertexImportedTag(const Kernel& k, int v) {
  return ImportedTagValue(k, k.topology.topoVertices[v - 1].ref);
}

int TopoModel::GetEdgeImportedTag(const Kernel& k, int edge) {
  const int e = KernelMesh::GetEdgeTopoEdge(k, edge);
  return IsValidTopoEdgeIndex(k, e) ? GetTopoEdgeImportedTag(k, e) : 0;
}

int TopoModel::GetTriangleImportedTag(const Kernel& k, int triangle) {
  const int f = KernelMesh::GetTriangleTopoFace(k, triangle);
  return IsValidTopoFaceIndex(k, f) ? GetTopoFaceImportedTag(k, f) : 0;
}

bool TopoModel::IsTetraInInfiniteDomain(const Kernel& k, int t) {
  if (k.mesh.tetraDomains == nullptr || t < 1 || t > k.mesh.tetraCount) return false;
  const int d = TetraDomain(k.mesh, t);
  return IsValidTopoDomainIndex(k, d) && IsDomainInfinite(k, d);
}

}  // namespace kyt::kernel
