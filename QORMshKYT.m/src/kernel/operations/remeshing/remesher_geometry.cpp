/*
 * Vertex-id and metric helpers that read tetrahedra and triangles as plain id arrays; only the
 * metric average writes to the mesh.
 */
#include "kernel/operations/remeshing/remesher_geometry.hpp"

#include "foundation/errors/result_codes.hpp"
#include "foundation/geometry/mesh_geometry_ops.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/metric/metric_ops.hpp"

namespace kyt::kernel {

int TetEdgeOfPair(const int* tetra, const int* pair) {
  if (tetra == nullptr || pair == nullptr) return 0;
  for (int k = 1; k <= 6; ++k) {
    // Table rows count from 1 and their entries are local vertices 1 to 4, hence the shift by one.
    const int u = tetra[kEdgeTable[k][0] - 1];
    const int w = tetra[kEdgeTable[k][1] - 1];
    if (u == pair[0] && w == pair[1]) return k;
    if (u == pair[1] && w == pair[0]) return -k;
  }
  return 0;
}

int OrientLikeNeighbour(const int* t1, const int* t2, int* out) {
  if (out == nullptr) return 0;
  // Zeroed before the inputs are read, so `out` must not overlap t1 or t2.
  out[0] = out[1] = out[2] = 0;
  if (t1 == nullptr || t2 == nullptr) return 0;
  int side[2];
  if (KernelMesh::CompareTriangleVertices(t1, t2, side) != 1) return 0;
  // Direction of the shared side (side[0] -> side[1]) in each triple: +1 when side[1]
  // follows side[0] cyclically.
  auto direction = [&](const int* t) {
    for (int i = 0; i < 3; ++i) {
      if (t[i] == side[0]) return t[(i + 1) % 3] == side[1] ? 1 : -1;
    }
    return 0;
  };
  out[0] = t2[0];
  out[1] = t2[1];
  out[2] = t2[2];
  // With t1 = (1, 2, 3) and t2 = (1, 2, 4) both run 1 to 2, so `out` becomes (1, 4, 2), which runs
  // 2 to 1.
  if (direction(t1) == direction(t2)) {
    out[1] = t2[2];
    out[2] = t2[1];
  }
  return 1;
}

int AverageMetric(Kernel& k, int v, const int* ids, int n) {
  if (ids == nullptr || k.mesh.metric == nullptr) return kFailed;
  // A scalar size per vertex, or the six tensor components.
  const int size = k.mesh.options.metricSize == 6 ? 6 : 1;
  double mean[6] = {0, 0, 0, 0, 0, 0};
  for (int i = 0; i < n; ++i) {
    double* m = nullptr;
    const int rc = KernelMesh::GetVertexMetric(k, ids[i], &m);
    if (rc != 0) return rc;
    if (m == nullptr) return kFailed;
    for (int c = 0; c < size; ++c) mean[c] += m[c] / n;
  }
  // Stored only after every read succeeded, so an early return leaves v's metric as it was, and v
  // may itself be among `ids`.
  return KernelMesh::SetVertexMetric(k, v, mean);
}

}  // namespace kyt::kernel
