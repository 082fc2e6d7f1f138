#include "engine/step_preparation.hpp"

#include <algorithm>
#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/mesh_grids.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/connectivity/tetra_links.hpp"
#include "foundation/connectivity/tetra_neighbours.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/queries/entity_queries.hpp"
#include "foundation/quality/measure_set_ops.hpp"
#include "topology/domain_modes.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "kernel/operations/location/tetra_lookups.hpp"

namespace {

using kyt::kernel::Kernel;
using kyt::kernel::TopoModel;
namespace KernelMesh = kyt::kernel::KernelMesh;

// Turns the code of one kernel routine into the exception of its failure.
void Check(Kernel& k, int code) { kyt::kernel::CheckLegacyError(k, code); }

}  // namespace

void kyt::vertex::CommonStart(Kernel& k) {
  TopoModel::ReleaseTopologyMapping(k);
  KernelMesh::FreeTetraFaceCache(k);
  KernelMesh::FreeVertexGrid(k);
  KernelMesh::ResetByteStamps(k);
  Check(k, KernelMesh::BuildVertexTetraCounts(k));
  if (k.mesh.options.resilientInsertion != 0) {
    TopoModel::SwitchToDomainBrepMode(k);
    TopoModel::InvalidateDomains(k);
  }
}

void kyt::surface::CommonStart(Kernel& k) {
  TopoModel::ReleaseTopologyMapping(k);
  KernelMesh::FreeTetraFaceCache(k);
  KernelMesh::FreeVertexGrid(k);
  KernelMesh::ResetByteStamps(k);
  Check(k, KernelMesh::BuildTetraNeighbours(k));
  Check(k, KernelMesh::BuildVertexToTetra(k));
  Check(k, KernelMesh::RequestTetraMarks(k));
  Check(k, KernelMesh::ResetTetraVolumeCache(k));
  Check(k, KernelMesh::ResetTetraQualityCache(k));
  Check(k, KernelMesh::BuildEdgeFaceHashes(k));
  Check(k, KernelMesh::BuildVertexEdgeLists(k));
  Check(k, KernelMesh::BuildEdgeTriangleLists(k));
  Check(k, KernelMesh::BuildVertexTetraCounts(k));
  TopoModel::InvalidateToKeepTopology(k);
  TopoModel::InvalidateSurfaceTopology(k);
}

void kyt::surface::CommonStop(Kernel& k) {
  Check(k, KernelMesh::RequestEdgeMarks(k));
  Check(k, KernelMesh::RequestFaceMarks(k));
  Check(k, KernelMesh::BuildVertexEdgeLists(k));
  Check(k, KernelMesh::BuildEdgeTriangleLists(k));
  TopoModel::ConsolidateSurfaceTopology(k);
}

void kyt::surface::PrepareWrapping(Kernel& k) {
  KernelMesh::FreeEdgeMarks(k);
  KernelMesh::FreeFaceByteMarks(k);
  KernelMesh::FreeEdgeByteMarks(k);
  KernelMesh::FreeTetraByteMarks(k);
  KernelMesh::UseCheckedVolumeMeasures(k);
  Check(k, KernelMesh::RequestFaceMarks(k));
  Check(k, KernelMesh::RequestVertexMarks(k));
  Check(k, KernelMesh::RequestEdgeMarks(k));
  Check(k, KernelMesh::RequestTetraByteMarks(k));
  Check(k, KernelMesh::RequestTetraFaceCache(k));
  TopoModel::SwitchToDomainBrepMode(k);
  TopoModel::InvalidateDomains(k);
}

void kyt::volume::CommonStart(Kernel& k) {
  TopoModel::ReleaseTopologyMapping(k);
  KernelMesh::FreeVertexHandles(k);
  KernelMesh::FreeTetraFaceCache(k);
  Check(k, KernelMesh::RequestEnrichedMetric(k));
  Check(k, KernelMesh::RequestTetraFlags(k));
  Check(k, KernelMesh::BuildTetraNeighbours(k));
  Check(k, KernelMesh::BuildVertexToTetra(k));
  Check(k, KernelMesh::RequestTetraMarks(k));
  Check(k, KernelMesh::RequestVertexMarks(k));
  Check(k, KernelMesh::RequestTetraByteStamps(k));
  Check(k, KernelMesh::ResetTetraVolumeCache(k));
  Check(k, KernelMesh::ResetTetraQualityCache(k));
  Check(k, KernelMesh::BuildVertexTetraCounts(k));
  TopoModel::SwitchToDomainTetraMode(k);
  if (k.mesh.domainsValid != 0 && k.topology.surfaceTopologyValid && k.topology.toKeepTopologyValid) return;
  Check(k, KernelMesh::RequestEdgeMarks(k));
  Check(k, KernelMesh::RequestFaceMarks(k));
  Check(k, KernelMesh::BuildVertexEdgeLists(k));
  Check(k, KernelMesh::BuildEdgeTriangleLists(k));
  TopoModel::ConsolidateDomains(k);
  TopoModel::ConsolidateSurfaceTopology(k);
  TopoModel::ConsolidateToKeepTopology(k);
}

void kyt::volume::CommonStop(Kernel& k) { KernelMesh::DeleteDanglingVertices(k); }

