#pragma once
// Read-back of a shrink-wrap object's grid for tests, so that voxel states can be checked
// voxel by voxel without going through points.
#include <cstdint>

#include "host/vsw/voxel_shrink_wrap.h"

namespace hdw::geometry {

struct VoxelGridView {
  double origin[3];  // the low corner of voxel (0, 0, 0)
  double spacing;    // the voxel size, in the triangles' units
  std::int64_t dims[3];
};

// False when `object` is not of this library or has no successful run with triangles.
bool voxelGridOf(const IVoxelShrinkWrap& object, VoxelGridView& grid);
// The state of voxel (i, j, k) as getVoxelState gives it; 0 outside the grid, -1 when
// there is no grid.
int voxelStateAt(const IVoxelShrinkWrap& object, std::int64_t i, std::int64_t j, std::int64_t k);

// The number of voxels in each state 0 to 3; false (counts untouched) as voxelGridOf.
bool voxelStateCounts(const IVoxelShrinkWrap& object, std::uint64_t counts[4]);

}  // namespace hdw::geometry
