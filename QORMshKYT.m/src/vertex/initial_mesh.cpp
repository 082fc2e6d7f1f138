/*
 * Lays down the starting mesh by instantiating two constant tables, one of corners and one of
 * neighbours, scaled by inputBoxSize. BuildBoxMesh makes sure the arrays exist, appends the
 * corners, takes the tetrahedron ids, fills in the links and writes the corner sizes last.
 * StopJobTask derives its links from that finished mesh, so it has to run afterwards.
 */
#include "vertex/initial_mesh.hpp"

#include "foundation/connectivity/tetra_links.hpp"
#include "foundation/connectivity/tetra_neighbours.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/metric/metric_ops.hpp"
#include "foundation/quality/measure_set_ops.hpp"

namespace kyt::vertex {

namespace {

namespace KernelMesh = kernel::KernelMesh;

// The corners as multiples of (Lx, Ly, Lz).
constexpr int kCorners[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
// Vertices (corner numbers 1..8) and neighbours (tetrahedron numbers 1..5 across the
// face opposite vertex i, 0 outside) of the five tetrahedra; the third is central.
constexpr int kTetraCorners[5][4] = {{1, 2, 3, 6}, {1, 3, 4, 8}, {1, 6, 3, 8}, {1, 5, 6, 8}, {3, 6, 7, 8}};
// Must stay symmetric and in step with kTetraCorners: the first row names 3 at index 1, across
// face 1, 3, 6, and the third row names 1 at index 3, opposite corner 8, which is the same face.
constexpr int kTetraNeighbours[5][4] = {{0, 3, 0, 0}, {0, 0, 3, 0}, {5, 2, 4, 1}, {0, 3, 0, 0}, {0, 0, 3, 0}};
constexpr double kCornerSizeFactor = 0.707;

}  // namespace

int InitialMesh::BuildBoxMesh(kernel::Kernel& k) {
  kernel::MeshStore& m = k.mesh;
  KernelMesh::UseAlternateQualityMeasures(k);
  if (KernelMesh::ReserveVertices(k, 8) != 0) return kNoMemory;
  if (KernelMesh::ReserveTetrahedra(k, 5) != 0) return kNoMemory;
  // The arrays the versioned kernel initialisation prepares, for a kernel that lacks one.
  if (KernelMesh::RequestVertexMetric(k) != 0) return kNoMemory;
  if (m.tetraNeighbours == nullptr && KernelMesh::BuildTetraNeighbours(k) != 0) return kNoMemory;
  if (m.vertexSizes == nullptr && KernelMesh::RequestVertexHandles(k) != 0) return kNoMemory;

  const double* size = m.inputBoxSize;
  int corner[8];
  for (int c = 0; c < 8; ++c) {
    corner[c] = KernelMesh::AppendVertex(k, kernel::kKindBoxCorner);
    if (corner[c] == 0) return kNoMemory;
    double* p = VertexPoint(m, corner[c]);
    for (int i = 0; i < 3; ++i) p[i] = kCorners[c][i] * size[i];
  }
  int tetra[5];
  // All ids are taken before any link is written, because the first tetrahedron already refers to
  // the third.
  for (int t = 0; t < 5; ++t) {
    tetra[t] = KernelMesh::NewTetra(k);
    if (tetra[t] == 0) return kNoMemory;
  }
  for (int t = 0; t < 5; ++t) {
    int* tv = TetraVertices(m, tetra[t]);
    int* tn = TetraNeighbours(m, tetra[t]);
    for (int i = 0; i < 4; ++i) {
      // The tables count from 1, hence the - 1; going through corner and tetra keeps them valid
      // whatever ids the kernel hands out.
      tv[i] = corner[kTetraCorners[t][i] - 1];
      tn[i] = kTetraNeighbours[t][i] == 0 ? 0 : tetra[kTetraNeighbours[t][i] - 1];
    }
  }

  const double* p1 = VertexPoint(m, corner[0]);
  const double* p7 = VertexPoint(m, corner[6]);
  // Only the x extent enters: a side of 2 gives h = 1.414.
  const double h = (p7[0] - p1[0]) * kCornerSizeFactor;
  double metric[6] = {h, 0, 0, 0, 0, 0};
  if (m.options.metricSize == 6) {
    // The tensor holds inverse squared sizes, so h = 0.5 gives 4 on the diagonal, at indices 0, 2
    // and 5; a size of zero gives 0 instead of a division by zero.
    const double w = h > 0 ? 1.0 / (h * h) : 0.0;
    const double tensor[6] = {w, 0, w, 0, 0, w};
    for (int i = 0; i < 6; ++i) metric[i] = tensor[i];
  }
  for (int v = 1; v <= m.vertexCount; ++v) {
    if (KernelMesh::IsVertexDeleted(k, v) || KernelMesh::VertexKind(k, v) != kernel::kKindBoxCorner) continue;
    VertexSize(m, v) = h;
    // Before the versioned kernel initialisation there is no metric kind to write.
    if (m.options.metricSize == 1 || m.options.metricSize == 6) KernelMesh::SetVertexMetric(k, v, metric);
  }
  return 0;
}

void InitialMesh::StopJobTask(kernel::Kernel& k) {
  kernel::CheckLegacyError(k, KernelMesh::BuildVertexTetraCounts(k));
  kernel::CheckLegacyError(k, KernelMesh::BuildVertexToTetra(k));
  kernel::CheckLegacyError(k, KernelMesh::BuildTetraCircumsphereCache(k));
}

}  // namespace kyt::vertex
