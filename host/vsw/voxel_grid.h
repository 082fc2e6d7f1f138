#pragma once
// The dense voxel grid of one shrink-wrap run and the bit sets of voxels over it, with the
// steps that build the sets: the surface voxels, the floods from the border and the
// bands of bounded distance.
#include <array>
#include <cstdint>
#include <vector>

namespace hdw::geometry::vsw {

using VoxelId = std::uint64_t;

struct VoxelGrid {
  double origin[3] = {0, 0, 0};  // low corner of voxel (0, 0, 0)
  double spacing = 1;
  std::int64_t dims[3] = {0, 0, 0};

  std::uint64_t Count() const {
    return static_cast<std::uint64_t>(dims[0]) * static_cast<std::uint64_t>(dims[1]) *
           static_cast<std::uint64_t>(dims[2]);
  }
  bool Contains(std::int64_t i, std::int64_t j, std::int64_t k) const {
    return i >= 0 && j >= 0 && k >= 0 && i < dims[0] && j < dims[1] && k < dims[2];
  }
  VoxelId Id(std::int64_t i, std::int64_t j, std::int64_t k) const {
    return static_cast<VoxelId>(i + dims[0] * (j + dims[1] * k));
  }
  std::array<std::int64_t, 3> Cell(VoxelId id) const {
    const std::int64_t n = static_cast<std::int64_t>(id);
    return {n % dims[0], (n / dims[0]) % dims[1], n / (dims[0] * dims[1])};
  }
};

// One bit per voxel of a grid.
class VoxelSet {
 public:
  VoxelSet() = default;
  explicit VoxelSet(std::uint64_t count) : words_((count + 63) / 64, 0) {}
  bool Test(VoxelId id) const { return (words_[id >> 6] >> (id & 63)) & 1u; }
  void Set(VoxelId id) { words_[id >> 6] |= std::uint64_t{1} << (id & 63); }
  std::uint64_t Size() const;  // the voxels in the set
  // This set's voxels together with those of `other` (a set of the same grid).
  void Add(const VoxelSet& other);

 private:
  std::vector<std::uint64_t> words_;
};

// The six face neighbours of a voxel, then the twenty others of its 3 x 3 x 3 block.
extern const std::array<std::array<int, 3>, 26> kNeighbourSteps;

// The surface voxels: those whose closed box a triangle overlaps (separating axes: the
// box axes, the triangle's normal and the nine crossings of its edges with the axes),
// tried only over the triangle's own bounding range. A triangle without area is tested as
// its segment or its point. `coordinates` holds nine doubles per triangle.
// `ids` receives each surface voxel once, in the order found.
VoxelSet SurfaceVoxels(const VoxelGrid& grid, const std::vector<double>& coordinates, std::vector<VoxelId>& ids);

// The voxels reached from the grid's border through face neighbours that are not
// `blocked`. The flood starts from every voxel of the two outer layers that is not
// blocked: the run's margin keeps those layers clear of the blocked sets.
VoxelSet FloodFromBorder(const VoxelGrid& grid, const VoxelSet& blocked);

// A band of voxels around seeds: the set and its voxels in the order reached.
struct VoxelBand {
  VoxelSet set;
  std::vector<VoxelId> ids;
};

// The seeds, and the voxels that are not `blocked` (null: none is) and lie within
// `radius` (in voxel sizes, between voxel centres) of a seed, reached from it through
// such voxels by steps to the first `steps` neighbours of kNeighbourSteps (6 or 26).
// Each voxel keeps the seed its shortest path came from, and the Euclidean distance to
// that seed decides (a vector propagation): only the band is stored, never a distance per
// voxel of the grid.
VoxelBand GrowBand(const VoxelGrid& grid, const std::vector<VoxelId>& seeds, const VoxelSet* blocked, int steps,
                   double radius);

}  // namespace hdw::geometry::vsw
