/*
 * Supplies the boxes that the grids' split asks for, one policy per kind of item. The kernel
 * policies turn an item into a short run of 1-based point ids and let PointIdsBox check those ids
 * and measure the box. The surface policy hands its item to KernelMesh::SurfaceGridItemBox, which
 * comes back to PointIdsBox with the mesh arrays. Nothing is cached, so a box reflects the
 * coordinates at the time of the call.
 */
#include "foundation/grid/grid_item_boxes.hpp"

#include <algorithm>

#include "foundation/grid/mesh_bucket_grid_ops.hpp"
#include "foundation/kernel/single_kernel.hpp"

namespace kyt::kernel::grid_detail {

bool PointIdsBox(const double* xyz, int count, const int* ids, int n, double* lo, double* hi) {
  if (xyz == nullptr || ids == nullptr) return false;
  // All ids are checked before the first write, so a false return leaves lo and hi untouched.
  for (int i = 0; i < n; ++i) {
    if (ids[i] < 1 || ids[i] > count) return false;
  }
  for (int a = 0; a < 3; ++a) {
    // The first id seeds both corners, so n must be at least 1. Id 3 on axis 1 reads xyz[3 * 2 +
    // 1] = xyz[7].
    lo[a] = hi[a] = xyz[3 * (ids[0] - 1) + a];
    for (int i = 1; i < n; ++i) {
      const double x = xyz[3 * (ids[i] - 1) + a];
      lo[a] = std::min(lo[a], x);
      hi[a] = std::max(hi[a], x);
    }
  }
  return true;
}

bool KernelVertexBox::Box(const BucketGrid& g, const BucketGridItem& item, double* lo, double* hi) {
  if (g.context == nullptr) return false;
  const MeshStore& m = g.context->mesh;
  // The item's value serves as an array of one id, so lo and hi come out equal.
  return PointIdsBox(m.coordinates, m.vertexCount, &item.value, 1, lo, hi);
}

namespace {

const TessellationGeometry* Tessellation(const BucketGrid& g) {
  return g.context == nullptr ? nullptr : &g.context->tessellationGrids.geometry;
}

// Point ids of element `id` (1-based) of a flat array of `width` ids per element.
const int* ElementIds(const int* elements, int count, int width, int id) {
  if (elements == nullptr || id < 1 || id > count) return nullptr;
  // Triangle 4 with width 3 starts at offset 9. The point ids stored there are still unchecked;
  // PointIdsBox tests them.
  return elements + static_cast<long>(width) * (id - 1);
}

}  // namespace

bool TessellationSegmentBox::Box(const BucketGrid& g, const BucketGridItem& item, double* lo, double* hi) {
  const TessellationGeometry* t = Tessellation(g);
  if (t == nullptr) return false;
  const int* ids = ElementIds(t->segments, t->segmentCount, 2, item.value);
  return ids != nullptr && PointIdsBox(t->points, t->pointCount, ids, 2, lo, hi);
}

bool TessellationTriangleBox::Box(const BucketGrid& g, const BucketGridItem& item, double* lo, double* hi) {
  const TessellationGeometry* t = Tessellation(g);
  if (t == nullptr) return false;
  const int* ids = ElementIds(t->triangles, t->triangleCount, 3, item.value);
  return ids != nullptr && PointIdsBox(t->points, t->pointCount, ids, 3, lo, hi);
}

bool TessellationPointBox::Box(const BucketGrid& g, const BucketGridItem& item, double* lo, double* hi) {
  const TessellationGeometry* t = Tessellation(g);
  return t != nullptr && PointIdsBox(t->points, t->pointCount, &item.value, 1, lo, hi);
}

bool SurfaceItemBox::Box(const SurfaceBucketGrid& g, const SurfaceBucketGridItem& item, double* lo, double* hi) {
  if (g.context == nullptr) return false;
  const int key[2] = {item.id, item.kind};
  return KernelMesh::SurfaceGridItemBox(*g.context, key, lo, hi);
}

}  // namespace kyt::kernel::grid_detail
