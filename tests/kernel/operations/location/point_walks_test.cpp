// The plain walk, the segment walk toward a target and the nearest-vertex search.
#include <cmath>
#include <limits>

#include "foundation/mesh/mesh_access.hpp"
#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/entity_creation.hpp"
#include "foundation/containers/allocator.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/location/point_walks.hpp"
#include "location_fixture.hpp"
#include "support/mesh_validator.hpp"

namespace kyt::kernel::location_test {
namespace {

TEST(LocatePoint, InsidePointsEndInTheirTetraAndOutsidePointsOnTheHull) {
  LocationKernel lk;
  Kernel& k = *lk;
  test::BuildLatticeMesh(k, 8, 0.25, 11);
  PrepareForLocation(k);
  int t = 0;
  int start = 0;
  for (const Point& q : RandomPoints(2000, 0.0, 8.0, 5)) {
    ASSERT_EQ(KernelMesh::LocatePoint(k, q.data(), start, &t), 0);
    ASSERT_NE(t, 0);
    ASSERT_GE(LeastDeterminant(k, t, q), -1e-12) << t;
    start = t;
  }
  for (const Point& q : RandomPoints(200, -4.0, 12.0, 6)) {
    if (std::all_of(q.begin(), q.end(), [](double c) { return c >= 0.0 && c <= 8.0; })) continue;
    ASSERT_EQ(KernelMesh::LocatePoint(k, q.data(), 0, &t), 0);
    ASSERT_NE(t, 0);
    EXPECT_TRUE(OnHull(k, t)) << t;
    // It stopped because q lies beyond a hull face, never by crossing one.
    const auto d = Determinants(k, t, q);
    bool beyondHullFace = false;
    for (int f = 1; f <= 4; ++f) beyondHullFace |= NeighbourOf(k, t, f) == 0 && d[f - 1] < 0;
    EXPECT_TRUE(beyondHullFace);
  }
  EXPECT_MESH_VALID(k);
}

// On a mesh far from Delaunay (a lattice jittered close to its folding point) a walk that
// never enters a tetrahedron twice can find every way toward q through tetrahedra it has
// visited; it still ends in the tetrahedron holding q, from any start.
TEST(LocatePoint, AWalkBlockedByItsOwnPathStillEndsInTheTetraHoldingThePoint) {
  int walks = 0;
  for (const unsigned seed : {3u, 21u, 40u}) {
    LocationKernel lk;
    Kernel& k = *lk;
    test::BuildLatticeMesh(k, 7, 0.45, seed);
    PrepareForLocation(k);
    int start = 1;
    for (const Point& q : RandomPoints(3000, 0.0, 7.0, seed + 1)) {
      int t = 0;
      ASSERT_EQ(KernelMesh::LocatePoint(k, q.data(), start, &t), 0);
      ASSERT_NE(t, 0);
      ASSERT_GE(LeastDeterminant(k, t, q), -1e-12) << "seed " << seed << " tetra " << t;
      start = 1 + (start * 7919 + t) % k.mesh.tetraCount;  // starts all over the mesh
      ++walks;
    }
    EXPECT_MESH_VALID(k);
  }
  EXPECT_EQ(walks, 9000);
}

TEST(LocatePoint, WithoutAStartItBeginsAtTheLastLiveTetra) {
  // Two disjoint tetrahedra and a free slot after them: from the last live one (2) the
  // walk cannot reach the first, so ending in 2 shows where it began.
  LocationKernel lk;
  Kernel& k = *lk;
  test::BuildSingleTetra(k);
  const int a = test::AddVertex(k, 5, 0, 0), b = test::AddVertex(k, 6, 0, 0);
  const int c = test::AddVertex(k, 5, 1, 0), d = test::AddVertex(k, 5, 0, 1);
  test::AddTetra(k, a, b, c, d);
  const int spare = test::AddTetra(k, a, b, c, d);
  TetraVertices(k.mesh, spare)[0] = 0;
  ++k.mesh.deletedTetraCount;
  PrepareForLocation(k);
  const Point q{0.1, 0.1, 0.1};
  int t = 0;
  ASSERT_EQ(KernelMesh::LocatePoint(k, q.data(), 0, &t), 0);
  EXPECT_EQ(t, 2);
  ASSERT_EQ(KernelMesh::LocatePoint(k, q.data(), 1, &t), 0);
  EXPECT_EQ(t, 1);
  EXPECT_EQ(KernelMesh::LocatePoint(k, nullptr, 0, &t), -1);
  EXPECT_EQ(KernelMesh::LocatePoint(k, q.data(), 0, nullptr), -1);
  EXPECT_EQ(KernelMesh::LocatePoint(k, q.data(), spare, &t), -1);  // a free slot is no start

  // Every slot free: nothing to walk.
  k.mesh.tetraVertices[0] = 0;
  k.mesh.tetraVertices[4] = 0;
  ASSERT_EQ(KernelMesh::LocatePoint(k, q.data(), 0, &t), 0);
  EXPECT_EQ(t, 0);
}

TEST(LocatePointWithin, TellsWhetherTheEndHoldsThePointWithAMargin) {
  LocationKernel lk;
  Kernel& k = *lk;
  test::BuildLatticeMesh(k, 6, 0.25, 17);
  PrepareForLocation(k);
  // Inside points from chained starts: a kept end holds the point strictly and is where a
  // walk from elsewhere ends (the lattice is Delaunay); an end without the margin has the
  // point within a hair of its boundary.
  int start = 0, inside = 0;
  for (const Point& q : RandomPoints(1000, 0.0, 6.0, 8)) {
    int t = 0, plain = 0;
    bool within = true;
    ASSERT_EQ(KernelMesh::LocatePointWithin(k, q.data(), start, &t, &within), 0);
    ASSERT_EQ(KernelMesh::LocatePoint(k, q.data(), 1, &plain), 0);
    const double volume = OrientedVolume(Coord(k, Tetra(k, t)[0]), Coord(k, Tetra(k, t)[1]),
                                         Coord(k, Tetra(k, t)[2]), Coord(k, Tetra(k, t)[3]));
    const double least = LeastDeterminant(k, t, q) / volume;  // q's least barycentric coordinate
    if (within) {
      EXPECT_GT(least, 0.0) << t;
      EXPECT_EQ(t, plain);
      ++inside;
    } else {
      EXPECT_LT(std::fabs(least), 1e-8) << t;
    }
    start = t;
  }
  EXPECT_GT(inside, 990);
  // On a vertex, on a face and outside the mesh: no margin.
  const int* tv = Tetra(k, 1);
  const Point onVertex{Coord(k, tv[0])[0], Coord(k, tv[0])[1], Coord(k, tv[0])[2]};
  const Point onFace = Centroid(k, {tv[0], tv[1], tv[2]});
  const Point outside{-3.0, 2.0, 2.0};
  for (const Point& q : {onVertex, onFace, outside}) {
    int t = 0;
    bool within = true;
    ASSERT_EQ(KernelMesh::LocatePointWithin(k, q.data(), 0, &t, &within), 0);
    EXPECT_NE(t, 0);
    EXPECT_FALSE(within);
  }
  int t = 0;
  EXPECT_EQ(KernelMesh::LocatePointWithin(k, onFace.data(), 0, &t, nullptr), -1);
}

// A 4 x 4 x 4 lattice whose plane x = 2 carries stored surface triangles that lie on
// domain 3 (side domains 3 and none).
class SurfaceWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    test::BuildLatticeBox(k, 4, 4, 4);
    for (int v = 1; v <= k.mesh.vertexCount; ++v) {
      if (Coord(k, v)[0] == 2.0) k.mesh.vertexFlags[v - 1] = kKindSurface;
    }
    ASSERT_EQ(KernelMesh::BuildEdgeFaceHashes(k), 0);
    for (int t = 1; t <= k.mesh.tetraCount; ++t) {
      const int* tv = Tetra(k, t);
      for (int f = 0; f < 4; ++f) {
        int face[3], n = 0;
        for (int i = 0; i < 4; ++i) {
          if (i != f) face[n++] = tv[i];
        }
        if (Coord(k, face[0])[0] != 2.0 || Coord(k, face[1])[0] != 2.0 || Coord(k, face[2])[0] != 2.0) continue;
        if (KernelMesh::FindTriangle(k, face) != 0) continue;
        int id = 0;
        ASSERT_EQ(KernelMesh::NewTriangle(k, face, &id), 0);
      }
    }
    ASSERT_EQ(k.mesh.triangleCount, 32);
    for (int side = 0; side < 2; ++side) {
      k.mesh.triangleSideDomains[side] = Allocator::AllocZeroed<int>(k.mesh.triangleCapacity);
    }
    // Domains 1 and 2 are leaves; 3 is made of 1 and 4 of 2. The triangles lie on 3.
    for (int t = 1; t <= k.mesh.triangleCount; ++t) k.mesh.triangleSideDomains[0][t - 1] = 3;
    k.topology.topoDomains.resize(4);
    k.topology.topoDomains[2].parts = {1};
    k.topology.topoDomains[3].parts = {2};
    PrepareForLocation(k);
  }

