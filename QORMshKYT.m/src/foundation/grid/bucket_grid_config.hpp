#pragma once
// The tuning of each bucket grid the kernel keeps. One table, so that the builders of the
// vertex grid, the surface grid and the three background-tessellation grids agree.

namespace kyt::kernel {

// Item kinds of a grid: what its items are. Points never run the split's spread test.
inline constexpr int kGridItemPoints = 0;
inline constexpr int kGridItemSegments = 1;
inline constexpr int kGridItemTriangles = 2;
inline constexpr int kGridItemUnset = 3;  // what BucketGrid::Create leaves; the surface grid keeps it

struct BucketGridConfig {
  int rootTarget;    // cells aimed at for the root node
  int childTarget;   // cells aimed at for a child node
  int splitCount;    // a bucket holding more items than this is split
  int maxDepth;      // nodes at this depth are never split (root = 0)
  int itemKind;
  int cubeMeasure;   // spread test counts (widest cell range + 1)^3 cells per item
};

// Vertex grid over the kernel box: every vertex with an incident tetrahedron and a kind
// other than auxiliary, as a point. Item capacity 3 x vertex count + 1.
inline constexpr BucketGridConfig kVertexGridConfig{125000, 64, 21, 7, kGridItemPoints, 0};

// Surface grid over the kernel box widened by kSurfaceGridMargin of each axis' extent on
// both sides: free explicit edges and live triangles with their boxes. Its root aims at
// one cell per triangle within [kSurfaceGridMinCells, kSurfaceGridMaxCells]. Item
// capacity edge count + triangle count + 1.
inline constexpr int kSurfaceGridMinCells = 125000;
inline constexpr int kSurfaceGridMaxCells = 64000000;
inline constexpr double kSurfaceGridMargin = 0.001;
inline constexpr BucketGridConfig SurfaceGridConfig(int triangleCount) {
  const int cells = triangleCount < kSurfaceGridMinCells   ? kSurfaceGridMinCells
                    : triangleCount > kSurfaceGridMaxCells ? kSurfaceGridMaxCells
                                                           : triangleCount;
  return BucketGridConfig{cells, 8, 101, 4, kGridItemUnset, 1};
}

// The three grids of the background tessellation over the kernel box, indexed by item
// kind (points, segments, triangles). Item capacity: the tessellation's count + 1.
inline constexpr BucketGridConfig kTessellationGridConfigs[3] = {
    {125000, 64, 21, 7, kGridItemPoints, 1},
    {125000, 64, 21, 7, kGridItemSegments, 1},
    {125000, 64, 21, 7, kGridItemTriangles, 1},
};

}  // namespace kyt::kernel
