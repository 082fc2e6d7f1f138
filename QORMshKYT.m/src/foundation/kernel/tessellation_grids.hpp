#pragma once
// The three bucket grids of the background tessellation (over its points, segments and
// triangles), their search stacks, and the view of the tessellation's geometry that the
// grids' splits read item boxes from. Held by the kernel; released by
// KernelMesh::FreeTessellationGrids, not by the kernel's destructor.

namespace kyt::kernel {

struct BucketGrid;
struct BucketGridSearch;

// Flat arrays of the background tessellation, ids 1-based: point p at points[3(p - 1)],
// segment s at segments[2(s - 1)], triangle t at triangles[3(t - 1)] (point ids). The
// builder of the grids points this at the tessellation once it is complete; the
// tessellation is not appended to while its grids exist.
struct TessellationGeometry {
  const double* points;
  const int* segments;
  const int* triangles;
  int pointCount;
  int segmentCount;
  int triangleCount;
};

struct TessellationGrids {
  BucketGrid* grids[3];           // by item kind: points, segments, triangles
  BucketGridSearch* searches[3];
  TessellationGeometry geometry;
};

}  // namespace kyt::kernel
