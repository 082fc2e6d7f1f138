#pragma once
// Where each grid's split finds the box of an item: the item-box policies of the shared
// split. Each writes lo and hi and returns true, or returns false when the item names no
// entity (an id out of range), in which case the split spreads it over the whole cell.
#include "foundation/grid/bucket_grid.hpp"

namespace kyt::kernel::grid_detail {

// The vertex grid: the point of kernel vertex `value`.
struct KernelVertexBox {
  static bool Box(const BucketGrid& g, const BucketGridItem& item, double* lo, double* hi);
};

// The background tessellation's grids, read through the kernel's TessellationGeometry.
struct TessellationSegmentBox {  // the box of the segment's two points
  static bool Box(const BucketGrid& g, const BucketGridItem& item, double* lo, double* hi);
};
struct TessellationTriangleBox {  // the box of the triangle's three points
  static bool Box(const BucketGrid& g, const BucketGridItem& item, double* lo, double* hi);
};
struct TessellationPointBox {  // the point itself
  static bool Box(const BucketGrid& g, const BucketGridItem& item, double* lo, double* hi);
};

// The surface grid: KernelMesh::SurfaceGridItemBox of {id, kind}.
struct SurfaceItemBox {
  static bool Box(const SurfaceBucketGrid& g, const SurfaceBucketGridItem& item, double* lo, double* hi);
};

// The box of n points given by 1-based ids into a flat xyz array of `count` points;
// false when an id is out of range.
bool PointIdsBox(const double* xyz, int count, const int* ids, int n, double* lo, double* hi);

}  // namespace kyt::kernel::grid_detail
