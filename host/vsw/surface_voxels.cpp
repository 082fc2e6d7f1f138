// The voxels the triangles cross.
#include <algorithm>
#include <cmath>

#include "host/vsw/voxel_grid.h"

namespace hdw::geometry::vsw {
namespace {

using Vec = std::array<double, 3>;

Vec Sub(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec Cross(const Vec& a, const Vec& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double Dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Whether the projections of the triangle (vertices relative to the box centre) and of
// the box of half side `half` on `axis` are apart. A null axis (a triangle without
// area, an edge of length 0) separates nothing, so that a degenerate triangle is tested
// as the segment or point it is.
bool Separates(const Vec& axis, const Vec (&p)[3], double half) {
  const double a = Dot(axis, p[0]), b = Dot(axis, p[1]), c = Dot(axis, p[2]);
  const double r = half * (std::fabs(axis[0]) + std::fabs(axis[1]) + std::fabs(axis[2]));
  return std::min({a, b, c}) > r || std::max({a, b, c}) < -r;
}

// The closed box of centre `centre` and half side `half` against the triangle.
bool Overlaps(const Vec& centre, double half, const Vec (&t)[3]) {
  const Vec p[3] = {Sub(t[0], centre), Sub(t[1], centre), Sub(t[2], centre)};
  for (int a = 0; a < 3; ++a) {
    if (std::min({p[0][a], p[1][a], p[2][a]}) > half || std::max({p[0][a], p[1][a], p[2][a]}) < -half) return false;
  }
  const Vec e[3] = {Sub(p[1], p[0]), Sub(p[2], p[1]), Sub(p[0], p[2])};
  if (Separates(Cross(e[0], e[1]), p, half)) return false;
  for (const Vec& edge : e) {
    for (int a = 0; a < 3; ++a) {
      Vec unit = {0, 0, 0};
      unit[a] = 1;
      if (Separates(Cross(edge, unit), p, half)) return false;
    }
  }
  return true;
}

}  // namespace

VoxelSet SurfaceVoxels(const VoxelGrid& grid, const std::vector<double>& coordinates, std::vector<VoxelId>& ids) {
  VoxelSet surface(grid.Count());
  const double v = grid.spacing;
  const std::size_t count = coordinates.size() / 9;
  for (std::size_t n = 0; n < count; ++n) {
    const double* x = coordinates.data() + 9 * n;
    const Vec t[3] = {{x[0], x[1], x[2]}, {x[3], x[4], x[5]}, {x[6], x[7], x[8]}};
    // The voxels whose closed box meets the triangle's bounding box: voxel i spans
    // [o + i v, o + (i + 1) v].
    std::int64_t lo[3], hi[3];
    for (int a = 0; a < 3; ++a) {
      const double mn = std::min({t[0][a], t[1][a], t[2][a]}), mx = std::max({t[0][a], t[1][a], t[2][a]});
      lo[a] = std::max<std::int64_t>(0, static_cast<std::int64_t>(std::ceil((mn - grid.origin[a]) / v)) - 1);
      hi[a] = std::min<std::int64_t>(grid.dims[a] - 1, static_cast<std::int64_t>(std::floor((mx - grid.origin[a]) / v)));
    }
    for (std::int64_t k = lo[2]; k <= hi[2]; ++k) {
      for (std::int64_t j = lo[1]; j <= hi[1]; ++j) {
        for (std::int64_t i = lo[0]; i <= hi[0]; ++i) {
          const VoxelId id = grid.Id(i, j, k);
          if (surface.Test(id)) continue;
          const Vec centre = {grid.origin[0] + (i + 0.5) * v, grid.origin[1] + (j + 0.5) * v,
                              grid.origin[2] + (k + 0.5) * v};
          if (!Overlaps(centre, 0.5 * v, t)) continue;
          surface.Set(id);
          ids.push_back(id);
        }
      }
    }
  }
  return surface;
}

}  // namespace hdw::geometry::vsw
