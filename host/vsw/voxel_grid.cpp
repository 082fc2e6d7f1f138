#include "host/vsw/voxel_grid.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <queue>
#include <unordered_map>
#include <utility>

namespace hdw::geometry::vsw {

const std::array<std::array<int, 3>, 26> kNeighbourSteps = {{
    {1, 0, 0},   {-1, 0, 0},  {0, 1, 0},   {0, -1, 0},  {0, 0, 1},   {0, 0, -1},  {1, 1, 0},
    {1, -1, 0},  {-1, 1, 0},  {-1, -1, 0}, {1, 0, 1},   {1, 0, -1},  {-1, 0, 1},  {-1, 0, -1},
    {0, 1, 1},   {0, 1, -1},  {0, -1, 1},  {0, -1, -1}, {1, 1, 1},   {1, 1, -1},  {1, -1, 1},
    {1, -1, -1}, {-1, 1, 1},  {-1, 1, -1}, {-1, -1, 1}, {-1, -1, -1},
}};

std::uint64_t VoxelSet::Size() const {
  std::uint64_t n = 0;
  for (const std::uint64_t w : words_) n += static_cast<std::uint64_t>(std::popcount(w));
  return n;
}

void VoxelSet::Add(const VoxelSet& other) {
  for (std::size_t i = 0; i < words_.size() && i < other.words_.size(); ++i) words_[i] |= other.words_[i];
}

VoxelSet FloodFromBorder(const VoxelGrid& grid, const VoxelSet& blocked) {
  VoxelSet reached(grid.Count());
  // Breadth first, one layer at a time: the queue holds a front, never the whole grid.
  // The two outer layers of voxels are entered first and only voxels of the inner ones
  // are expanded, so that every face neighbour of an expanded voxel is in the grid and
  // reached by id arithmetic alone.
  std::vector<VoxelId> layer, next;
  const auto [nx, ny, nz] = grid.dims;
  const std::int64_t strides[6] = {1, -1, nx, -nx, nx * ny, -nx * ny};
  auto enter = [&](VoxelId id, std::vector<VoxelId>& into, bool expand) {
    if (blocked.Test(id) || reached.Test(id)) return;
    reached.Set(id);
    if (expand) into.push_back(id);
  };
  auto depth = [](std::int64_t i, std::int64_t n) { return std::min(i, n - 1 - i); };
  for (std::int64_t k = 0; k < nz; ++k) {
    for (std::int64_t j = 0; j < ny; ++j) {
      const std::int64_t dk = depth(k, nz), dj = depth(j, ny);
      for (std::int64_t i = 0; i < nx; ++i) {
        const std::int64_t d = std::min({dk, dj, depth(i, nx)});
        if (d > 1) {
          i = nx - 3;  // past the inner voxels of the row, to its last two
          continue;
        }
        enter(grid.Id(i, j, k), layer, d == 1);
      }
    }
  }
  while (!layer.empty()) {
    next.clear();
    for (const VoxelId id : layer) {
      for (const std::int64_t s : strides) {
        const VoxelId n = static_cast<VoxelId>(static_cast<std::int64_t>(id) + s);
        if (blocked.Test(n) || reached.Test(n)) continue;
        reached.Set(n);
        next.push_back(n);  // never of the outer layer: those are all entered already
      }
    }
    std::swap(layer, next);
  }
  return reached;
}

VoxelBand GrowBand(const VoxelGrid& grid, const std::vector<VoxelId>& seeds, const VoxelSet* blocked, int steps,
                   double radius) {
  struct Origin {
    std::int32_t cell[3];
    std::int64_t d2;  // squared distance to the origin, in voxel sizes
  };
  // Distances between centres are integers in voxel sizes: compared exactly, with a
  // relative margin on the radius so that a radius that is a whole number of voxels
  // (up to its rounding) includes its sphere.
  const double limit = radius * radius * (1 + 1e-9);
  VoxelBand band{VoxelSet(grid.Count()), {}};
  if (limit < 1) {
    // No neighbour is near enough: the seeds alone.
    for (const VoxelId s : seeds) {
      if (band.set.Test(s)) continue;
      band.set.Set(s);
      band.ids.push_back(s);
    }
    return band;
  }
  std::unordered_map<VoxelId, Origin> best;
  best.reserve(seeds.size() * 2);
  using Item = std::pair<std::int64_t, VoxelId>;  // ties go to the smaller id
  std::priority_queue<Item, std::vector<Item>, std::greater<Item>> queue;
  for (const VoxelId s : seeds) {
    const auto c = grid.Cell(s);
    const Origin o{{static_cast<std::int32_t>(c[0]), static_cast<std::int32_t>(c[1]), static_cast<std::int32_t>(c[2])},
                   0};
    if (best.emplace(s, o).second) {
      band.set.Set(s);
      band.ids.push_back(s);
      queue.push({0, s});
    }
  }
  while (!queue.empty()) {
    const auto [d2, id] = queue.top();
    queue.pop();
    const Origin from = best.find(id)->second;
    if (from.d2 != d2) continue;  // improved since it was queued
    const auto c = grid.Cell(id);
    for (int s = 0; s < steps; ++s) {
      const auto& d = kNeighbourSteps[s];
      const std::int64_t i = c[0] + d[0], j = c[1] + d[1], k = c[2] + d[2];
      if (!grid.Contains(i, j, k)) continue;
      const VoxelId n = grid.Id(i, j, k);
      if (blocked != nullptr && blocked->Test(n)) continue;
      const std::int64_t dx = i - from.cell[0], dy = j - from.cell[1], dz = k - from.cell[2];
      const std::int64_t nd2 = dx * dx + dy * dy + dz * dz;
      if (static_cast<double>(nd2) > limit) continue;
      const Origin o{{from.cell[0], from.cell[1], from.cell[2]}, nd2};
      const auto [it, inserted] = best.try_emplace(n, o);
      if (inserted) {
        band.set.Set(n);
        band.ids.push_back(n);
      } else if (nd2 < it->second.d2) {
        it->second = o;
      } else {
        continue;
      }
      queue.push({nd2, n});
    }
  }
  return band;
}

}  // namespace hdw::geometry::vsw
