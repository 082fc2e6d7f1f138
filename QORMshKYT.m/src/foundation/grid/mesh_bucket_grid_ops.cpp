/*
 * Connects the kernel's mesh to its bucket grids: it puts vertices into the vertex grid, tears
 * down the tessellation grids and computes boxes from mesh coordinates. The surface grid's split
 * reaches SurfaceGridItemBox through SurfaceItemBox, and the id checks and min/max pass are left
 * to PointIdsBox.
 */
#include "foundation/errors/result_codes.hpp"
#include "foundation/grid/mesh_bucket_grid_ops.hpp"

#include "foundation/grid/bucket_grid.hpp"
#include "foundation/grid/bucket_grid_search.hpp"
#include "foundation/grid/grid_item_boxes.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"

namespace kyt::kernel {

int KernelMesh::InsertVertexInGrid(Kernel& k, int v) {
  MeshStore& m = k.mesh;
  if (m.vertexGrid == nullptr || v < 1 || v > m.vertexCount) return kFailed;
  const double* p = VertexPoint(m, v);
  // With valid arguments the grid fails only for memory.
  return BucketGrid::Insert(m.vertexGrid, 0, v, p, p, 0) == 0 ? kOk : kNoMemory;
}

void KernelMesh::FreeTessellationGrids(Kernel& k) {
  TessellationGrids& t = k.tessellationGrids;
  for (int i = 0; i < 3; ++i) {
    BucketGridSearch::Free(t.searches[i]);
    // Each pointer is nulled right after its release, so a repeated call does not pass a stale
    // one.
    t.searches[i] = nullptr;
    BucketGrid::Free(t.grids[i]);
    t.grids[i] = nullptr;
  }
  t.geometry = TessellationGeometry{};
}

bool KernelMesh::IsVertexOutsideBox(const Kernel& k, int v, double t) {
  const MeshStore& m = k.mesh;
  if (v < 1 || v > m.vertexCount) return false;
  const double* p = VertexPoint(m, v);
  for (int a = 0; a < 3; ++a) {
    // Strict comparisons keep a point exactly on the widened face inside. With an upper corner of
    // 1 and t = 0.5, 1.5 is inside and 1.6 outside.
    if (p[a] < m.boxMin[a] - t || p[a] > m.boxMax[a] + t) return true;
  }
  return false;
}

bool KernelMesh::SurfaceGridItemBox(const Kernel& k, const int* item, double* lo, double* hi) {
  if (item == nullptr || lo == nullptr || hi == nullptr) return false;
  const MeshStore& m = k.mesh;
  const int id = item[0];
  if (item[1] == 2) {
    if (id < 1 || id > m.edgeCount) return false;
    return grid_detail::PointIdsBox(m.coordinates, m.vertexCount, EdgeVertices(m, id), 2, lo, hi);
  }
  if (id < 1 || id > m.triangleCount) return false;
  return grid_detail::PointIdsBox(m.coordinates, m.vertexCount, TriangleVertices(m, id), 3, lo, hi);
}

}  // namespace kyt::kernel
