#pragma once
// The background tessellation's arrays, its three bucket grids (over its points, segments and
// triangles), their search stacks, and the view of the tessellation's geometry that the
// grids' splits read item boxes from. Held by the kernel; the grids are released by
// KernelMesh::FreeTessellationGrids, at the latest with the kernel.
#include <vector>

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

// The background tessellation: the surface the surface-volume optimization freezes before
// it moves surface vertices. Every triangle carrying a topo face, its vertices and sides
// numbered compactly in creation order (ids 1-based), each element with its topo record
// (0 = none). Flat, so that TessellationGeometry views it; its incidence lists are the
// store's tessellationMaps (point -> segments, segment -> facets). Appended to by
// TopoModel::CreateBackgroundTessellation and never cleared there.
struct BackgroundTessellation {
  std::vector<double> points;         // 3 per point: the kernel vertex's coordinates
  std::vector<int> pointTopoVertices;
  std::vector<int> segments;          // 2 point ids per segment
  std::vector<int> segmentTopoEdges;
  std::vector<int> facets;            // 3 point ids per facet, in the kernel triangle's order
  std::vector<int> facetTopoFaces;
  bool built = false;                 // set when a build completed
};

struct TessellationGrids {
  BucketGrid* grids[3];           // by item kind: points, segments, triangles
  BucketGridSearch* searches[3];
  TessellationGeometry geometry;
};

}  // namespace kyt::kernel
