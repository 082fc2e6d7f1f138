// Tolerant location: the walk that accepts tetrahedra within a tolerance, its
// backtracking mode, and the collection of the tetrahedra near a point.
#include <limits>

#include "foundation/containers/allocator.hpp"
#include "foundation/errors/exceptions.hpp"
#include "kernel/operations/location/tolerant_location.hpp"
#include "location_fixture.hpp"
#include "support/mesh_validator.hpp"

namespace kyt::kernel::location_test {
namespace {

constexpr double kTol = 1e-5;  // the tolerance of a lattice tetrahedron (extent about 1)

class PerturbedLattice : public ::testing::Test {
 protected:
  void SetUp() override {
    test::BuildLatticeMesh(k, 8, 0.25, 7);
    PrepareForLocation(k);
  }
  LocationKernel lk;
  Kernel& k = *lk;
};

TEST_F(PerturbedLattice, EveryInsidePointIsLocatedInATetraHoldingIt) {
  List result;
  int fromStart = 0;
  for (const Point& q : RandomPoints(10000, 0.0, 8.0, 99)) {
    for (int mode : {0, 1}) {
      IntList::Clear(result);  // the walk alone appends to what the list holds
      ASSERT_EQ(KernelMesh::LocatePointTetras(k, q.data(), fromStart, mode, result), 0);
      ASSERT_EQ(result->count, 1) << "mode " << mode;
      const int t = result->data[0];
      ASSERT_GE(LeastDeterminant(k, t, q), -kTol) << "mode " << mode << " tetra " << t;
      // Walking on from the previous answer exercises starts all over the mesh.
      fromStart = t;
    }
  }
  EXPECT_MESH_VALID(k);
}

TEST_F(PerturbedLattice, OutsidePointsGiveNothingWhenWalkingAndTheLeastViolatedTetraWhenBacktracking) {
  // Points around the box, off every face, edge and corner.
  const Point outside[] = {{-0.5, 4.1, 3.3}, {8.7, 2.2, 6.1}, {3.3, -2.0, 4.4}, {1.1, 5.5, 9.5},
                           {-1.0, -1.0, 4.2}, {9.0, 9.0, 9.0}, {-3.0, 12.0, -0.1}};
  List result;
  for (const Point& q : outside) {
    SCOPED_TRACE(::testing::Message() << q[0] << " " << q[1] << " " << q[2]);
    IntList::Clear(result);
    ASSERT_EQ(KernelMesh::LocatePointTetras(k, q.data(), 0, 0, result), 0);
    EXPECT_EQ(result->count, 0);

    double best = -std::numeric_limits<double>::infinity();
    for (int t = 1; t <= k.mesh.tetraCount; ++t) best = std::max(best, LeastDeterminant(k, t, q));
    for (int start : {0, 1, k.mesh.tetraCount / 2}) {
      ASSERT_EQ(KernelMesh::LocatePointTetras(k, q.data(), start, 1, result), 0);
      ASSERT_EQ(result->count, 1);
      EXPECT_EQ(LeastDeterminant(k, result->data[0], q), best) << "start " << start;
    }
  }
}

TEST(TolerantLocation, BacktrackingRestartsReachEveryTetraIncludingTheLastSlot) {
  // Two tetrahedra that share nothing: no walk leads from one to the other, so only the
  // restarts over the slots find the second, which is the last slot.
  LocationKernel lk;
  Kernel& k = *lk;
  test::BuildSingleTetra(k);
  const int a = test::AddVertex(k, 5, 0, 0), b = test::AddVertex(k, 6, 0, 0);
  const int c = test::AddVertex(k, 5, 1, 0), d = test::AddVertex(k, 5, 0, 1);
  const int second = test::AddTetra(k, a, b, c, d);
  PrepareForLocation(k);
  List result;
  const Point inside{5.2, 0.2, 0.2};
  const Point beyond{6.5, 0.1, 0.1};
  for (int start : {0, 1, second}) {
    SCOPED_TRACE(start);
    ASSERT_EQ(KernelMesh::LocatePointTetras(k, inside.data(), start, 1, result), 0);
    EXPECT_EQ(result.Vector(), std::vector<int>{second});
    ASSERT_EQ(KernelMesh::LocatePointTetras(k, beyond.data(), start, 1, result), 0);
    EXPECT_EQ(result.Vector(), std::vector<int>{second});
  }
  // Walking alone stays where it starts.
  IntList::Clear(result);
  ASSERT_EQ(KernelMesh::LocatePointTetras(k, inside.data(), 1, 0, result), 0);
  EXPECT_EQ(result->count, 0);
}

TEST(TolerantLocation, PointOnASharedFaceIsAcceptedByEitherSide) {
  LocationKernel lk;
  Kernel& k = *lk;
  test::BuildCubeFiveTets(k);
  PrepareForLocation(k);
  // The centroid of the face shared by the central tetrahedron 1 and corner tetrahedron 2.
  const Point q = Centroid(k, {1, 4, 6});
  List result;
  for (int mode : {0, 1}) {
    for (int start : {1, 2, 3}) {
      IntList::Clear(result);
      ASSERT_EQ(KernelMesh::LocatePointTetras(k, q.data(), start, mode, result), 0);
      ASSERT_EQ(result->count, 1);
      EXPECT_TRUE(result->data[0] == 1 || result->data[0] == 2) << result->data[0];
    }
  }
}

TEST(TolerantLocation, FailuresAndTheEmptyMesh) {
  LocationKernel lk;
  Kernel& k = *lk;
  List result;
  const Point q{0.2, 0.2, 0.2};
  EXPECT_EQ(KernelMesh::LocatePointTetras(k, q.data(), 0, 1, result), -1);  // no marks yet
  test::BuildSingleTetra(k);
  PrepareForLocation(k);
  EXPECT_EQ(KernelMesh::LocatePointTetras(k, nullptr, 0, 0, result), -1);
  EXPECT_EQ(KernelMesh::LocatePointTetras(k, q.data(), 0, 0, nullptr), -1);
  EXPECT_EQ(KernelMesh::LocatePointTetras(k, q.data(), 2, 0, result), -1);  // no such tetrahedron

  // With the only tetrahedron deleted there is no candidate at all.
  k.mesh.tetraVertices[0] = 0;
  ASSERT_EQ(KernelMesh::LocatePointTetras(k, q.data(), 0, 0, result), 0);
  EXPECT_EQ(result->count, 0);
  lk.messages.Clear();
  EXPECT_EQ(KernelMesh::LocatePointTetras(k, q.data(), 0, 1, result), -1);
  const auto messages = lk.messages.Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].severity, 2);
  EXPECT_NE(messages[0].description.find("Input mesh probably contains bogus data"), std::string::npos);
}

