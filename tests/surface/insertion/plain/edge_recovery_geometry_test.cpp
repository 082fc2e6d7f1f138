// The edge recovery geometry: crossing points of a segment with the line of an edge and
// with a triangle (found by bisection, within the caller's tolerance), and the distances
// from a point to a triangle and to its plane.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "foundation/quality/measure_set_ops.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "support/mesh_fixtures.hpp"
#include "surface/insertion/plain/edge_recovery_geometry.hpp"

namespace kyt::surface {
namespace {

using kernel::Kernel;

class EdgeRecoveryGeometryTest : public ::testing::Test {
 protected:
  EdgeRecoveryGeometryTest() { kernel::KernelMesh::UseDefaultMeasures(*k); }
  int V(double x, double y, double z) { return test::AddVertex(*k, x, y, z); }
  const double* X(int v) const { return k->mesh.coordinates + 3L * (v - 1); }
  std::unique_ptr<Kernel> k = test::NewKernel();
  static constexpr double kTol = 1e-4;
};

TEST_F(EdgeRecoveryGeometryTest, EdgeLineCrossings) {
  const int c = V(0, 0, 0), d = V(2, 0, 0);
  const int cd[2] = {c, d};
  double out[3] = {9, 9, 9};
  EXPECT_EQ(EdgeEdgeCrossingPoint(*k, cd, cd, cd, out, kTol), 1) << "the same edge";
  const int dc[2] = {d, c};
  EXPECT_EQ(EdgeEdgeCrossingPoint(*k, dc, dc, cd, out, kTol), 1) << "the same edge reversed";

  // Sharing one vertex: the other vertex of ab is the crossing when within tol of cd.
  const int near = V(1, 5e-5, 0), far = V(1, 1, 0);
  const int nearEdge[2] = {near, d}, farEdge[2] = {c, far};
  ASSERT_EQ(EdgeEdgeCrossingPoint(*k, nearEdge, nearEdge, cd, out, kTol), 0);
  EXPECT_EQ(out[1], 5e-5);
  EXPECT_EQ(EdgeEdgeCrossingPoint(*k, farEdge, farEdge, cd, out, kTol), 1);

  // A segment ending exactly on the line gives its end point.
  const int p = V(0.5, 1, 0), q = V(0.5, 0, 0);
  const int pq[2] = {p, q};
  ASSERT_EQ(EdgeEdgeCrossingPoint(*k, pq, pq, cd, out, kTol), 0);
  EXPECT_EQ(out[0], 0.5);
  EXPECT_EQ(out[1], 0.0);
  EXPECT_EQ(out[2], 0.0);
  const int qp[2] = {q, p};
  ASSERT_EQ(EdgeEdgeCrossingPoint(*k, qp, qp, cd, out, kTol), 0);
  EXPECT_EQ(out[1], 0.0);

  // A crossing segment gives a point on both lines.
  const int s = V(0.3, 1, 0), t = V(0.9, -2, 0);
  const int st[2] = {s, t};
  ASSERT_EQ(EdgeEdgeCrossingPoint(*k, st, st, cd, out, kTol), 0);
  EXPECT_NEAR(out[0], 0.5, 1e-9);
  EXPECT_NEAR(out[1], 0.0, 1e-9);

  // Out of plane, or beside the edge's range: no crossing.
  const int u = V(0.5, 1, 0.1), w = V(0.5, -1, 0.2);
  const int uw[2] = {u, w};
  EXPECT_EQ(EdgeEdgeCrossingPoint(*k, uw, uw, cd, out, kTol), 1);
  const int e = V(3, 1, 0), f = V(3, -1, 0);
  const int ef[2] = {e, f};
  EXPECT_EQ(EdgeEdgeCrossingPoint(*k, ef, ef, cd, out, kTol), 1);
  EXPECT_EQ(EdgeEdgeCrossingPoint(*k, nullptr, ef, cd, out, kTol), 1);
}

TEST_F(EdgeRecoveryGeometryTest, TriangleCrossingsFollowTheOrientation) {
  const int tri[3] = {V(0, 0, 0), V(1, 0, 0), V(0, 1, 0)};
  const int a = V(0.2, 0.3, 1), b = V(0.2, 0.3, -1);
  const int ab[2] = {a, b}, ba[2] = {b, a};
  double out[3];
  ASSERT_EQ(EdgeTriangleCrossingPoint(*k, ab, ab, tri, out, kTol), 0);
  EXPECT_NEAR(out[0], 0.2, 1e-12);
  EXPECT_NEAR(out[1], 0.3, 1e-12);
  EXPECT_LT(std::fabs(out[2]), kTol);
  EXPECT_EQ(EdgeTriangleCrossingPoint(*k, ba, ba, tri, out, kTol), 1) << "from the negative side";

  const int beside[2] = {V(2, 2, 1), V(2, 2, -1)};
  EXPECT_EQ(EdgeTriangleCrossingPoint(*k, beside, beside, tri, out, kTol), 1);
  const int side[2] = {tri[0], tri[1]};
  EXPECT_EQ(EdgeTriangleCrossingPoint(*k, side, side, tri, out, kTol), 1) << "two corners";
  const int above[2] = {tri[0], V(0.5, 0.5, 1)};
  EXPECT_EQ(EdgeTriangleCrossingPoint(*k, above, above, tri, out, kTol), 1);
  const int below[2] = {V(0.3, 0.3, -1), tri[2]};
  ASSERT_EQ(EdgeTriangleCrossingPoint(*k, below, below, tri, out, kTol), 0);
  EXPECT_EQ(out[1], 1.0) << "the corner end";
}

TEST_F(EdgeRecoveryGeometryTest, PointDistancesToATriangleAndItsPlane) {
  const double A[3] = {0, 0, 0}, B[3] = {1, 0, 0}, C[3] = {0, 1, 0};
  struct Row {
    const char* name;
    double p[3];
    double squared;
  };
  const Row rows[] = {
      {"inside, above", {0.25, 0.25, 0.5}, 0.25},
      {"beyond corner A", {-1, -1, 1}, 3.0},
      {"beyond side AB", {0.5, -2, 0}, 4.0},
      {"beyond corner B", {3, -1, 0}, 5.0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    double closest[3], sides[3];
    EXPECT_DOUBLE_EQ(PointTriangleSquaredDistance(row.p, A, B, C, closest, sides), row.squared);
  }
  double projected[3];
  const double p[3] = {0.2, 0.2, -0.75};
  EXPECT_EQ(PointPlaneSignedDistance(p, A, B, C, projected), -0.75);
  EXPECT_EQ(projected[2], 0.0);
  const double D[3] = {2, 0, 0};
  EXPECT_EQ(PointPlaneSignedDistance(p, A, B, D, projected), 0.0) << "a degenerate triangle";
}

}  // namespace
}  // namespace kyt::surface
