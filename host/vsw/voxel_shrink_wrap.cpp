// The shrink-wrap object: the triangles it holds, the run that builds the voxel sets and
// the state queries.
//
// A run over spacing v, with h, p, m, g the configuration's lengths:
//   c = max(h, g / 2), the closing radius; d = max(m, min(p, c)), the re-admission depth;
//   the grid: the triangles' bounding box plus ceil((c + d) / v) + 2 voxels on each side;
//   S, the surface voxels;
//   D, the voxels whose centre lies within c of the centre of a voxel of S;
//   E0, the flood from the border through face neighbours outside D: the wrap closed over
//     openings narrower than about 2c and slots narrower than about 2c;
//   E, E0 and the voxels outside S within d + v of a voxel of E0, measured through voxels
//     outside S: the closed wrap let back in down to the walls where it can reach them;
//   F, the flood from the border through face neighbours outside S.
// Then S is 2, E is 0, the rest of F is 3 (behind a sealed opening) and the rest 1.
#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <utility>

#include "host/vsw/voxel_grid.h"
#include "host/vsw/voxel_grid_access.h"
#include "host/vsw/voxel_shrink_wrap.h"

namespace hdw::geometry {
namespace {

using vsw::VoxelGrid;
using vsw::VoxelId;
using vsw::VoxelSet;

constexpr double kMaxVoxels = 2147483648.0;  // 2^31

class VoxelShrinkWrap final : public IVoxelShrinkWrap {
 public:
  std::shared_ptr<VoxelShrinkWrapBaseConfig> createVoxelShrinkWrapConfig(float voxelSize, float holeSize,
                                                                         float penetrationDepth,
                                                                         float minPenetrationDepth, float gapSize,
                                                                         bool flag1, bool flag2) override {
    for (const float x : {voxelSize, holeSize, penetrationDepth, minPenetrationDepth, gapSize}) {
      if (!std::isfinite(x) || x < 0) return nullptr;
    }
    if (!(voxelSize > 0)) return nullptr;
    return std::make_shared<VoxelShrinkWrapBaseConfig>(voxelSize, holeSize, penetrationDepth, minPenetrationDepth,
                                                       gapSize, flag1, flag2);
  }

  void addSTLTriangles(const std::vector<Triangle>& triangles, bool append) override {
    // Room first, so that memory running out leaves the triangles held as they were.
    std::vector<double> fresh;
    std::vector<double>& into = append ? coordinates_ : fresh;
    into.reserve(into.size() + 9 * triangles.size());
    for (const Triangle& t : triangles) {
      for (const Point3f& p : t.vertices) {
        into.push_back(static_cast<double>(p.x));
        into.push_back(static_cast<double>(p.y));
        into.push_back(static_cast<double>(p.z));
      }
    }
    if (!append) coordinates_ = std::move(fresh);
  }

  int run(std::shared_ptr<VoxelShrinkWrapBaseConfig> config) override {
    Clear();
    if (config == nullptr) return VSW_INVALID_INPUT;
    if (coordinates_.empty()) {
      ran_ = true;
      return VSW_OK;
    }
    const double v = config->voxelSize(), h = config->holeSize(), p = config->penetrationDepth(),
                 m = config->minPenetrationDepth(), g = config->gapSize();
    const double closing = std::max(h, 0.5 * g);
    const double depth = std::max(m, std::min(p, closing));

    double lo[3], hi[3];
    for (int a = 0; a < 3; ++a) lo[a] = hi[a] = coordinates_[a];
    for (std::size_t i = 0; i < coordinates_.size(); ++i) {
      const double x = coordinates_[i];
      if (!std::isfinite(x)) return VSW_INVALID_INPUT;
      lo[i % 3] = std::min(lo[i % 3], x);
      hi[i % 3] = std::max(hi[i % 3], x);
    }
    // Sized in doubles before anything is allocated: a grid past 2^31 voxels fails the
    // run rather than being coarsened behind the caller's back.
    const double margin = std::ceil((closing + depth) / v) + 2;
    double count = 1;
    double dims[3];
    for (int a = 0; a < 3; ++a) {
      dims[a] = std::floor((hi[a] - lo[a]) / v) + 1 + 2 * margin;
      count *= dims[a];
    }
    if (!(count <= kMaxVoxels)) return VSW_GRID_TOO_LARGE;

    VoxelGrid grid;
    grid.spacing = v;
    for (int a = 0; a < 3; ++a) {
      grid.origin[a] = lo[a] - margin * v;
      grid.dims[a] = static_cast<std::int64_t>(dims[a]);
    }
    try {
      Build(grid, closing / v, depth / v + 1);
    } catch (const std::bad_alloc&) {
      Clear();
      return VSW_OUT_OF_MEMORY;
    }
    return VSW_OK;
  }