TEST(TolerantLocation, AListThatCannotGrowGivesMinusFive) {
  LocationKernel lk;
  Kernel& k = *lk;
  test::BuildSingleTetra(k);
  PrepareForLocation(k);
  IntList empty{0, 0, nullptr};  // no storage: the first append allocates
  const Point q{0.2, 0.2, 0.2};
  ScopedAllocFailure fail(1);
  EXPECT_EQ(KernelMesh::LocatePointTetras(k, q.data(), 0, 1, &empty), -5);
  EXPECT_EQ(empty.count, 0);
}

class NearPoint : public ::testing::Test {
 protected:
  void SetUp() override {
    test::BuildLatticeMesh(k, 4, 0.2, 3);
    k.mesh.options.numericalResolution = 1e-3;
    PrepareForLocation(k);
  }
  LocationKernel lk;
  Kernel& k = *lk;
};

TEST_F(NearPoint, CollectsTheBallShellOrFacePairAroundThePoint) {
  const int v = 1 + 2 + 5 * (2 + 5 * 2);  // interior lattice point (2, 2, 2)
  const int w = v + 1;                      // its neighbour along x
  const std::set<int> ball = TetrasHolding(k, {v});
  const std::set<int> shell = TetrasHolding(k, {v, w});
  ASSERT_FALSE(shell.empty());
  const int* some = Tetra(k, *shell.begin());
  int third = 0;
  for (int i = 0; i < 4; ++i) {
    if (some[i] != v && some[i] != w) third = some[i];
  }
  const std::set<int> pair = TetrasHolding(k, {v, w, third});
  ASSERT_EQ(pair.size(), 2u);

  struct Case {
    const char* name;
    Point q;
    std::set<int> expected;
  };
  Point nearVertex{Coord(k, v)[0] + 4e-4, Coord(k, v)[1], Coord(k, v)[2]};
  const Case cases[] = {
      {"near a vertex", nearVertex, ball},
      {"edge midpoint", Centroid(k, {v, w}), shell},
      {"face centroid", Centroid(k, {v, w, third}), pair},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    List result;
    EXPECT_TRUE(KernelMesh::CollectTetrasNearPoint(k, c.q.data(), 0, result));
    const std::set<int> got = result.Set();
    EXPECT_EQ(got.size(), static_cast<std::size_t>(result->count)) << "listed twice";
    EXPECT_TRUE(std::includes(got.begin(), got.end(), c.expected.begin(), c.expected.end()));
    // Nothing farther than the resolution: every listed tetrahedron has the point within
    // reach of one of its vertices, edges or faces, i.e. at most resolution outside it.
    for (int t : got) EXPECT_GE(LeastDeterminant(k, t, c.q), -1e-2) << t;
  }
}

TEST_F(NearPoint, FailuresThrow) {
  List result;
  const Point q{1.5, 1.5, 1.5};
  EXPECT_THROW(KernelMesh::CollectTetrasNearPoint(k, nullptr, 0, result), KernelException);
  EXPECT_THROW(KernelMesh::CollectTetrasNearPoint(k, q.data(), 0, nullptr), KernelException);
  IntList empty{0, 0, nullptr};
  ScopedAllocFailure fail(1, 1000);
  EXPECT_THROW(KernelMesh::CollectTetrasNearPoint(k, q.data(), 0, &empty), std::bad_alloc);
}

}  // namespace
}  // namespace kyt::kernel::location_test
