/*
 * Creates, fills and frees two spatial grids of the mesh: one holds vertices as points, the other
 * edges and triangles by their boxes. Creating a grid that exists does nothing, and a failed
 * creation frees what was built, so a grid pointer that isn't null after creation stands for a
 * filled grid. Search objects are made on top of a grid and must be freed before it. Single
 * surface items are entered and removed by the box of their present geometry.
 */
#include "foundation/connectivity/mesh_grids.hpp"

#include <algorithm>

#include "foundation/connectivity/surface_grid_items.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/grid/bucket_grid.hpp"
#include "foundation/grid/bucket_grid_config.hpp"
#include "foundation/grid/bucket_grid_search.hpp"
#include "foundation/grid/mesh_bucket_grid_ops.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"

namespace kyt::kernel {
int InsertSurfaceGridItem(Kernel& k, int id, int kind) {
  SurfaceBucketGrid* grid = k.mesh.surfaceGrid;
  // Having no grid counts as success, so creation code can call this whether or not a grid was
  // made. The kind is stored with the id because edge 5 and triangle 5 can both be present.
  if (grid == nullptr) return 0;
  const int item[2] = {id, kind};
  double lo[3], hi[3];
  // Without a box (an id or a vertex outside the mesh) the item has no cells to go to.
  if (!KernelMesh::SurfaceGridItemBox(k, item, lo, hi)) return kFailed;
  return SurfaceBucketGrid::Insert(grid, 0, item, lo, hi, 0) == 0 ? kOk : kNoMemory;
}

void RemoveSurfaceGridItem(Kernel& k, int id, int kind) {
  SurfaceBucketGrid* grid = k.mesh.surfaceGrid;
  if (grid == nullptr) return;
  const int item[2] = {id, kind};
  double lo[3], hi[3];
  // The box is computed anew from the vertices, so remove an item before its vertices change or
  // move; otherwise the wrong cells may be searched.
  if (!KernelMesh::SurfaceGridItemBox(k, item, lo, hi)) return;  // never inserted then
  SurfaceBucketGrid::Remove(grid, 0, item, lo, hi, 0);
}

int KernelMesh::CreateVertexGrid(Kernel& k) {
  MeshStore& m = k.mesh;
  if (m.vertexTetra == nullptr) return kFailed;
  if (m.vertexGrid != nullptr) return 0;
  m.vertexGrid = BucketGrid::Create(m.boxMin, m.boxMax, kVertexGridConfig, 3 * m.vertexCount + 1, &k);
  if (m.vertexGrid == nullptr) return kNoMemory;
  m.vertexGrid->itemKind = kGridItemPoints;
  // A grid left half-built would make the next request a no-op over missing vertices.
  const int rc = [&] {
    for (int i = 0; i < 2; ++i) {
      m.vertexGridSearch[i] = BucketGridSearch::Create(m.vertexGrid, i == 1);
      if (m.vertexGridSearch[i] == nullptr) return kNoMemory;
    }
    for (int v = 1; v <= m.vertexCount; ++v) {
      // Vertices without a tetra stay out, and auxiliary ones are left to
      // EnterAuxiliaryVerticesInGrid.
      if (VertexTetra(m, v) == 0 || KernelMesh::VertexKind(k, v) == kKindAuxiliary) continue;
      KYT_CHECK(KernelMesh::InsertVertexInGrid(k, v));
    }
    return 0;
  }();
  if (rc != 0) FreeVertexGrid(k);
  return rc;
}

int KernelMesh::EnterAuxiliaryVerticesInGrid(Kernel& k, int stamp) {
  MeshStore& m = k.mesh;
  if (m.vertexGrid == nullptr || m.vertexTetra == nullptr || m.tetraByteStamps == nullptr) return kFailed;
  for (int v = 1; v <= m.vertexCount; ++v) {
    const int t = VertexTetra(m, v);
    // The tetra id is checked against the range before it is used to read the stamp below.
    if (t <= 0 || t > m.tetraCount || KernelMesh::VertexKind(k, v) != kKindAuxiliary) continue;
    if ((VertexFlags(m, v) & kVertexDeleted) != 0 || TetraByteStamp(m, t) != stamp) continue;
    const double* x = VertexPoint(m, v);
    // Removed first in case an earlier call entered the vertex already; otherwise it would be in
    // the grid twice.
    BucketGrid::Remove(m.vertexGrid, 0, v, x, x, 0);
    KYT_CHECK(KernelMesh::InsertVertexInGrid(k, v));
  }
  return 0;
}

void KernelMesh::FreeVertexGrid(Kernel& k) {
  MeshStore& m = k.mesh;
  for (BucketGridSearch*& s : m.vertexGridSearch) {
    BucketGridSearch::Free(s);
    s = nullptr;
  }
  BucketGrid::Free(m.vertexGrid);
  // Null again, so that the next CreateVertexGrid builds a new grid instead of returning at once.
  m.vertexGrid = nullptr;
}

int KernelMesh::CreateSurfaceGrid(Kernel& k) {
  MeshStore& m = k.mesh;
  if (m.surfaceGrid != nullptr) return 0;
  double lo[3], hi[3];
  for (int a = 0; a < 3; ++a) {
    // The margin is a share of each axis: one from 0 to 10 grows by 10 * kSurfaceGridMargin at
    // both ends, and an axis of zero length gets none.
    const double margin = kSurfaceGridMargin * (m.boxMax[a] - m.boxMin[a]);
    lo[a] = m.boxMin[a] - margin;
    hi[a] = m.boxMax[a] + margin;
  }
  const BucketGridConfig config = SurfaceGridConfig(m.triangleCount);
  LogLine(k, 2, "   Creating surface grid with ", config.rootTarget, " initial cells");
  m.surfaceGrid = SurfaceBucketGrid::Create(lo, hi, config, m.edgeCount + m.triangleCount + 1, &k);
  if (m.surfaceGrid == nullptr) return kNoMemory;
  m.surfaceGrid->itemKind = kGridItemUnset;
  m.surfaceGrid->cubeMeasure = 1;
  // As for the vertex grid, a failure leaves no grid behind (and so no search stack).
  const int rc = [&] {
    for (int e = 1; e <= m.edgeCount; ++e) {
      // Sides of triangles are left out here, as the triangles themselves are entered below. This
      // relies on kEdgeTriangleSide being up to date. RegisterEdge makes no such choice and enters
      // each edge it is given.
      if (EdgeFlags(m, e) & (kEdgeImplicit | kEdgeTriangleSide | kEdgeDeleted)) continue;
      KYT_CHECK(InsertSurfaceGridItem(k, e, kSurfaceItemEdge));
    }
    for (int t = 1; t <= m.triangleCount; ++t) {
      if (TriangleFlags(m, t) & kTriangleDeleted) continue;
      KYT_CHECK(InsertSurfaceGridItem(k, t, kSurfaceItemTriangle));
    }
    LogLine(k, 2, "   Surface grid created with ", config.rootTarget, " initial cells");
    m.surfaceGridSearch = BucketGridSearch::Create(m.surfaceGrid);
    return m.surfaceGridSearch != nullptr ? kOk : kNoMemory;
  }();
  if (rc != 0) FreeSurfaceGrid(k);
  return rc;
}

void KernelMesh::FreeSurfaceGrid(Kernel& k) {
  MeshStore& m = k.mesh;
  // The search object goes first because it was created on the grid.
  BucketGridSearch::Free(m.surfaceGridSearch);
  m.surfaceGridSearch = nullptr;
  SurfaceBucketGrid::Free(m.surfaceGrid);
  m.surfaceGrid = nullptr;
}

}  // namespace kyt::kernel
