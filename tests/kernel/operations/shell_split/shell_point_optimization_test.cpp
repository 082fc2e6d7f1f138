// Optimization around a point: an edge whose swap is blocked by a sliver is made
// removable by moving its free end off the ring's plane (directly for a shell of three,
// after a face swap for larger shells); the plane rule keeps every moved vertex on its
// side; surface vertices never move; bad arguments.
#include <gtest/gtest.h>

#include <cmath>

#include "kernel/operations/shell_split/shell_split_fixture.hpp"

namespace kyt::kernel::shellsplit {
namespace {

constexpr double kPi = 3.14159265358979323846;

// A spindle around the z axis: apex a = 1 at (0, 0, 1), the free vertex b = 2 at
// (0, 0, -depth), the bottom c = 3 at (0, 0, -1) and n ring vertices 4.. on the unit
// circle of z = 0. Tetrahedra (a, b, ri, ri+1) form the shell of (a, b), and (b, c, ri,
// ri+1) close b's ball. Every vertex but b is a surface vertex. With b just below the ring
// plane the tetrahedra (ri, rj, rk, b) of any re-triangulation are slivers.
struct Spindle : ShellKernel {
  int a = 1, b = 2, c = 3;
  int n;
  Spindle(int ringSize, double depth, int bKind = kKindVolume) : n(ringSize) {
    test::AddVertex(k(), 0, 0, 1, kKindSurface);
    test::AddVertex(k(), 0, 0, -depth, bKind);
    test::AddVertex(k(), 0, 0, -1, kKindSurface);
    for (int i = 0; i < n; ++i) {
      const double angle = 2 * kPi * (i + 0.5) / n;
      test::AddVertex(k(), std::cos(angle), std::sin(angle), 0.0, kKindSurface);
    }
    for (int i = 0; i < n; ++i) {
      const int r0 = 4 + i, r1 = 4 + (i + 1) % n;
      test::AddTetra(k(), a, b, r0, r1);
      test::AddTetra(k(), b, c, r0, r1);
    }
    PrepareVolume(k());
  }
  int Build() { return ShellKernel::Build(a, b); }
};

// Removing the edge needs every new tetrahedron at or above this volume measure, which b
// at depth 0.02 does not give (the slivers measure about 0.05 for three ring vertices).
ShellSwapOptions FloorOptions() { return ShellSwapOptions{.volumeFloor = 0.2, .maxRing = 11}; }

// The blocked swap is first confirmed; the optimization then removes the edge for shells
// of three (the final three-to-two swap) and of four and five (face swaps first), and
// every tetrahedron ends above the floor.
TEST(ShellPointOptimization, RemovesAnEdgeBlockedByASliver) {
  for (const int ringSize : {3, 4, 5}) {
    SCOPED_TRACE(ringSize);
    Spindle f(ringSize, 0.02);
    Kernel& k = f.k();
    ASSERT_EQ(f.Build(), 1);
    const ShellSwapOptions options = FloorOptions();
    int swapped = -1;
    ASSERT_EQ(f.s().SwapShell(&options, &swapped), 0);
    ASSERT_EQ(swapped, 0) << "the sliver should block the direct swap";
    ASSERT_EQ(f.Build(), 1);
    const double volume = TotalVolume6(k);

    int changed = -1;
    swapped = -1;
    ASSERT_EQ(f.s().OptimizeAroundPoint(nullptr, nullptr, nullptr, &options, &changed, &swapped), 0);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(swapped, 1);
    EXPECT_FALSE(HasTetraWithEdge(k, f.a, f.b));
    // Larger shells shrink by face swaps before the final swap.
    EXPECT_EQ(k.mesh.counters.faceSwapDone > 0, ringSize > 3);
    EXPECT_LT(P(k, f.b)[2], -0.02) << "b should have moved away from the ring plane";
    for (int t = 1; t <= k.mesh.tetraCount; ++t) {
      if (!Live(k, t)) continue;
      EXPECT_GE(Volume6(k, TV(k, t)), 0.2 - 1e-12) << "tetra " << t;
    }
    EXPECT_NEAR(TotalVolume6(k), volume, 1e-9);
    EXPECT_MESH_VALID(k);
  }
}

// With the three points of a plane below b, b may approach the plane but never cross it;
// the plane z = -0.05 leaves too little room, so the edge stays.
TEST(ShellPointOptimization, NoMovedVertexCrossesThePlane) {
  for (const int ringSize : {3, 4}) {
    SCOPED_TRACE(ringSize);
    Spindle f(ringSize, 0.02);
    Kernel& k = f.k();
    ASSERT_EQ(f.Build(), 1);
    const double q0[3] = {0, 0, -0.05}, q1[3] = {1, 0, -0.05}, q2[3] = {0, 1, -0.05};
    std::vector<double> sides;
    for (int v = 1; v <= k.mesh.vertexCount; ++v) sides.push_back(OrientedVolume(q0, q1, q2, P(k, v)));
    const ShellSwapOptions options = FloorOptions();
    int changed = -1, swapped = -1;
    ASSERT_EQ(f.s().OptimizeAroundPoint(q0, q1, q2, &options, &changed, &swapped), 0);
    EXPECT_EQ(swapped, 0);
    EXPECT_EQ(changed, 0);
    EXPECT_TRUE(HasTetraWithEdge(k, f.a, f.b));
    EXPECT_LT(P(k, f.b)[2], -0.02) << "b should still have moved toward the plane";
    for (int v = 1; v <= k.mesh.vertexCount; ++v) {
      EXPECT_GT(sides[v - 1] * OrientedVolume(q0, q1, q2, P(k, v)), 0.0) << "vertex " << v;
    }
    EXPECT_MESH_VALID(k);
  }
}

// When b is a surface vertex nothing may move: the run ends without a change.
TEST(ShellPointOptimization, SurfaceVerticesNeverMove) {
  Spindle f(3, 0.02, kKindSurface);
  ASSERT_EQ(f.Build(), 1);
  const MeshSnapshot before(f.k());
  const ShellSwapOptions options = FloorOptions();
  int changed = -1, swapped = -1;
  ASSERT_EQ(f.s().OptimizeAroundPoint(nullptr, nullptr, nullptr, &options, &changed, &swapped), 0);
  EXPECT_EQ(changed, 0);
  EXPECT_EQ(swapped, 0);
  EXPECT_TRUE(MeshSnapshot(f.k()) == before);
}

TEST(ShellPointOptimization, BadArguments) {
  Spindle f(3, 0.02);
  ASSERT_EQ(f.Build(), 1);
  const ShellSwapOptions options = FloorOptions();
  int changed = -1, swapped = -1;
  EXPECT_EQ(f.s().OptimizeAroundPoint(nullptr, nullptr, nullptr, nullptr, &changed, &swapped), -1);
  EXPECT_EQ(f.s().OptimizeAroundPoint(nullptr, nullptr, nullptr, &options, nullptr, &swapped), -1);
  EXPECT_EQ(f.s().OptimizeAroundPoint(nullptr, nullptr, nullptr, &options, &changed, nullptr), -1);
  EXPECT_EQ(changed, -1);
  EXPECT_EQ(swapped, -1);
}

}  // namespace
}  // namespace kyt::kernel::shellsplit
