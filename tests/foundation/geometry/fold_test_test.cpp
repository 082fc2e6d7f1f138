// Shared sides of two triangles and the fold / ridge test.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "foundation/mesh/mesh_access.hpp"
#include "foundation/geometry/mesh_geometry_ops.hpp"
#include "foundation/mesh/mesh_store.hpp"
#include "geometry_fixture.hpp"

namespace kyt::kernel {
namespace {

TEST(CompareTriangleVertices, CountsSharedSidesAndKeepsTheLastInFirstTripleOrder) {
  struct Case {
    const char* name;
    int t1[3], t2[3];
    int count, pair0, pair1;
  };
  const Case cases[] = {
      {"same triple", {4, 5, 6}, {6, 4, 5}, 3, 4, 6},
      {"one side (t1[1], t1[2])", {1, 2, 3}, {3, 9, 2}, 1, 2, 3},
      {"one side (t1[0], t1[2])", {1, 2, 3}, {3, 1, 8}, 1, 1, 3},
      {"one side (t1[0], t1[1])", {1, 2, 3}, {7, 2, 1}, 1, 1, 2},
      {"one vertex", {1, 2, 3}, {3, 8, 9}, 0, 0, 0},
      {"disjoint", {1, 2, 3}, {4, 5, 6}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int pair[2] = {-1, -1};
    EXPECT_EQ(KernelMesh::CompareTriangleVertices(c.t1, c.t2, pair), c.count);
    EXPECT_EQ(pair[0], c.pair0);
    EXPECT_EQ(pair[1], c.pair1);
  }
}

// Side (1, 2) along the x axis; vertex 3 in the plane z = 0 at y > 0; the others are
// placed around the x axis at the given angle from the half plane y < 0, z = 0.
class TriangleFold : public ::testing::Test {
 protected:
  std::unique_ptr<Kernel> Build(double openingDegrees) {
    const double a = openingDegrees * std::numbers::pi / 180.0;
    auto k = test::KernelWithPoints({{0, 0, 0},
                                     {1, 0, 0},
                                     {0.4, 1, 0},
                                     {0.6, -std::cos(a), std::sin(a)},  // 4: the second triangle's apex
                                     {0.2, 0, 0}});                     // 5: on the shared side
    k->mesh.options.surfaceRidgeAngle = 30.0;
    return k;
  }
  const int t1[3] = {1, 2, 3};
  const int t2[3] = {2, 1, 4};  // consistently oriented with t1 across side (1, 2)
};

TEST_F(TriangleFold, FlatOppositeSidesFoldedAndRidges) {
  {
    auto k = Build(0.0);  // flat, the apexes on opposite sides of the shared side
    EXPECT_EQ(KernelMesh::TriangleFoldTest(*k, t1, t2), 0);
  }
  {
    auto k = Build(180.0);  // folded: both apexes on the same side in one plane
    EXPECT_EQ(KernelMesh::TriangleFoldTest(*k, t1, t2), 1);
  }
  {
    auto k = Build(150.0);  // folded back to a 30 degree wedge: same side
    EXPECT_EQ(KernelMesh::TriangleFoldTest(*k, t1, t2), 1);
  }
  {
    auto k = Build(45.0);  // a 45 degree ridge
    EXPECT_EQ(KernelMesh::TriangleFoldTest(*k, t1, t2), 1);
    k->mesh.options.surfaceRidgeAngle = 60.0;
    EXPECT_EQ(KernelMesh::TriangleFoldTest(*k, t1, t2), 0);
  }
  {
    auto k = Build(20.0);
    EXPECT_EQ(KernelMesh::TriangleFoldTest(*k, t1, t2), 0);
  }
}

TEST_F(TriangleFold, NormalisationDoesNotChangeTheAnswer) {
  for (double opening : {0.0, 20.0, 45.0, 180.0}) {
    SCOPED_TRACE(opening);
    auto plain = Build(opening);
    auto scaled = Build(opening);
    // Normalised coordinates are input x factor + offset, one power of two on all axes.
    MeshStore& m = scaled->mesh;
    for (int i = 0; i < 3; ++i) m.normFactor[i] = 8.0, m.normOffset[i] = 0.25 * (i + 1);
    for (int v = 1; v <= m.vertexCount; ++v)
      for (int i = 0; i < 3; ++i) VertexPoint(m, v)[i] = VertexPoint(m, v)[i] * 8.0 + m.normOffset[i];
    EXPECT_EQ(KernelMesh::TriangleFoldTest(*scaled, t1, t2), KernelMesh::TriangleFoldTest(*plain, t1, t2));
  }
}

TEST_F(TriangleFold, OnlyPairsSharingExactlyOneSideAreTestedAndDegenerateOnesStayFlagged) {
  auto k = Build(180.0);
  const int same[3] = {3, 1, 2};
  const int corner[3] = {1, 4, 5};  // shares vertex 1 only
  EXPECT_EQ(KernelMesh::TriangleFoldTest(*k, t1, same), 0);
  EXPECT_EQ(KernelMesh::TriangleFoldTest(*k, t1, corner), 0);
  EXPECT_EQ(KernelMesh::TriangleFoldTest(*k, nullptr, t2), 0);
  EXPECT_EQ(KernelMesh::TriangleFoldTest(*k, t1, nullptr), 0);
  // (2, 1, 5) is flat: no in-plane direction, answered as a fold.
  const int flat[3] = {2, 1, 5};
  EXPECT_EQ(KernelMesh::TriangleFoldTest(*k, t1, flat), 1);
}

}  // namespace
}  // namespace kyt::kernel