  struct Walk {
    int rc = 0, tetra = -1, face = -1;
    double hit[3] = {0, 0, 0};
    double dot = 0;
    std::vector<int> visited;
  };
  Walk Run(const Point& origin, const Point& direction, double length, int passThrough, int domain) {
    int start = 0;
    EXPECT_EQ(KernelMesh::LocatePoint(k, origin.data(), 0, &start), 0);
    Walk w;
    List visited;
    w.rc = KernelMesh::WalkTowardPoint(k, start, 0, origin.data(), direction.data(), length, passThrough, domain,
                                       &w.tetra, &w.face, w.hit, &w.dot, visited);
    w.visited = visited.Vector();
    EXPECT_EQ(w.visited.front(), start);
    return w;
  }

  LocationKernel lk;
  Kernel& k = *lk;
};

TEST_F(SurfaceWalk, StopsAtTheFirstSurfaceTriangleWithTheHitPoint) {
  const Point origin{0.5, 1.3, 1.7};
  const Point direction{0.8, 0.1, 0.05};
  const Walk w = Run(origin, direction, 4.0, 0, 3);
  ASSERT_EQ(w.rc, 0);
  ASSERT_NE(w.tetra, 0);
  ASSERT_GE(w.face, 1);
  EXPECT_EQ(w.visited.back(), w.tetra);
  const int* tv = Tetra(k, w.tetra);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Coord(k, tv[kFaceTableA[w.face][i] - 1])[0], 2.0);
  EXPECT_LT(Centroid(k, {tv[0], tv[1], tv[2], tv[3]})[0], 2.0);  // on the near side
  // The hit point is where the segment meets x = 2; the inward normal is -x.
  const double lambda = (2.0 - origin[0]) / direction[0];
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(w.hit[i], origin[i] + lambda * direction[i], 1e-12);
  EXPECT_NEAR(w.dot, -direction[0], 1e-12);
  EXPECT_MESH_VALID(k);
}