  int getVoxelState(const float point[3]) const override {
    if (!ran_) return -1;
    if (!hasGrid_) return 0;
    std::int64_t c[3];
    for (int a = 0; a < 3; ++a) {
      const double x = std::floor((static_cast<double>(point[a]) - grid_.origin[a]) / grid_.spacing);
      if (!(x >= 0 && x < static_cast<double>(grid_.dims[a]))) return 0;
      c[a] = static_cast<std::int64_t>(x);
    }
    return StateOf(grid_.Id(c[0], c[1], c[2]));
  }

  bool dump(const char*) const override { return true; }

  bool Grid(VoxelGridView& view) const {
    if (!ran_ || !hasGrid_) return false;
    view.spacing = grid_.spacing;
    for (int a = 0; a < 3; ++a) {
      view.origin[a] = grid_.origin[a];
      view.dims[a] = grid_.dims[a];
    }
    return true;
  }

  bool Counts(std::uint64_t counts[4]) const {
    if (!ran_ || !hasGrid_) return false;
    // S, E and F as sets: E and S are apart, F holds E.
    counts[2] = surface_.Size();
    counts[0] = exterior_.Size();
    counts[3] = reachable_.Size() - counts[0];
    counts[1] = grid_.Count() - counts[0] - counts[2] - counts[3];
    return true;
  }

  int StateAt(std::int64_t i, std::int64_t j, std::int64_t k) const {
    if (!ran_ || !hasGrid_) return -1;
    return grid_.Contains(i, j, k) ? StateOf(grid_.Id(i, j, k)) : 0;
  }

 private:
  // `closing` and `readmission` in voxel sizes.
  void Build(const VoxelGrid& grid, double closing, double readmission) {
    std::vector<VoxelId> surfaceIds;
    VoxelSet surface = vsw::SurfaceVoxels(grid, coordinates_, surfaceIds);
    VoxelSet closedExterior;  // E0
    std::vector<VoxelId> front;
    bool closesNothing;
    {
      const vsw::VoxelBand near = vsw::GrowBand(grid, surfaceIds, nullptr, 26, closing);  // D
      closesNothing = near.ids.size() == surfaceIds.size();  // D is S
      closedExterior = vsw::FloodFromBorder(grid, near.set);
      // The voxels of E0 the re-admission starts from: those beside a voxel of the band
      // that is neither surface nor E0.
      for (const VoxelId id : near.ids) {
        if (surface.Test(id)) continue;
        const auto c = grid.Cell(id);
        for (int s = 0; s < 6; ++s) {
          const auto& d = vsw::kNeighbourSteps[s];
          const std::int64_t i = c[0] + d[0], j = c[1] + d[1], k = c[2] + d[2];
          if (grid.Contains(i, j, k) && closedExterior.Test(grid.Id(i, j, k))) front.push_back(grid.Id(i, j, k));
        }
      }
    }
    VoxelSet exterior = closedExterior;
    exterior.Add(surface);  // what the re-admission may not enter: E0 is in already
    const vsw::VoxelBand readmitted = vsw::GrowBand(grid, front, &exterior, 6, readmission);
    // F; when D is S, the flood through voxels outside S is E0 as it stands.
    VoxelSet reachable = closesNothing ? closedExterior : vsw::FloodFromBorder(grid, surface);
    exterior = std::move(closedExterior);
    exterior.Add(readmitted.set);  // E

    grid_ = grid;
    surface_ = std::move(surface);
    exterior_ = std::move(exterior);
    reachable_ = std::move(reachable);
    hasGrid_ = true;
    ran_ = true;
  }

  int StateOf(VoxelId id) const {
    if (surface_.Test(id)) return 2;
    if (exterior_.Test(id)) return 0;
    return reachable_.Test(id) ? 3 : 1;
  }

  void Clear() {
    ran_ = hasGrid_ = false;
    surface_ = exterior_ = reachable_ = VoxelSet();
  }

  std::vector<double> coordinates_;  // nine per triangle
  bool ran_ = false;                 // a run succeeded since the last failure
  bool hasGrid_ = false;             // ... with triangles
  VoxelGrid grid_;
  VoxelSet surface_, exterior_, reachable_;  // S, E, F
};

}  // namespace

std::shared_ptr<IVoxelShrinkWrap> createVoxelShrinkWrapObject(int type) {
  if (type != 2) return nullptr;
  return std::make_shared<VoxelShrinkWrap>();
}

bool voxelGridOf(const IVoxelShrinkWrap& object, VoxelGridView& grid) {
  const auto* wrap = dynamic_cast<const VoxelShrinkWrap*>(&object);
  return wrap != nullptr && wrap->Grid(grid);
}

bool voxelStateCounts(const IVoxelShrinkWrap& object, std::uint64_t counts[4]) {
  const auto* wrap = dynamic_cast<const VoxelShrinkWrap*>(&object);
  return wrap != nullptr && wrap->Counts(counts);
}

int voxelStateAt(const IVoxelShrinkWrap& object, std::int64_t i, std::int64_t j, std::int64_t k) {
  const auto* wrap = dynamic_cast<const VoxelShrinkWrap*>(&object);
  return wrap != nullptr ? wrap->StateAt(i, j, k) : -1;
}

}  // namespace hdw::geometry
