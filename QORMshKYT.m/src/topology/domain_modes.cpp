// The domain-mode switches, the exchange of the two size fields and the deletion of the
// vertices no tetrahedron uses.
//
// A tetrahedron lies on the positive side (sides[0]) of the triangle on one of its faces
// when its local permutation of the triangle's stored triple is even, on the negative
// side (sides[1]) otherwise.
#include "topology/domain_modes.hpp"

#include <cstring>
#include <new>

#include "foundation/connectivity/regions.hpp"
#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/connectivity/tetra_links.hpp"
#include "foundation/connectivity/tetra_neighbours.hpp"
#include "foundation/containers/allocator.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/containers/work_capacities.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/grid/bucket_grid.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/kernel/topo_model.hpp"

namespace kyt::kernel {

namespace {

int* NewZeroedInts(int n) { return Allocator::AllocZeroed<int>(static_cast<std::size_t>(n > 0 ? n : 1)); }

// 0 for the positive side of triangle f, 1 for the negative side, as seen from t.
int SideOf(const Kernel& k, int t, int f) {
  const int* tv = TriangleVertices(k.mesh, f);
  return KernelMesh::TetraLocalPermutation(k, t, tv[0], tv[1], tv[2]) == 1 ? 0 : 1;
}

// The work data of one TETRA switch; whatever is still held is released on the way out,
// so that a failed switch leaves the kernel as it was.
struct TetraSwitchWork {
  MeshStore& m;
  int* previousLabels;
  int* labels = nullptr;
  KeyTable1* seen = nullptr;
  IntList* front = nullptr;
  bool installed = false;