TEST_F(SurfaceWalk, PassesThroughTrianglesOfTheGivenDomainOnly) {
  const Point origin{0.5, 1.3, 1.7};
  const Point direction{0.8, 0.1, 0.05};
  struct Case {
    const char* name;
    int passThrough, domain;
    bool stops;
  };
  const Case cases[] = {
      {"flag set, triangle on the domain", 1, 3, false},
      {"flag set, other domain", 1, 4, true},
      {"flag clear", 0, 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Walk w = Run(origin, direction, 4.0, c.passThrough, c.domain);  // target (3.7, 1.7, 1.9)
    ASSERT_EQ(w.rc, 0);
    if (c.stops) {
      EXPECT_NE(w.tetra, 0);
      continue;
    }
    EXPECT_EQ(w.tetra, 0);
    EXPECT_EQ(w.face, 0);
    const Point target{origin[0] + 4.0 * direction[0], origin[1] + 4.0 * direction[1], origin[2] + 4.0 * direction[2]};
    EXPECT_GE(LeastDeterminant(k, w.visited.back(), target), 0.0) << "ends in the target's tetrahedron";
  }
}

TEST_F(SurfaceWalk, TargetInTheStartOrOutsideTheMeshGivesNoTetra) {
  const Walk inside = Run({0.5, 1.3, 1.7}, {0.01, 0.0, 0.0}, 1.0, 0, 1);
  EXPECT_EQ(inside.rc, 0);
  EXPECT_EQ(inside.tetra, 0);
  EXPECT_EQ(inside.visited.size(), 1u);

  // Backwards out through x = 0, which carries no triangle.
  const Walk out = Run({0.5, 1.3, 1.7}, {-1.0, 0.2, 0.1}, 3.0, 0, 1);
  EXPECT_EQ(out.rc, 0);
  EXPECT_EQ(out.tetra, 0);
  EXPECT_TRUE(OnHull(k, out.visited.back()));

  // Entered through a face, the walk never turns back through it, even toward a target
  // behind it.
  int behind = 0;
  const Point o{0.5, 1.3, 1.7};
  ASSERT_EQ(KernelMesh::LocatePoint(k, o.data(), 0, &behind), 0);
  const int start = NeighbourOf(k, behind, 1) != 0 ? NeighbourOf(k, behind, 1) : NeighbourOf(k, behind, 2);
  int entry = 0;
  for (int f = 1; f <= 4; ++f) {
    if (NeighbourOf(k, start, f) == behind) entry = f;
  }
  ASSERT_NE(entry, 0);
  const Point back{-0.02, 0.0, 0.0};  // from o a little way toward -x: still inside `behind`
  int t = -1, f = -1;
  double hit[3], dot;
  List visited;
  ASSERT_EQ(KernelMesh::WalkTowardPoint(k, start, entry, o.data(), back.data(), 1.0, 0, 0, &t, &f, hit, &dot, visited),
            0);
  EXPECT_EQ(t, 0);
  for (int s : visited.Vector()) EXPECT_NE(s, behind);
}

TEST_F(SurfaceWalk, ArgumentFailures) {
  const Point o{0.5, 0.5, 0.5}, v{1, 0, 0};
  int t = 0, f = 0;
  double hit[3], dot = 0;
  EXPECT_EQ(KernelMesh::WalkTowardPoint(k, 1, 0, nullptr, v.data(), 1, 0, 0, &t, &f, hit, &dot), -1);
  EXPECT_EQ(KernelMesh::WalkTowardPoint(k, 1, 0, o.data(), nullptr, 1, 0, 0, &t, &f, hit, &dot), -1);
  EXPECT_EQ(KernelMesh::WalkTowardPoint(k, 1, 0, o.data(), v.data(), 1, 0, 0, &t, &f, nullptr, &dot), -1);
  EXPECT_EQ(KernelMesh::WalkTowardPoint(k, 1, 5, o.data(), v.data(), 1, 0, 0, &t, &f, hit, &dot), -1);
  t = f = 7;
  EXPECT_EQ(KernelMesh::WalkTowardPoint(k, 0, 0, o.data(), v.data(), 1, 0, 0, &t, &f, hit, &dot), 0);
  EXPECT_EQ(t, 0);
  EXPECT_EQ(f, 0);

  IntList empty{0, 0, nullptr};
  ScopedAllocFailure fail(1);
  EXPECT_EQ(KernelMesh::WalkTowardPoint(k, 1, 0, o.data(), v.data(), 1, 0, 0, &t, &f, hit, &dot, &empty), -5);
}

TEST(WalkTowardPoint, AFacePlaneParallelToTheSegmentGivesTheMidpoint) {
  LocationKernel lk;
  Kernel& k = *lk;
  test::BuildSingleTetra(k);  // face 4 is (1, 2, 3), in the plane z = 0
  ASSERT_EQ(KernelMesh::BuildEdgeFaceHashes(k), 0);
  int tri = 0;
  ASSERT_EQ(KernelMesh::NewTriangleFromIds(k, 1, 2, 3, &tri), 0);
  ASSERT_EQ(KernelMesh::RequestTetraFaceCache(k), 0);
  PrepareForLocation(k);
  const Point o{0.2, 0.2, 0.0}, v{1.0, 0.0, 0.0};
  int t = 0, f = 0;
  double hit[3], dot = 1;
  ASSERT_EQ(KernelMesh::WalkTowardPoint(k, 1, 0, o.data(), v.data(), 0.1, 0, 0, &t, &f, hit, &dot), 0);
  EXPECT_EQ(t, 1);
  EXPECT_EQ(f, 4);
  EXPECT_DOUBLE_EQ(hit[0], 0.25);
  EXPECT_DOUBLE_EQ(hit[1], 0.2);
  EXPECT_DOUBLE_EQ(hit[2], 0.0);
  EXPECT_EQ(dot, 0.0);
  EXPECT_EQ(k.mesh.tetraFaceTriangles[3], tri);  // the lookup went through the face cache
  EXPECT_MESH_VALID(k);
}

TEST(WalkTowardPoint, NeverTakesMoreThan9999Steps) {
  // A column of 4000 cubes: a vertical line at (0.3, 0.6) crosses three tetrahedra per cube.
  LocationKernel lk;
  Kernel& k = *lk;
  test::BuildLatticeBox(k, 1, 1, 4000);
  PrepareForLocation(k);
  const Point o{0.3, 0.6, 0.01}, up{0.0, 0.0, 1.0};
  int start = 0;
  ASSERT_EQ(KernelMesh::LocatePoint(k, o.data(), 0, &start), 0);
  auto walk = [&](double length, std::vector<int>& visited) {
    List list;
    int t = -1, f = -1;
    double hit[3], dot;
    EXPECT_EQ(KernelMesh::WalkTowardPoint(k, start, 0, o.data(), up.data(), length, 0, 0, &t, &f, hit, &dot, list), 0);
    EXPECT_EQ(t, 0);
    visited = list.Vector();
  };
  std::vector<int> visited;
  walk(3999.0, visited);
  ASSERT_EQ(visited.size(), 9999u);

  // The line's stretch inside the 9999th tetrahedron, and inside the one after it.
  auto stretch = [&](int t) {
    double lo = 1e300, hi = -1e300;
    for (double z = 0.0; z <= 4000.0; z += 0.05) {
      const Point q{o[0], o[1], z};
      if (LeastDeterminant(k, t, q) > 0) {
        lo = std::min(lo, z);
        hi = std::max(hi, z);
      }
    }
    return 0.5 * (lo + hi);
  };
  const int last = visited.back();
  const double zLast = stretch(last);
  walk(zLast - o[2], visited);
  EXPECT_EQ(visited.size(), 9999u);
  EXPECT_EQ(visited.back(), last);  // reached in the last allowed step

  // One tetrahedron farther is out of reach: the walk gives up at the same place.
  walk(zLast + 0.34 - o[2], visited);
  EXPECT_EQ(visited.size(), 9999u);
  EXPECT_EQ(visited.back(), last);
  EXPECT_LT(LeastDeterminant(k, last, {o[0], o[1], zLast + 0.34}), 0.0);
}

TEST(FindNearestVertex, ExhaustiveSearchMatchesBruteForceAndTheWalkGivesABound) {
  LocationKernel lk;
  Kernel& k = *lk;
  test::BuildLatticeMesh(k, 6, 0.3, 21);
  PrepareForLocation(k);
  for (const Point& q : RandomPoints(300, -1.0, 7.0, 8)) {
    double best = std::numeric_limits<double>::infinity();
    for (int v = 1; v <= k.mesh.vertexCount; ++v) {
      const double* p = Coord(k, v);
      best = std::min(best, (p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]));
    }
    double d2 = 0;
    int v = 0;
    ASSERT_EQ(KernelMesh::FindNearestVertex(k, q.data(), 0, 1, &d2, &v), 0);
    EXPECT_EQ(d2, best);
    ASSERT_EQ(KernelMesh::FindNearestVertex(k, q.data(), 1, 0, &d2, &v), 0);
    EXPECT_NE(v, 0);
    EXPECT_GE(d2, best);
  }
  // A point on a vertex ends the search at once with distance 0.
  const int v0 = 1 + 3 + 7 * (3 + 7 * 3);
  const Point q{Coord(k, v0)[0], Coord(k, v0)[1], Coord(k, v0)[2]};
  double d2 = -1;
  int v = 0;
  ASSERT_EQ(KernelMesh::WalkToClosestVertex(k, q.data(), 0, 0, &d2, &v), 0);
  EXPECT_EQ(v, v0);
  EXPECT_EQ(d2, 0.0);
  EXPECT_EQ(KernelMesh::FindNearestVertex(k, nullptr, 0, 1, &d2, &v), -1);
  EXPECT_EQ(KernelMesh::FindNearestVertex(k, q.data(), 0, 1, nullptr, &v), -1);
}

TEST(FindNearestVertex, UnlinkedVerticesAreNotCandidates) {
  LocationKernel lk;
  Kernel& k = *lk;
  test::BuildSingleTetra(k);
  const int loose = test::AddVertex(k, 5, 5, 5);  // in no tetrahedron
  PrepareForLocation(k);
  const Point q{5, 5, 5.1};
  double d2 = 0;
  int v = 0;
  ASSERT_EQ(KernelMesh::FindNearestVertex(k, q.data(), 0, 1, &d2, &v), 0);
  EXPECT_NE(v, loose);
  EXPECT_NE(v, 0);
}

}  // namespace
}  // namespace kyt::kernel::location_test
