// The voxel classification on a real model: fandisk taken through the cad, vertex and
// surface steps, then classified by a mode-0 wrap with every size unset (h = g = r, v =
// 0.001 of the kernel box's diagonal). Tetrahedra clear of the surface by more than 2v at
// every sample must be classed by which side of the surface they lie on.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "api/mesher_run.hpp"
#include "foundation/connectivity/entity_creation.hpp"
#include "foundation/geometry/mesh_geometry_ops.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "support/mesh_validator.hpp"
#include "support/recovery_checker.hpp"
#include "surface/wrapping/model/wrap_context.hpp"
#include "surface/wrapping/voxel_classification.hpp"

namespace kyt::test {
namespace {

using kernel::Kernel;
namespace WrapTetraClass = kernel::WrapTetraClass;

// The triangles within `reach` of a point: a uniform grid of buckets over the kernel box,
// each triangle entered in every bucket its box grown by `reach` meets, so that one bucket
// holds every triangle near any point inside it.
class TriangleBuckets {
 public:
  TriangleBuckets(const Kernel& k, const std::vector<std::array<int, 3>>& triangles, double reach)
      : k_(k), triangles_(triangles), reach_(reach) {
    for (int a = 0; a < 3; ++a) lo_[a] = k.mesh.boxMin[a], size_[a] = (k.mesh.boxMax[a] - lo_[a]) / kCells;
    buckets_.resize(kCells * kCells * kCells);
    for (std::size_t n = 0; n < triangles.size(); ++n) {
      int from[3], to[3];
      for (int a = 0; a < 3; ++a) {
        double mn = HUGE_VAL, mx = -HUGE_VAL;
        for (const int v : triangles[n]) {
          mn = std::min(mn, kernel::VertexPoint(k.mesh, v)[a]);
          mx = std::max(mx, kernel::VertexPoint(k.mesh, v)[a]);
        }
        from[a] = Cell(a, mn - reach), to[a] = Cell(a, mx + reach);
      }
      for (int z = from[2]; z <= to[2]; ++z) {
        for (int y = from[1]; y <= to[1]; ++y) {
          for (int x = from[0]; x <= to[0]; ++x) buckets_[x + kCells * (y + kCells * z)].push_back(static_cast<int>(n));
        }
      }
    }
  }

  // Whether a triangle lies within the reach of p.
  bool Near(const double* p) const {
    const int x = Cell(0, p[0]), y = Cell(1, p[1]), z = Cell(2, p[2]);
    for (const int n : buckets_[x + kCells * (y + kCells * z)]) {
      const auto& t = triangles_[n];
      const double d2 = kernel::KernelMesh::PointTriangleSquaredDistance(
          p, kernel::VertexPoint(k_.mesh, t[0]), kernel::VertexPoint(k_.mesh, t[1]), kernel::VertexPoint(k_.mesh, t[2]));
      if (d2 <= reach_ * reach_) return true;
    }
    return false;
  }

 private:
  static constexpr int kCells = 64;
  int Cell(int a, double x) const {
    return std::clamp(static_cast<int>(std::floor((x - lo_[a]) / size_[a])), 0, kCells - 1);
  }
  const Kernel& k_;
  const std::vector<std::array<int, 3>>& triangles_;
  double reach_;
  double lo_[3], size_[3];
  std::vector<std::vector<int>> buckets_;
};

TEST(WrapVoxelClassification, FandiskTetrahedraClearOfTheSurfaceTakeTheirSide) {
  MesherRun run(1);
  run.Import("fandisk.off");
  ASSERT_EQ(run.Helper().CreateMesh([&] {
    run.Helper().DispatchCADAlgorithms();
    run.Helper().DispatchVertexAlgorithms();
    run.Helper().DispatchSurfaceAlgorithms();
  }),
            QOR_S_OK);
  Kernel& k = run.MasterKernel();
  k.params.version.Set(5);
  kernel::NewWrap::WrapContext context(k, kernel::NewWrapMode::External, 0, false, {});
  context.voxelSize = context.holeSize = context.gapSize = 0;
  context.penetrationDepth = context.minimumPenetrationDepth = 0;
  ASSERT_EQ(kernel::NewWrap::InitTetraClasses(context), 0);
  ASSERT_EQ(kernel::NewWrap::ClassifyWithVoxelShrinkWrap(context), 0);
  EXPECT_MESH_VALID(k);

  // The surface the library was given: the live triangles that are not artificial.
  std::vector<std::array<int, 3>> surface;
  for (int f = 1; f <= k.mesh.triangleCount; ++f) {
    if (kernel::IsTriangleDeleted(k.mesh, f) || kernel::KernelMesh::IsTriangleValid(k, f)) continue;
    const int* fv = kernel::TriangleVertices(k.mesh, f);
    surface.push_back({fv[0], fv[1], fv[2]});
  }
  ASSERT_GT(surface.size(), 10000u);
  const double* lo = k.mesh.boxMin;
  const double* hi = k.mesh.boxMax;
  const double v = 0.001 * std::hypot(hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]);
  const TriangleBuckets near(k, surface, 2 * v);