namespace {

// Whether a live tetrahedron of label d is one the whole-model export hands back: one
// outside the infinite domain, of a domain to keep when d is a valid label.
bool MeshedLabel(const Kernel& k, int d) {
  if (!TopoModel::IsValidTopoDomainIndex(k, d)) return true;
  return !TopoModel::IsDomainInfinite(k, d) && TopoModel::IsDomainToKeep(k, d);
}

// The label of live tetrahedron t, 0 without labels.
int LabelOf(const Kernel& k, int t) { return k.mesh.tetraDomains != nullptr ? kyt::kernel::TetraDomain(k.mesh, t) : 0; }

// Whether tetrahedron t (0: outside the mesh) is one the whole-model export hands back.
bool MeshedTetra(const Kernel& k, int t) {
  return t != 0 && !KernelMesh::IsTetraDeleted(k, t) && MeshedLabel(k, LabelOf(k, t));
}

bool HasMeshedTetrahedra(const Kernel& k) {
  for (int t = 1; t <= k.mesh.tetraCount; ++t) {
    if (MeshedTetra(k, t)) return true;
  }
  return false;
}

// Per triangle id, whether it lies on a face between a tetrahedron the export hands back
// and one it does not (or the outside of the mesh): a domain to mesh borders it.
std::vector<bool> TrianglesOnMeshedBoundary(Kernel& k) {
  const kyt::kernel::MeshStore& m = k.mesh;
  std::vector<bool> bordered(static_cast<std::size_t>(std::max(m.triangleCount, 0)) + 1, false);
  if (m.tetraNeighbours == nullptr) return bordered;
  // The answer of MeshedLabel per valid label and label 0; every other label is meshed.
  const std::size_t domains = k.topology.topoDomains.size();
  std::vector<char> meshedLabel(domains + 1);
  for (std::size_t d = 0; d <= domains; ++d) meshedLabel[d] = MeshedLabel(k, static_cast<int>(d)) ? 1 : 0;
  const auto meshed = [&](int t) {
    if (t == 0 || KernelMesh::IsTetraDeleted(k, t)) return false;
    const int d = LabelOf(k, t);
    return d < 0 || static_cast<std::size_t>(d) > domains || meshedLabel[static_cast<std::size_t>(d)] != 0;
  };
  for (int t = 1; t <= m.tetraCount; ++t) {
    if (!meshed(t)) continue;
    for (int face = 1; face <= 4; ++face) {
      if (meshed(kyt::kernel::TetraNeighbours(m, t)[face - 1])) continue;
      const int f = KernelMesh::GetTetraFaceTriangle(k, t, face);
      if (f >= 1 && f <= m.triangleCount) bordered[static_cast<std::size_t>(f)] = true;
    }
  }
  return bordered;
}

// The first live triangle of the mesh (a face of a tetrahedron) that no domain to mesh
// borders on either side, 0 when every one borders one. A triangle that no tetrahedron
// holds is left to the checks of the surface recovery.
int FirstStrayTriangle(Kernel& k) {
  const kyt::kernel::MeshStore& m = k.mesh;
  const std::vector<bool> bordered = TrianglesOnMeshedBoundary(k);
  for (int t = 1; t <= m.triangleCount; ++t) {
    if (kyt::kernel::IsTriangleDeleted(m, t) || bordered[static_cast<std::size_t>(t)]) continue;
    const int* v = kyt::kernel::TriangleVertices(m, t);
    int positive = 0, negative = 0;
    Check(k, KernelMesh::FindTetrasOfTriangle(k, v[0], v[1], v[2], 1, &positive, &negative));
    if (positive == 0 && negative == 0) continue;
    if (!MeshedTetra(k, positive) && !MeshedTetra(k, negative)) return t;
  }
  return 0;
}

// "triangle <t> of input tag <tag>, at (x, y, z)": the first vertex in the caller's units.
std::string DescribeTriangle(const Kernel& k, int t) {
  const kyt::kernel::MeshStore& m = k.mesh;
  const double* p = kyt::kernel::VertexPoint(m, kyt::kernel::TriangleVertices(m, t)[0]);
  std::ostringstream text;
  text.precision(9);
  text << "triangle " << t << " of input tag " << TopoModel::GetTriangleImportedTag(k, t) << ", at (";
  for (int a = 0; a < 3; ++a) text << (a > 0 ? ", " : "") << (p[a] - m.normOffset[a]) / m.normFactor[a];
  text << ')';
  return text.str();
}

}  // namespace

void kyt::volume::RequireInside(Kernel& k) {
  if (k.params.debugDisableSurfaceInsertion.GetOr(false)) return;
  const bool finite = KernelMesh::HasFiniteTetrahedra(k);
  if (!finite && !KernelMesh::HasTriangles(k)) {
    if (k.mesh.vertexCount == 0) return;  // nothing was given
    throw VolumeException("No tetrahedron generated : the input holds no surface to mesh");
  }
  if (!finite) throw VolumeException("No inside found : the surface encloses no domain to mesh");
  // What the export hands back is known on a kernel of a run, which the vertex step made.
  if (!k.versionedKernelInitialized) return;
  if (!HasMeshedTetrahedra(k)) {
    throw VolumeException("No tetrahedron generated : no domain of the input is kept to be meshed");
  }
  if (const int t = FirstStrayTriangle(k); t != 0) {
    throw VolumeException("A surface borders no domain to mesh (it is open, degenerate or outside every volume): " +
                          DescribeTriangle(k, t));
  }
}
