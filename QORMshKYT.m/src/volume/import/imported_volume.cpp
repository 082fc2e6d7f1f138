#include "volume/import/imported_volume.hpp"

#include <array>
#include <cstddef>
#include <map>
#include <new>
#include <set>
#include <vector>

#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/tetra_links.hpp"
#include "foundation/connectivity/tetra_neighbours.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/location/tetra_lookups.hpp"
#include "volume/import/face_multi_map.hpp"

namespace kyt::volume {
namespace {
using kernel::Kernel;
using kernel::TopoModel;
namespace KernelMesh = kernel::KernelMesh;

// The imported faces of each domain of the list, by ascending domain id, and the domains
// that cannot be imported.
struct ImportPlan {
  std::map<int, FaceMultiMap> faces;
  std::set<int> skipped;
  // The kernel vertices of each element, in list order (0 for an element not checked).
  std::vector<std::array<int, 4>> vertices;

  bool Importable(int d) const { return faces.count(d) != 0 && skipped.count(d) == 0; }
};

// A domain the kernel's tetrahedra can carry: a valid record that surface recovery
// inserted, in a kernel whose tetrahedra hold domain labels.
bool IsInsertedDomain(const Kernel& k, int d) {
  if (k.mesh.tetraDomains == nullptr || !TopoModel::IsValidTopoDomainIndex(k, d)) return false;
  return TopoModel::Domain(k, d)->inserted;
}

// The label of a tetrahedron when it is a valid domain id, else 0.
int ValidLabel(const Kernel& k, int t) {
  const int d = TetraDomain(k.mesh, t);
  return TopoModel::IsValidTopoDomainIndex(k, d) ? d : 0;
}

// The kernel vertex of an import key, 0 when it is unknown, deleted, or a surface vertex
// that no tetrahedron holds.
int UsableVertex(const Kernel& k, int key) {
  const auto& map = k.topology.tracker.vertexByImportIndex;
  const auto it = map.find(key);
  const int v = it == map.end() ? 0 : it->second;
  if (!kernel::IsLiveVertex(k.mesh, v)) return 0;
  if (kernel::IsSurfaceVertex(k.mesh, v) && VertexTetra(k.mesh, v) == 0) return 0;
  return v;
}

// Steps 2 and 3: a face table per domain, the skip set, and the faces of every checked
// element registered with its domain.
void RegisterFaces(const Kernel& k, ImportPlan& plan) {
  const std::vector<kernel::ImportedVolumeElement>& elements = k.importedVolumeElements;
  const int n = static_cast<int>(elements.size());
  for (const kernel::ImportedVolumeElement& e : elements) {
    if (plan.faces.count(e.domainId) != 0) continue;
    plan.faces.emplace(e.domainId, FaceMultiMap::ForElements(n));
    if (!IsInsertedDomain(k, e.domainId)) plan.skipped.insert(e.domainId);
  }
  plan.vertices.assign(elements.size(), {0, 0, 0, 0});
  for (int i = 1; i <= n; ++i) {
    const kernel::ImportedVolumeElement& e = elements[i - 1];
    if (plan.skipped.count(e.domainId) != 0) continue;
    std::array<int, 4>& v = plan.vertices[i - 1];
    bool usable = true;
    for (int j = 0; j < 4; ++j) {
      v[j] = UsableVertex(k, e.vertexKey[j]);
      usable = usable && v[j] != 0;
    }
    if (!usable) {
      // The pass ends here: the elements after i are never checked, so neither their
      // domains nor this one can be imported.
      for (int rest = i; rest <= n; ++rest) plan.skipped.insert(elements[rest - 1].domainId);
      return;
    }
    FaceMultiMap& faces = plan.faces.at(e.domainId);
    for (int f = 1; f <= 4; ++f) {
      const int face[3] = {v[kernel::kFaceTableB[f][0] - 1], v[kernel::kFaceTableB[f][1] - 1],
                           v[kernel::kFaceTableB[f][2] - 1]};
      faces.Register(face, i);
    }
  }
}

// Whether a kernel tetrahedron of domain d has the face: t, found holding its three
// vertices, or t's neighbour across it.
bool DomainHasFace(const Kernel& k, int t, const int* face, int d) {
  const kernel::MeshStore& m = k.mesh;
  if (m.tetraDomains == nullptr) return false;
  if (TetraDomain(m, t) == d) return true;
  if (m.tetraNeighbours == nullptr) return false;
  // The face is opposite the one vertex of t it does not hold; face j is opposite vertex j.
  const int* tv = TetraVertices(m, t);
  for (int j = 0; j < 4; ++j) {
    if (tv[j] == face[0] || tv[j] == face[1] || tv[j] == face[2]) continue;
    const int n = TetraNeighbours(m, t)[j];
    return kernel::IsLiveTetra(m, n) && TetraDomain(m, n) == d;
  }
  return false;
}

// Step 4: every face of one element (a boundary face, or one of three or more elements)
// must be a face of a kernel tetrahedron of the domain. (A tetrahedron of another domain
// would let an element that lies outside the domain pass.)
void CheckBoundaryFaces(Kernel& k, ImportPlan& plan) {
  for (auto& [d, faces] : plan.faces) {
    if (plan.skipped.count(d) != 0) continue;
    for (int e = 1; e <= faces.KeyCount(); ++e) {
      if (faces.ElementCount(e) == 2) continue;
      const int* key = faces.Key(e);
      int t = 0;
      kernel::CheckLegacyError(k, KernelMesh::FindTetraWithVertices(k, key[0], key[1], key[2], 1, &t));
      if (t == 0 || !DomainHasFace(k, t, key, d)) {
        plan.skipped.insert(d);
        break;
      }
    }
  }
}

// Step 5: every surface triangle of a kernel tetrahedron of an importable domain must be
// one of the domain's imported faces.
void CheckSurfaceTriangles(const Kernel& k, ImportPlan& plan) {
  const kernel::MeshStore& m = k.mesh;
  if (m.tetraDomains == nullptr) return;
  for (int t = 1; t <= m.tetraCount; ++t) {
    if (kernel::IsTetraDeleted(m, t)) continue;
    const int d = ValidLabel(k, t);
    if (d == 0 || !plan.Importable(d)) continue;
    const int* tv = TetraVertices(m, t);
    for (int f = 1; f <= 4; ++f) {
      const int face[3] = {tv[kernel::kFaceTableB[f][0] - 1], tv[kernel::kFaceTableB[f][1] - 1],
                           tv[kernel::kFaceTableB[f][2] - 1]};
      if (!kernel::IsSurfaceVertex(m, face[0]) || !kernel::IsSurfaceVertex(m, face[1]) ||
          !kernel::IsSurfaceVertex(m, face[2])) {
        continue;
      }
      if (KernelMesh::FindTriangle(k, face) != 0 && plan.faces.at(d).Find(face) == 0) {
        plan.skipped.insert(d);
        break;
      }
    }
  }
}

// Steps 7 and 8: the tetrahedra of the importable domains become free slots, then the
// imported elements of those domains are appended.
void ReplaceTetrahedra(Kernel& k, const ImportPlan& plan) {
  kernel::MeshStore& m = k.mesh;
  if (m.tetraDomains == nullptr) return;
  for (int t = 1; t <= m.tetraCount; ++t) {
    if (kernel::IsTetraDeleted(m, t)) continue;
    const int d = ValidLabel(k, t);
    if (d == 0 || !plan.Importable(d)) continue;
    TetraVertices(m, t)[0] = 0;
    ++m.deletedTetraCount;
  }
  const std::vector<kernel::ImportedVolumeElement>& elements = k.importedVolumeElements;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (!plan.Importable(elements[i].domainId)) continue;
    const int t = KernelMesh::NewTetra(k);
    if (t == 0) throw std::bad_alloc();
    int* tv = TetraVertices(m, t);
    for (int j = 0; j < 4; ++j) {
      tv[j] = plan.vertices[i][j];
      VertexFlags(m, tv[j]) |= kernel::kVertexUntouched;
    }
    TetraDomain(m, t) = elements[i].domainId;
  }
}

}  // namespace

