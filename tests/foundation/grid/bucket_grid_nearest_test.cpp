// The nearest-item search of a point grid against a brute-force scan, on a grid whose
// clusters split it into child nodes, with random initial bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "foundation/grid/bucket_grid.hpp"
#include "foundation/grid/bucket_grid_config.hpp"
#include "grid_fixture.hpp"

namespace kyt::kernel {
namespace {

using testing::AddVertex;
using testing::NewKernel;
using testing::Point;
using testing::VertexPoint;

// The search result is compared with this value by EXPECT_EQ, so both must round alike; regrouping
// the sum here could break the test in the last bit.
double Distance2(const Point& a, const Point& b) {
  return (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]);
}

// The mesh box is set first because Create reads it. The caller checks for null and frees the
// grid, which is not linked into the mesh.
BucketGrid* UnitGrid(Kernel& k) {
  for (int a = 0; a < 3; ++a) {
    k.mesh.boxMin[a] = 0;
    k.mesh.boxMax[a] = 1;
  }
  BucketGrid* g = BucketGrid::Create(k.mesh.boxMin, k.mesh.boxMax, 8000, 3001, 64, 71, 7, &k);
  if (g != nullptr) g->itemKind = kGridItemPoints;
  return g;
}

TEST(BucketGridNearest, FindsTheBruteForceMinimumWithinTheBound) {
  std::mt19937 rng(20261229);
  std::uniform_real_distribution<double> unit(-0.1, 1.1);  // queries also outside the box
  std::uniform_real_distribution<double> inside(0.0, 1.0);
  std::uniform_real_distribution<double> cluster(0.5, 0.501);
  auto k = NewKernel();
  BucketGrid* g = UnitGrid(*k);
  ASSERT_NE(g, nullptr);
  for (int i = 0; i < 3000; ++i) {
    // Odd turns put 1500 of the 3000 points into a cube of side 0.001, which is what splits the
    // root.
    const Point p = i % 2 == 0 ? Point{inside(rng), inside(rng), inside(rng)}
                               : Point{cluster(rng), cluster(rng), cluster(rng)};
    const int v = AddVertex(*k, p);
    ASSERT_EQ(BucketGrid::Insert(g, 0, v, p.data(), p.data(), 0), 0);
  }
  ASSERT_GT(g->nodeCount, 1) << "the cluster must split the root";
  const int n = k->mesh.vertexCount;
  for (int q = 0; q < 10000; ++q) {
    const Point p = q % 3 == 0 ? Point{cluster(rng), cluster(rng), cluster(rng)} : Point{unit(rng), unit(rng), unit(rng)};
    // The bound is a squared distance between 1e-6 and 1, so it reaches from 0.001 to 1 in length
    // and both outcomes below can occur.
    const double bound = std::pow(10.0, -6.0 + 6.0 * inside(rng));
    // Starting at the bound makes best < bound mean that some vertex is strictly nearer.
    double best = bound;
    for (int v = 1; v <= n; ++v) best = std::min(best, Distance2(VertexPoint(*k, v), p));
    int item = -1;
    double d2 = -1;
    ASSERT_EQ(BucketGrid::FindNearest(k.get(), g, p.data(), bound, &item, &d2), 0);
    if (best < bound) {
      ASSERT_GT(item, 0) << q;
      EXPECT_EQ(d2, best) << q;
      // The item is judged by its distance, not its id, so either of two equally near vertices
      // would pass.
      EXPECT_EQ(Distance2(VertexPoint(*k, item), p), best) << q;
    } else {
      // With nothing nearer the call still succeeds, reporting item 0 and handing the bound back.
      EXPECT_EQ(item, 0) << q;
      EXPECT_EQ(d2, bound) << q;
    }
  }
  BucketGrid::Free(g);
}

TEST(BucketGridNearest, AnEmptyGridHasNoItemAndAnItemFindsItself) {
  auto k = NewKernel();
  BucketGrid* g = UnitGrid(*k);
  ASSERT_NE(g, nullptr);
  const Point p{0.25, 0.75, 0.5};
  int item = -1;
  double d2 = -1;
  ASSERT_EQ(BucketGrid::FindNearest(k.get(), g, p.data(), 10.0, &item, &d2), 0);
  EXPECT_EQ(item, 0);
  EXPECT_EQ(d2, 10.0);
  const int v = AddVertex(*k, p);
  // This vertex is in the mesh but never inserted, so the search must not depend on it.
  AddVertex(*k, {0.9, 0.1, 0.1});
  ASSERT_EQ(BucketGrid::Insert(g, 0, v, p.data(), p.data(), 0), 0);
  ASSERT_EQ(BucketGrid::FindNearest(k.get(), g, p.data(), 10.0, &item, &d2), 0);
  EXPECT_EQ(item, v);
  EXPECT_EQ(d2, 0.0);
  EXPECT_EQ(BucketGrid::FindNearest(nullptr, g, p.data(), 10.0, &item, &d2), -1);
  BucketGrid::Free(g);
}

}  // namespace
}  // namespace kyt::kernel