  explicit TetraSwitchWork(MeshStore& mesh) : m(mesh), previousLabels(mesh.tetraDomains) {}
  TetraSwitchWork(const TetraSwitchWork&) = delete;
  TetraSwitchWork& operator=(const TetraSwitchWork&) = delete;
  ~TetraSwitchWork() {
    KeyTable1::Free(seen);
    IntList::Free(front);
    if (installed) return;
    if (m.tetraDomains == labels) m.tetraDomains = previousLabels;
    Allocator::Free(labels);
  }
};

// Labels the regions bounded by triangles from the side domains: each live tetrahedron
// with a triangle face whose side towards it names a domain grows its region (across
// faces without a triangle, among tetrahedra of one current label) and gives it that
// domain. With version 1 or from 5 a tetrahedron labelled in this pass is not grown from
// again; with versions 2 to 4 each domain is grown at most once.
void LabelRegionsFromSides(Kernel& k, TetraSwitchWork& w) {
  MeshStore& m = k.mesh;
  const int domains = static_cast<int>(k.topology.topoDomains.size());
  CheckLegacyError(k, KernelMesh::RequestTetraMarks(k));
  const int pass = KernelMesh::NewTetraStamp(k);
  // Without a triangle side naming a domain no face below starts a region: the sweep
  // would only look up every face of every tetrahedron.
  bool anySide = false;
  for (int f = 1; f <= m.triangleCount && !anySide; ++f) {
    for (int side = 0; side < 2 && !anySide; ++side) {
      const int d = TriangleSideDomain(m, f, side);
      anySide = d >= 1 && d <= domains;
    }
  }
  bool versionRead = false;
  bool stampRule = true;
  for (int t = 1; t <= m.tetraCount; ++t) {
    if (KernelMesh::IsTetraDeleted(k, t)) continue;
    if (!versionRead) {
      const int version = k.params.GetVersion();  // "No default for version" when unset
      stampRule = version == 1 || version >= 5;
      versionRead = true;
    }
    if (!anySide) break;
    if (stampRule && TetraMark(m, t) == pass) continue;
    for (int face = 1; face <= 4; ++face) {
      const int f = KernelMesh::GetTetraFaceTriangle(k, t, face);
      if (f == 0) continue;
      const int d = TriangleSideDomain(m, f, SideOf(k, t, f));
      if (d < 1 || d > domains) continue;
      if (!stampRule && KeyTable1::Find(w.seen, &d) != 0) continue;
      IntList::Clear(w.front);
      if (IntList::Append(w.front, t) == 0) throw std::bad_alloc();
      CheckLegacyError(k, KernelMesh::GrowTetraRegion(k, w.front));
      for (int i = 0; i < w.front->count; ++i) {
        const int x = w.front->data[i];
        TetraDomain(m, x) = d;
        if (stampRule) TetraMark(m, x) = pass;
      }
      if (!stampRule) KeyTable1::Insert(w.seen, &d);
    }
  }
}

}  // namespace

void TopoModel::SwitchToDomainBrepMode(Kernel& k) {
  MeshStore& m = k.mesh;
  const bool ready = m.triangleSideDomains[0] != nullptr && m.triangleSideDomains[1] != nullptr;
  if (m.domainMode == kDomainModeBrep && ready) return;
  KernelMesh::LogNormal(k, "Switching to domain BREP mode");
  int* positive = NewZeroedInts(m.triangleCapacity);
  int* negative = NewZeroedInts(m.triangleCapacity);
  if (positive == nullptr || negative == nullptr) {
    Allocator::Free(positive);
    Allocator::Free(negative);
    throw std::bad_alloc();
  }
  int* sides[2] = {positive, negative};
  if (m.domainMode == kDomainModeTetra && m.tetraDomains != nullptr) {
    for (int t = 1; t <= m.tetraCount; ++t) {
      if (KernelMesh::IsTetraDeleted(k, t)) continue;
      const int d = TetraDomain(m, t);
      if (d == 0) continue;
      for (int face = 1; face <= 4; ++face) {
        const int f = KernelMesh::GetTetraFaceTriangle(k, t, face);
        if (f != 0) sides[SideOf(k, t, f)][f - 1] = d;
      }
    }
    Allocator::Release(m.tetraDomains);
  }
  Allocator::Free(m.triangleSideDomains[0]);
  Allocator::Free(m.triangleSideDomains[1]);
  m.triangleSideDomains[0] = positive;
  m.triangleSideDomains[1] = negative;
  m.domainMode = kDomainModeBrep;
}

void TopoModel::SwitchToDomainTetraMode(Kernel& k) {
  MeshStore& m = k.mesh;
  if (m.domainMode == kDomainModeTetra && m.tetraDomains != nullptr) return;
  KernelMesh::LogText(k, 1, "Switching to domain TETRA mode");
  const int domains = static_cast<int>(k.topology.topoDomains.size());
  TetraSwitchWork w(m);
  w.labels = NewZeroedInts(m.tetraCapacity + 1);
  w.seen = KeyTable1::Create(domains + 1, domains + 1);
  w.front = IntList::Create(kFrontCapacity);
  if (w.labels == nullptr || w.seen == nullptr || w.front == nullptr) throw std::bad_alloc();
  // The region walk reads and writes the new labels in place.
  m.tetraDomains = w.labels;
  const bool fromBrep = m.domainMode == kDomainModeBrep && m.triangleSideDomains[0] != nullptr &&
                        m.triangleSideDomains[1] != nullptr;
  if (fromBrep) {
    if (m.tetraNeighbours == nullptr) CheckLegacyError(k, KernelMesh::BuildTetraNeighbours(k));
    LabelRegionsFromSides(k, w);
  }
  w.installed = true;
  Allocator::Free(w.previousLabels);
  Allocator::Release(m.triangleSideDomains[0]);
  Allocator::Release(m.triangleSideDomains[1]);
  m.domainMode = kDomainModeTetra;
}

int TopoModel::SwitchSizesRepresentation(Kernel& k, int representation) {
  MeshStore& m = k.mesh;
  m.sizesRepresentation = representation;
  if (m.backSizes == nullptr) return kOk;
  KernelMesh::LogNormal(k, "Switching sizes representation");
  const long n = static_cast<long>(m.vertexCapacity) * m.options.metricSize;
  if (n < 1 || m.metric == nullptr) return kOk;
  double* buffer = Allocator::AllocZeroed<double>(static_cast<std::size_t>(n));
  if (buffer == nullptr) return kNoMemory;
  const std::size_t bytes = static_cast<std::size_t>(n) * sizeof(double);
  std::memcpy(buffer, m.metric, bytes);
  std::memcpy(m.metric, m.backSizes, bytes);
  std::memcpy(m.backSizes, buffer, bytes);
  Allocator::Free(buffer);
  return kOk;
}

void KernelMesh::DeleteDanglingVertices(Kernel& k) {
  MeshStore& m = k.mesh;
  if (m.vertexTetra == nullptr && KernelMesh::BuildVertexToTetra(k) != 0) return;
  const int count = m.vertexCount;
  // A vertex that a live edge or triangle still uses is part of the surface: deleting it
  // would leave the surface naming a free slot. Without room to tell them, none goes.
  bool* held = Allocator::AllocZeroed<bool>(static_cast<std::size_t>(count) + 1);
  if (held == nullptr) return;
  for (int e = 1; e <= m.edgeCount; ++e) {
    if (KernelMesh::IsEdgeDeleted(k, e)) continue;
    for (int i = 0; i < 2; ++i) {
      const int v = EdgeVertices(m, e)[i];
      if (v >= 1 && v <= count) held[v] = true;
    }
  }
  for (int t = 1; t <= m.triangleCount; ++t) {
    if (KernelMesh::IsTriangleDeleted(k, t)) continue;
    for (int i = 0; i < 3; ++i) {
      const int v = TriangleVertices(m, t)[i];
      if (v >= 1 && v <= count) held[v] = true;
    }
  }
  for (int v = 1; v <= count; ++v) {
    if (KernelMesh::IsVertexDeleted(k, v) || VertexTetra(m, v) != 0 || held[v]) continue;
    // A grid kept for a later step must not hand out a vertex that is gone.
    if (m.vertexGrid != nullptr) {
      const double* x = VertexPoint(m, v);
      BucketGrid::Remove(m.vertexGrid, 0, v, x, x, 0);
    }
    if (v == m.vertexCount) {
      --m.vertexCount;
    } else {
      VertexFlags(m, v) |= kVertexDeleted;
      ++m.deletedVertexCount;
    }
  }
  Allocator::Free(held);
}

bool KernelMesh::HasFiniteTetrahedra(const Kernel& k) {
  for (int t = 1; t <= k.mesh.tetraCount; ++t) {
    if (!KernelMesh::IsTetraDeleted(k, t) && !TopoModel::IsTetraInInfiniteDomain(k, t)) return true;
  }
  return false;
}

}  // namespace kyt::kernel