void PrepareVolumeImport(Kernel& k) {
  kernel::CheckLegacyError(k, KernelMesh::RequestTetraFlags(k));
  kernel::CheckLegacyError(k, KernelMesh::BuildTetraNeighbours(k));
  kernel::CheckLegacyError(k, KernelMesh::BuildVertexToTetra(k));
  kernel::CheckLegacyError(k, KernelMesh::RequestTetraMarks(k));
  TopoModel::RequestTrackerMapping(k);
}

void ImportVolume(Kernel& k) {
  if (k.importedVolumeElements.empty()) return;
  kernel::Log(k, 1, "Trying to import volume ...");
  ImportPlan plan;
  RegisterFaces(k, plan);
  CheckBoundaryFaces(k, plan);
  CheckSurfaceTriangles(k, plan);
  KernelMesh::FreeVertexToTetra(k);
  KernelMesh::FreeTetraNeighbours(k);
  ReplaceTetrahedra(k, plan);
  for (const auto& [d, faces] : plan.faces) {
    if (plan.skipped.count(d) != 0) kernel::LogLine(k, 1, "Domain ", d, " cannot be imported");
  }
  kernel::CheckLegacyError(k, KernelMesh::BuildVertexToTetra(k));
  kernel::CheckLegacyError(k, KernelMesh::BuildTetraNeighbours(k));
}

void FinishVolumeImport(Kernel& k) {
  TopoModel::ReleaseTrackerMapping(k);
  k.importedVolumeElements.clear();
  k.importedVolumeElements.shrink_to_fit();
}

}  // namespace kyt::volume
