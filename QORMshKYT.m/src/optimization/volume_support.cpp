/*
 * Gives the band and repair routines their common groundwork: building connectivity arrays,
 * testing vertices and tetrahedra, and inserting a point by starring a cavity. The operators
 * report failure as a non-zero code, which is passed up unchanged. An insertion that stars nothing
 * retires its vertex, so callers read both the code and the inserted flag.
 */
#include "optimization/volume_support.hpp"

#include "foundation/complexes/complex_ops.hpp"
#include "foundation/connectivity/tetra_links.hpp"
#include "foundation/connectivity/tetra_neighbours.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/ball_operator_criteria.hpp"
#include "kernel/operations/cavity/cavity_ops.hpp"
#include "kernel/operations/cavity/index_map.hpp"
#include "kernel/operations/remeshing/remesher_geometry.hpp"

namespace kyt::volume::support {

using kernel::Kernel;
namespace KernelMesh = kernel::KernelMesh;

int EnsureOperatorArrays(Kernel& k) {
  int (*const builds[])(Kernel&) = {KernelMesh::BuildTetraNeighbours, KernelMesh::BuildVertexToTetra,
                                     KernelMesh::BuildVertexTetraCounts, KernelMesh::RequestTetraMarks,
                                     KernelMesh::RequestVertexMarks};
  // Stops at the first failing build; arrays built before it stay in place.
  for (auto build : builds) {
    if (const int code = build(k)) return code;
  }
  return 0;
}

bool IsLayerVertex(const Kernel& k, int v) {
  return k.mesh.vertexLayerTags != nullptr && VertexLayerTag(k.mesh, v) != 0;
}

int AverageMetricOf(Kernel& k, int v, const int* ids, int n) {
  return k.mesh.metric != nullptr ? kernel::AverageMetric(k, v, ids, n) : 0;
}

int InsertPointFromTetra(Kernel& k, kernel::IndexMap& cavity, int t, const double* p, int kind, int stamp,
                         int newMark, const kernel::BallOperatorCriteria* criteria, int* inserted) {
  *inserted = 0;
  // Room is reserved first, so running out of memory returns before a vertex exists that would
  // need retiring.
  if (KernelMesh::ReserveVertices(k, 1) != 0) return kNoMemory;
  const int v = KernelMesh::AppendVertex(k, kind);
  if (v == 0) return kNoMemory;
  kernel::MeshStore& m = k.mesh;
  int tv[4];
  for (int i = 0; i < 4; ++i) tv[i] = TetraVertices(m, t)[i];
  for (int a = 0; a < 3; ++a) VertexPoint(m, v)[a] = p[a];
  kernel::IndexMap::Clear(cavity);
  cavity.vertex = v;
  cavity.startTetra = t;
  cavity.byteTag = static_cast<std::uint8_t>(stamp);
  cavity.byteMark = static_cast<std::uint8_t>(newMark);
  int built = 0, starred = 0;
  int code = KernelMesh::BuildCavityDefault(k, cavity, criteria, &built);
  // The metric is averaged before the star, from the corner numbers copied out of t; a failure
  // here skips the star, and the vertex is then retired.
  if (code == 0 && built) code = AverageMetricOf(k, v, tv, 4);
  if (code == 0 && built) code = KernelMesh::StarCavity(k, cavity, &starred);
  // Decided by the star's own flag and not by the code: a cavity that could not be built returns 0
  // with nothing inserted.
  if (starred) {
    *inserted = 1;
  } else {
    KernelMesh::RetireVertex(k, v);
  }
  return code;
}

bool IsRepairCandidate(const Kernel& k, int t, int stamp, int lowestMark) {
  const kernel::MeshStore& m = k.mesh;
  if (KernelMesh::IsTetraDeleted(k, t) || KernelMesh::GetTetraComplex(k, t) != 0) return false;
  // Stamp 0 accepts every domain, while a non-zero stamp rejects every tetrahedron when the stamp
  // array is absent.
  if (stamp != 0 && (m.tetraByteStamps == nullptr || TetraByteStamp(m, t) != stamp)) return false;
  if (lowestMark != 0) {
    const int head = KernelMesh::GetComplexFirstTetra(k, t);
    // A missing mark counts as 0: with lowestMark 2, marks 0 and 1 are rejected and 2 passes.
    const int mark = m.tetraByteMarks != nullptr && head != 0 ? TetraByteMark(m, head) : 0;
    if (mark < lowestMark) return false;
  }
  return true;
}

}  // namespace kyt::volume::support
