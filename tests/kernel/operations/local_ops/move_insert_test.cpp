// Vertex move and edge split of the local remeshing context: the outcome of each kind of
// move (computed and given targets, feature lines, the trial steps, vertices without a
// surface), and the split of interior and surface edges at a vertex the caller appended.
#include <cmath>
#include <functional>
#include <optional>
#include <string>

#include "foundation/mesh/mesh_access.hpp"
#include "foundation/connectivity/work_sets.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "local_ops_fixture.hpp"

namespace kyt::kernel::localops {
namespace {

using Point3 = std::array<double, 3>;

// Gives the edges one common topological edge, which respectTopoEdges locks.
void LockEdges(PlaneLattice& f, std::initializer_list<std::pair<int, int>> edges) {
  // One topological edge is made before the loop and shared by the whole list, so the passed edges
  // form a single feature line rather than one line each.
  const int topo = TopoModel::NewEmptyTopoEdge(f.k);
  for (const auto& [u, w] : edges) {
    const int e = f.Edge(u, w);
    // Edge gives 0 for a pair that is not a surface edge. ASSERT_NE leaves only this helper, so
    // the calling setup would go on with the remaining edges unlocked.
    ASSERT_NE(e, 0) << u << "-" << w;
    KernelMesh::SetEdgeTopoEdge(f.k, e, topo);
  }
}

Point3 At(const Kernel& k, int v) { return {P(k, v)[0], P(k, v)[1], P(k, v)[2]}; }

struct MoveSetup {
  // Id of the vertex to move. An empty target reaches Move as a null pointer, which asks it to
  // compute the target itself.
  int v = 0;
  std::optional<Point3> target;
};

struct MoveCase {
  std::string name;
  std::function<MoveSetup(PlaneLattice&, LocalRemesher&)> setup;
  // Expected r.outcome; the expected done flag is derived from it. A row with neither end nor
  // stepped demands that the vertex and the tetrahedra stay exactly as they were.
  int outcome;
  // Where the vertex ends: exactly here, or (stepped) strictly between its start and the
  // target at one of the factors 0.9 .. 0.1.
  std::optional<Point3> end;
  bool stepped = false;
};

TEST(LocalRemesherMove, OutcomeOfEachKindOfMove) {
  auto mid = [](PlaneLattice& f) { return f.Id(2, 2, f.plane); };
  auto xm = [](PlaneLattice& f) { return f.Id(1, 2, f.plane); };
  auto xp = [](PlaneLattice& f) { return f.Id(3, 2, f.plane); };
  // The vertex sits at x = 1.8 on the feature line x from 1 to 3: its longer feature
  // edge runs to x = 3, whose midpoint is x = 2.4.
  auto featureLine = [&](PlaneLattice& f, LocalRemesher& r) {
    // The feature edges become 0.8 long towards x = 1 and 1.2 long towards x = 3, so the choice of
    // the longer one is unambiguous: (1.8 + 3) / 2 = 2.4.
    MutableP(f.k, mid(f))[0] = 1.8;
    LockEdges(f, {{mid(f), xm(f)}, {mid(f), xp(f)}});
    r.respectTopoEdges = 1;
  };
  const std::vector<MoveCase> cases = {
      {"feature-line vertex slides to the midpoint of its longer feature edge",
       [&](PlaneLattice& f, LocalRemesher& r) {
         featureLine(f, r);
         // A computed target is refused when there is no criterion to judge it by, as a later row
         // shows, so this slide needs a surface quality bound to be applied.
         r.minSurfaceQuality = 1e-3;
         return MoveSetup{mid(f), std::nullopt};
       },
       kRemeshApplied, Point3{2.4, 2.0, 2.0}},
      {"feature-line vertex refuses a given target",
       [&](PlaneLattice& f, LocalRemesher& r) {
         featureLine(f, r);
         // The target lies 0.1 off the feature line in y.
         return MoveSetup{mid(f), Point3{2.0, 2.1, 2.0}};
       },
       kRemeshRefused, std::nullopt},
      {"interior vertex reaches its given target",
       [](PlaneLattice& f, LocalRemesher&) {
         return MoveSetup{f.Id(2, 2, 1), Point3{2.1, 2.05, 1.1}};
       },
       kRemeshApplied, Point3{2.1, 2.05, 1.1}},
      {"surface vertex with a given target makes one attempt",
       [&](PlaneLattice& f, LocalRemesher& r) {
         r.minSurfaceQuality = 0.5;
         // With this flag the full step is the only trial. The next row repeats the same target
         // and quality bound without it, so the two rows differ only in whether stepping back is
         // allowed.
         r.singleMoveAttempt = 1;
         return MoveSetup{mid(f), Point3{2.9, 2.0, 2.0}};
       },
       kRemeshShape, std::nullopt},
      {"surface vertex with a given target steps back until the surface allows it",
       [&](PlaneLattice& f, LocalRemesher& r) {
         r.minSurfaceQuality = 0.5;
         return MoveSetup{mid(f), Point3{2.9, 2.0, 2.0}};
       },
       kRemeshApplied, std::nullopt, true},
      // No surface triangle gives a target: the vertex must not be dragged toward the
      // origin.
      {"interior vertex without a target",
       [](PlaneLattice& f, LocalRemesher& r) {
         // The quality bound is set so that the refusal comes from the missing target and not from
         // the missing criterion, which has its own row below.
         r.minSurfaceQuality = 0.1;
         return MoveSetup{f.Id(2, 2, 1), std::nullopt};
       },
       kRemeshRefused, std::nullopt},
      {"no criterion to judge a computed target by",
       [&](PlaneLattice& f, LocalRemesher&) {
         return MoveSetup{mid(f), std::nullopt};
       },
       kRemeshRefused, std::nullopt},
      {"frozen vertex",
       [](PlaneLattice& f, LocalRemesher&) {
         const int v = f.Id(2, 2, 1);
         // Ids start at 1 while the flag array starts at 0, hence v - 1.
         f.k.mesh.vertexFlags[v - 1] |= kVertexFrozen;
         return MoveSetup{v, Point3{2.1, 2.0, 1.0}};
       },
       kRemeshRefused, std::nullopt},
  };
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row gets a new lattice and context, because the setups change coordinates, flags and
    // limits that would otherwise leak into the next row.
    PlaneLattice f;
    LocalRemesher r(f.k);
    r.minVolume = 1e-12;
    // The setup has to run before the snapshots below: featureLine itself shifts the vertex to x =
    // 1.8, and an earlier snapshot would count that as part of the move.
    const MoveSetup s = c.setup(f, r);
    const Point3 start = At(f.k, s.v);
    const std::vector<int> tetras = TetraArray(f.k);
    const int t = f.k.mesh.vertexTetra[s.v - 1];
    // Move wants the position of the vertex in the tetrahedron counted from 1, so a vertex stored
    // third gives 2 + 1 = 3. If t did not hold the vertex, find would stop at the end and give 5,
    // which Move rejects as a bad argument.
    const int local = static_cast<int>(std::find(TV(f.k, t), TV(f.k, t) + 4, s.v) - TV(f.k, t)) + 1;
    int done = -1;
    // The return code is 0 for refused moves too; the result is read from outcome and done.
    // Starting done at -1 exposes a call that never writes it.
    ASSERT_EQ(r.Move(t, local, s.target ? s.target->data() : nullptr, &done), 0);
    EXPECT_EQ(r.outcome, c.outcome);
    EXPECT_EQ(done, c.outcome == kRemeshApplied ? 1 : 0);
    const Point3 end = At(f.k, s.v);
    if (c.end) {
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(end[i], (*c.end)[i], 1e-12) << "axis " << i;
    } else if (c.stepped) {
      // end = start + f x (target - start) with f one of 0.9 .. 0.1.
      const double fraction = (end[0] - start[0]) / ((*s.target)[0] - start[0]);
      // Ten times an allowed factor is a whole number. From x = 2 towards 2.9, a factor of 0.4
      // ends at 2.36; the fraction is 0.36 / 0.9 = 0.4, and 4 equals its rounded value.
      EXPECT_NEAR(fraction * 10.0, std::round(fraction * 10.0), 1e-9);
      EXPECT_GE(fraction, 0.1 - 1e-12);
      EXPECT_LE(fraction, 0.9 + 1e-12);
      EXPECT_DOUBLE_EQ(end[1], start[1]);
      EXPECT_DOUBLE_EQ(end[2], start[2]);
    } else {
      // The comparison is exact, with no tolerance: a move that is not applied has to put back the
      // very same coordinates, however many trial positions it went through.
      EXPECT_EQ(end, start);
      EXPECT_EQ(TetraArray(f.k), tetras);
    }
    EXPECT_MESH_VALID(f.k);
  }
}

struct InsertCase {
  std::string name;
  // Sets up the lattice and the context; returns the edge (a, b).
  std::function<std::pair<int, int>(PlaneLattice&, LocalRemesher&)> setup;
  // Kind given to the appended vertex. The rows pair kKindSurface with surface edges and
  // kKindVolume with interior ones.
  int pointKind;
  int outcome;
};

TEST(LocalRemesherInsert, SplitsInteriorAndSurfaceEdges) {
  const std::vector<InsertCase> cases = {
      {"interior edge",
       [](PlaneLattice& f, LocalRemesher&) {
         return std::pair{f.Id(2, 2, 1), f.Id(3, 2, 1)};
       },
       kKindVolume, kRemeshApplied},
      {"manifold surface edge",
       [](PlaneLattice& f, LocalRemesher&) {
         return std::pair{f.Id(2, 2, f.plane), f.Id(3, 2, f.plane)};
       },
       kKindSurface, kRemeshApplied},
      {"diagonal surface edge",
       [](PlaneLattice& f, LocalRemesher&) {
         return PlaneDiagonals(f, 1, 1).first;
       },
       kKindSurface, kRemeshApplied},
      {"edge in the kernel's edge work set",
       [](PlaneLattice& f, LocalRemesher&) {
         const int a = f.Id(2, 2, 1), b = f.Id(3, 2, 1);
         // The ASSERT macros return without a value, so a lambda that returns a pair has to use
         // EXPECT here.
         EXPECT_EQ(KernelMesh::AddWorkSetEdgeIds(f.k, a, b), 0);
         return std::pair{a, b};
       },
       kKindVolume, kRemeshRefused},
      {"frozen surface edge",
       [](PlaneLattice& f, LocalRemesher&) {
         const int a = f.Id(2, 2, f.plane), b = f.Id(3, 2, f.plane);
         f.k.mesh.edgeFlags[f.Edge(a, b) - 1] |= kEdgeFrozen;
         return std::pair{a, b};
       },
       kKindSurface, kRemeshRefused},
      {"new surface edge too short",
       [](PlaneLattice& f, LocalRemesher& r) {
         // The bound is on the squared length. From the middle of a unit edge to an apex one row
         // away it is 0.5 x 0.5 + 1 x 1 = 1.25, which is below 1.5.
         r.minSquaredLength = 1.5;  // the new sides to the triangles' apexes are ~1.1 long
         return std::pair{f.Id(2, 2, f.plane), f.Id(3, 2, f.plane)};
       },
       kKindSurface, kRemeshRefused},
  };
  for (const InsertCase& c : cases) {
    SCOPED_TRACE(c.name);
    PlaneLattice f;
    LocalRemesher r(f.k);
    r.minVolume = 1e-12;
    const auto [a, b] = c.setup(f, r);
    // This must be read before Insert, since a successful split removes the edge and the lookup
    // would then give 0 for both kinds of edge.
    const bool surface = f.Edge(a, b) != 0;
    const int trianglesBefore = LiveTriangleCount(f.k);
    const std::vector<int> tetras = TetraArray(f.k);
    const int p = test::AddVertex(f.k, 0.5 * (P(f.k, a)[0] + P(f.k, b)[0]), 0.5 * (P(f.k, a)[1] + P(f.k, b)[1]),
                                  0.5 * (P(f.k, a)[2] + P(f.k, b)[2]), c.pointKind);
    const int t = TetraOfPair(f.k, a, b);
    ASSERT_NE(t, 0);
    int done = -1;
    ASSERT_EQ(r.Insert(p, t, -LocalEdge(f.k, t, a, b), &done), 0);  // the sign is ignored
    EXPECT_EQ(r.outcome, c.outcome);
    EXPECT_EQ(done, c.outcome == kRemeshApplied ? 1 : 0);
    if (c.outcome == kRemeshApplied) {
      // After a split no tetrahedron may still hold both ends; each end must instead share one
      // with p.
      EXPECT_EQ(TetraOfPair(f.k, a, b), 0);
      EXPECT_NE(TetraOfPair(f.k, a, p), 0);
      EXPECT_NE(TetraOfPair(f.k, p, b), 0);
      if (surface) {
        EXPECT_EQ(f.Edge(a, b), 0);
        EXPECT_NE(f.Edge(a, p), 0);
        EXPECT_NE(f.Edge(p, b), 0);
        // Both triangles at the edge are cut in two, so two become four.
        EXPECT_EQ(LiveTriangleCount(f.k), trianglesBefore + 2);
      } else {
        EXPECT_EQ(LiveTriangleCount(f.k), trianglesBefore);
      }
    } else {
      EXPECT_EQ(TetraArray(f.k), tetras);
      EXPECT_EQ(f.k.mesh.vertexTetra[p - 1], 0);  // the caller's vertex stays, unused
    }
    EXPECT_MESH_VALID(f.k);
  }
}

TEST(LocalRemesherMove, RecordsFlippedTrianglesAndFailedTetrahedra) {
  // The surface vertex pushed past its neighbour along x: its triangles on that side
  // flip and its ball inverts, so the single attempt fails without repair.
  PlaneLattice f;
  LocalRemesher r(f.k);
  r.minVolume = 1e-12;
  // Without repair the inverted ball is reported as it is found, and the outcome is
  // kRemeshNotRepaired.
  r.noRepair = 1;
  r.singleMoveAttempt = 1;
  r.recordFlippedTriangles = 1;
  r.recordFailedTetras = 1;
  const int v = f.Id(2, 2, f.plane);
  const int t = f.k.mesh.vertexTetra[v - 1];
  const int local = static_cast<int>(std::find(TV(f.k, t), TV(f.k, t) + 4, v) - TV(f.k, t)) + 1;
  const std::vector<double> coordinates = Coordinates(f.k);
  const std::vector<int> tetras = TetraArray(f.k);
  // The vertex starts at x = 2 and its neighbour sits at x = 3, so 3.5 overshoots it by half a
  // cell.
  const double target[3] = {3.5, 2.0, 2.0};
  int done = -1;
  ASSERT_EQ(r.Move(t, local, target, &done), 0);
  EXPECT_EQ(done, 0);
  EXPECT_EQ(r.outcome, kRemeshNotRepaired);
  // An empty list would let the loop below pass without checking anything. List items are counted
  // from 1.
  ASSERT_GT(r.SecondListSize(), 0);
  for (int i = 1; i <= r.SecondListSize(); ++i) {
    const int* tv = TriangleVertices(f.k.mesh, r.SecondListItem(i));
    EXPECT_TRUE(tv[0] == v || tv[1] == v || tv[2] == v) << "triangle " << r.SecondListItem(i);
  }
  ASSERT_GT(r.ListSize(), 0);
  for (int i = 1; i <= r.ListSize(); ++i) {
    const int* tv = TV(f.k, r.ListItem(i));
    EXPECT_NE(std::find(tv, tv + 4, v), tv + 4) << "tetra " << r.ListItem(i);
  }
  // The recorded ids describe a trial state; the mesh itself must be back to the coordinates and
  // tetrahedra from before the call.
  EXPECT_EQ(Coordinates(f.k), coordinates);
  EXPECT_EQ(TetraArray(f.k), tetras);
  EXPECT_MESH_VALID(f.k);
}

TEST(LocalRemesherLocalOperators, BadArguments) {
  PlaneLattice f(2);
  LocalRemesher r(f.k);
  const double target[3] = {1.0, 1.0, 1.0};
  // A value other than 0 lets the check after the second call prove that Move clears done even
  // when it rejects its arguments.
  int done = 5;
  EXPECT_EQ(r.Move(1, 1, target, nullptr), -1);
  EXPECT_EQ(r.Move(0, 1, target, &done), -1);
  EXPECT_EQ(done, 0);
  // Local vertices run from 1 to 4 and local edges from 1 to 6, so 5 here and 7 below are the
  // first values past the range. In the same way, a count plus one is the first id past the end of
  // the mesh.
  EXPECT_EQ(r.Move(1, 5, target, &done), -1);
  EXPECT_EQ(r.Insert(1, 1, 7, &done), -1);
  EXPECT_EQ(r.Insert(f.k.mesh.vertexCount + 1, 1, 1, &done), -1);
  EXPECT_EQ(r.Swap(f.k.mesh.tetraCount + 1, 1, &done), -1);
  EXPECT_EQ(r.Swap(1, 0, &done), -1);
  EXPECT_EQ(r.SplitSurfaceTriangle(1, 1, 0, &done), -1);
  EXPECT_EQ(r.ShellSwapLoop(0, 1, &done), -1);
  EXPECT_EQ(r.ShellEdgeOperator(1, f.k.mesh.vertexCount + 1, &done), -1);
  EXPECT_EQ(done, 0);
}

}  // namespace
}  // namespace kyt::kernel::localops