  // Every classified tetrahedron is of a plain class. Of those clear of the surface, each
  // classed NonDomain, and one in every `stride` of those classed Domain, is checked
  // against the winding number at its centroid (which walks the whole surface).
  std::vector<int> clear;
  for (int t = 1; t <= k.mesh.tetraCount; ++t) {
    if (!kernel::IsLiveTetra(k.mesh, t)) continue;
    const int c = context.TetraClass(t);
    ASSERT_TRUE(c == WrapTetraClass::Domain || c == WrapTetraClass::NonDomain) << t << ": " << c;
    const int* tv = kernel::TetraVertices(k.mesh, t);
    const double* x[4] = {kernel::VertexPoint(k.mesh, tv[0]), kernel::VertexPoint(k.mesh, tv[1]),
                          kernel::VertexPoint(k.mesh, tv[2]), kernel::VertexPoint(k.mesh, tv[3])};
    bool isClear = true;
    for (int i = 0; i < 4 && isClear; ++i) {
      for (int j = i; j < 4 && isClear; ++j) {
        for (int l = j; l < 4 && isClear; ++l) {
          for (int m = l; m < 4 && isClear; ++m) {
            // Every sample is a mean of vertices: (i, j, l, m) with repeats covers the
            // vertices, the edge midpoints, the face centroids and the centroid.
            const int ids[4] = {i, j, l, m};
            int distinct = 0;
            double p[3] = {0, 0, 0};
            for (int q = 0; q < 4; ++q) {
              if (std::find(ids, ids + q, ids[q]) != ids + q) continue;
              ++distinct;
              for (int a = 0; a < 3; ++a) p[a] += x[ids[q]][a];
            }
            for (double& c2 : p) c2 /= distinct;
            isClear = !near.Near(p);
          }
        }
      }
    }
    if (isClear) clear.push_back(t);
  }
  ASSERT_GT(clear.size(), 1000u);
  const std::size_t stride = std::max<std::size_t>(1, clear.size() / 400);
  int inside = 0, outside = 0;
  for (std::size_t n = 0; n < clear.size(); ++n) {
    const int t = clear[n];
    if (context.TetraClass(t) == WrapTetraClass::Domain && n % stride != 0) continue;
    double centroid[3] = {0, 0, 0};
    for (int i = 0; i < 4; ++i) {
      for (int a = 0; a < 3; ++a) centroid[a] += kernel::VertexPoint(k.mesh, kernel::TetraVertices(k.mesh, t)[i])[a] / 4;
    }
    const bool in = std::fabs(WindingNumber(k, surface, centroid)) > 0.5;
    (in ? inside : outside) += 1;
    EXPECT_EQ(context.TetraClass(t), in ? WrapTetraClass::NonDomain : WrapTetraClass::Domain)
        << "tetrahedron " << t << (in ? " inside" : " outside");
  }
  EXPECT_GT(inside, 20);
  EXPECT_GT(outside, 200);
}

}  // namespace
}  // namespace kyt::test
