// Edge collapse of the local remeshing context: every outcome code from the surface
// checks, the feature-line rules and the ball collapse; the direction of the signed edge.
#include <cmath>
#include <functional>
#include <string>

#include "foundation/mesh/mesh_access.hpp"
#include "foundation/connectivity/entity_creation.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/connectivity/work_sets.hpp"
#include "foundation/containers/allocator.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/location/tetra_lookups.hpp"
#include "kernel/operations/remeshing/remesher_fixture.hpp"

namespace kyt::kernel::remeshtest {
namespace {

// Copies the whole vertex array, four ids per slot, so a comparison before and after covers the
// slot count and order as well as the ids. A refused collapse has to leave all of it identical.
std::vector<int> Tetras(const Kernel& k) {
  return std::vector<int>(k.mesh.tetraVertices, k.mesh.tetraVertices + 4 * k.mesh.tetraCount);
}

// Gives the edges one common topological edge, which respectTopoEdges locks.
void LockEdges(PlaneLattice& f, std::initializer_list<std::pair<int, int>> edges) {
  // All pairs get the same topo edge, so consecutive edges form one line. The function returns
  // void because ASSERT_NE needs that.
  const int topo = TopoModel::NewEmptyTopoEdge(f.k);
  for (const auto& [u, w] : edges) {
    const int e = f.Edge(u, w);
    ASSERT_NE(e, 0) << u << "-" << w;
    KernelMesh::SetEdgeTopoEdge(f.k, e, topo);
  }
}

// The setup runs after Reset and after minVolume is set, so the parameters it writes are the ones
// the collapse sees. Only kRemeshApplied goes with a done value of 1; the other outcomes expect 0
// and an unchanged mesh.
struct CollapseCase {
  std::string name;
  // Sets up the lattice and the context, returns the pair (a goes, b stays).
  std::function<std::pair<int, int>(PlaneLattice&, LocalRemesher&)> setup;
  int outcome;
};

TEST(LocalRemesherCollapse, OutcomeOfEachCheck) {
  // Turns degrees into the radians std::tan expects; ridgeAngle itself is given in degrees.
  const double degrees = 3.14159265358979323846 / 180.0;
  // On the surface plane: a in the middle, c and d its neighbours along x, e along y.
  auto mid = [](PlaneLattice& f) { return f.Id(2, 2, f.plane); };
  auto xm = [](PlaneLattice& f) { return f.Id(1, 2, f.plane); };
  auto xp = [](PlaneLattice& f) { return f.Id(3, 2, f.plane); };
  auto yp = [](PlaneLattice& f) { return f.Id(2, 3, f.plane); };
  // A feature line c - a - d that turns at a by `turn` degrees (a moved off the line in
  // the plane), with ridgeAngle 15.
  auto featureLine = [&](PlaneLattice& f, LocalRemesher& r, double turn) {
    // The neighbours lie one unit away on either side, so lifting a by tan(turn / 2) inclines each
    // half of the line by turn / 2. For a turn of 10 the shift is tan(5 degrees), about 0.087, and
    // the two halves together turn by 10.
    MutableP(f.k, mid(f))[1] += std::tan(0.5 * turn * degrees);
    // With exactly two locked edges, a is an inner vertex of the line, neither its end nor a
    // corner, so the angle decides whether it may go.
    LockEdges(f, {{mid(f), xm(f)}, {mid(f), xp(f)}});
    r.respectTopoEdges = 1;
    r.ridgeAngle = 15.0;
  };
  const std::vector<CollapseCase> cases = {
      {"interior vertex",
       [](PlaneLattice& f, LocalRemesher&) {
         // Layer 1 lies off the surface plane, so the surface checks have no triangles at this
         // vertex to judge.
         return std::pair{f.Id(2, 2, 1), f.Id(3, 2, 1)};
       },
       kRemeshApplied},
      {"surface vertex within the plane",
       [&](PlaneLattice& f, LocalRemesher&) {
         return std::pair{mid(f), xp(f)};
       },
       kRemeshApplied},
      {"frozen vertex",
       [&](PlaneLattice& f, LocalRemesher&) {
         // Ids count from 1 and the flag arrays from 0, hence the - 1. The flag sits on a, the
         // vertex that would disappear.
         f.k.mesh.vertexFlags[mid(f) - 1] |= kVertexFrozen;
         return std::pair{mid(f), xp(f)};
       },
       kRemeshRefused},
      {"frozen edge",
       [&](PlaneLattice& f, LocalRemesher&) {
         f.k.mesh.edgeFlags[f.Edge(mid(f), xp(f)) - 1] |= kEdgeFrozen;
         return std::pair{mid(f), xp(f)};
       },
       kRemeshRefused},
      {"corner of three feature edges",
       [&](PlaneLattice& f, LocalRemesher& r) {
         // Three feature edges meet at a. Removing it would drag the lines to xm and yp over to
         // xp, so the corner has to stay even though the target lies on one of the lines.
         LockEdges(f, {{mid(f), xm(f)}, {mid(f), xp(f)}, {mid(f), yp(f)}});
         r.respectTopoEdges = 1;
         return std::pair{mid(f), xp(f)};
       },
       kRemeshRefused},
      {"end of a feature line",
       [&](PlaneLattice& f, LocalRemesher& r) {
         // A single locked edge makes a the end of its line; collapsing along that edge would
         // shorten the line.
         LockEdges(f, {{mid(f), xp(f)}});
         r.respectTopoEdges = 1;
         return std::pair{mid(f), xp(f)};
       },
       kRemeshRefused},
      {"feature line turning by 10 degrees, along it",
       [&](PlaneLattice& f, LocalRemesher& r) {
         featureLine(f, r, 10.0);
         return std::pair{mid(f), xp(f)};
       },
       kRemeshApplied},
      {"feature line turning by 20 degrees",
       [&](PlaneLattice& f, LocalRemesher& r) {
         featureLine(f, r, 20.0);
         return std::pair{mid(f), xp(f)};
       },
       kRemeshRidge},
      {"feature line, toward a vertex off it",
       [&](PlaneLattice& f, LocalRemesher& r) {
         // The turn of 10 degrees is within the ridge angle, so the refusal comes from the target
         // alone: yp is not on the line.
         featureLine(f, r, 10.0);
         return std::pair{mid(f), yp(f)};
       },
       kRemeshRefused},
      {"surface not coplanar around the vertex",
       [&](PlaneLattice& f, LocalRemesher& r) {
         // Raising xp by 0.3 makes the edge from a climb about 17 degrees, far beyond the ridge
         // angle of 1. The collapse goes the other way, toward xm, so the bend around a is what is
         // tested, not the position of the target.
         MutableP(f.k, xp(f))[2] += 0.3;
         r.ridgeAngle = 1.0;
         return std::pair{mid(f), xm(f)};
       },
       kRemeshRidge},
      {"another topo face",
       [&](PlaneLattice& f, LocalRemesher& r) {
         // The new topo face has no triangles, so the triangles around a cannot belong to the face
         // the context asks for.
         r.topoFace = TopoModel::NewEmptyTopoFace(f.k);
         return std::pair{mid(f), xp(f)};
       },
       kRemeshRefused},
      {"new surface edge too short",
       [&](PlaneLattice& f, LocalRemesher& r) {
         // The limits are squared lengths: 1.5 lies between a unit side, 1, and the diagonal of a
         // unit square, 2.
         r.minSquaredLength = 1.5;
         return std::pair{mid(f), xp(f)};
       },
       kRemeshRefused},
      {"new surface edge too long",
       [&](PlaneLattice& f, LocalRemesher& r) {
         // Collapsing a joins xm to xp. They are two units apart, so the squared length is 4, over
         // the limit of 3.
         r.maxSquaredLength = 3.0;
         return std::pair{mid(f), xp(f)};
       },
       kRemeshRefused},
      {"new surface edge in the edge key table",
       [&](PlaneLattice& f, LocalRemesher&) {
         // The tables are reset before the key goes in, since a later reset would drop it. The key
         // is the pair xm-xp, the very edge this collapse would create.
         EXPECT_EQ(KernelMesh::ResetKeyTables(f.k), 0);
         const int pair[2] = {xm(f), xp(f)};
         EXPECT_EQ(KernelMesh::AddEdgeKey(f.k, pair), 0);
         return std::pair{mid(f), xp(f)};
       },
       kRemeshRefused},
      {"surface mode off the surface",
       [](PlaneLattice& f, LocalRemesher& r) {
         r.surfaceMode = 1;
         return std::pair{f.Id(2, 2, 1), f.Id(3, 2, 1)};
       },
       kRemeshRefused},
      {"boundary-layer vertex kept",
       [](PlaneLattice& f, LocalRemesher& r) {
         // The request has to come first because the next statement writes into the array it
         // provides.
         EXPECT_EQ(KernelMesh::RequestVertexLayerOrigins(f.k), 0);
         f.k.mesh.vertexLayerOrigins[f.Id(2, 2, 1) - 1] = 7;
         r.keepLayerVertices = 1;
         return std::pair{f.Id(2, 2, 1), f.Id(3, 2, 1)};
       },
       kRemeshRefused},
      {"surface shape below the floor",
       [&](PlaneLattice& f, LocalRemesher& r) {
         r.minSurfaceQuality = 0.99;
         return std::pair{mid(f), xp(f)};
       },
       kRemeshShape},
      {"surface triangle turned upright",
       [&](PlaneLattice& f, LocalRemesher& r) {
         r.recordFlippedTriangles = 1;
         // The target lies straight above (3, 3). A surface triangle that keeps the side (3,
         // 2)-(3, 3) would get it as third corner and stand at a right angle to the plane.
         return std::pair{mid(f), f.Id(3, 3, f.plane + 1)};
       },
       kRemeshShape},
      {"blocked ball collapse without repair",
       [](PlaneLattice& f, LocalRemesher& r) {
         // With noRepair set, a ball that cannot collapse directly ends the attempt with its own
         // outcome code, distinct from a refusal by the surface checks.
         r.noRepair = 1;
         return std::pair{f.Id(2, 2, 1), f.Id(3, 3, 1)};
       },
       kRemeshNotRepaired},
  };
  // Each case needs a fresh lattice and context, because the setups move points, set flags and add
  // topology that Reset of the context does not undo in the mesh.
  for (const CollapseCase& c : cases) {
    SCOPED_TRACE(c.name);
    PlaneLattice f;
    LocalRemesher r(f.k);
    r.Reset();
    // Has to follow Reset, which puts every double parameter back to 0.
    r.minVolume = 1e-9;
    const auto [a, b] = c.setup(f, r);
    // Some setups move vertices. Checking here shows that an inverted tetrahedron found later
    // comes from the collapse and not from the setup.
    ExpectAllPositive(f.k);
    const std::vector<int> before = Tetras(f.k);
    const int liveBefore = f.LiveVertexCount();
    // Starts at -1 so that the check for 0 proves a refused collapse writes the flag too.
    int done = -1;
    // A refusal is not an error: the call still returns 0 and the reason is in r.outcome.
    ASSERT_EQ(CollapsePair(r, a, b, &done), 0);
    EXPECT_EQ(r.outcome, c.outcome);
    EXPECT_EQ(done, c.outcome == kRemeshApplied ? 1 : 0);
    if (c.outcome == kRemeshApplied) {
      // The removed vertex is either flagged or its slot is already past the end of the array. The
      // count is tested first so that the flag is read only for a slot within it.
      EXPECT_TRUE(a > f.k.mesh.vertexCount || (f.k.mesh.vertexFlags[a - 1] & kVertexDeleted));
      EXPECT_EQ(f.LiveVertexCount(), liveBefore - 1);
      for (int t = 1; t <= f.k.mesh.triangleCount; ++t) {
        // Deleted slots may still hold the old ids, so only live triangles are checked for a.
        if (f.k.mesh.triangleFlags[t - 1] & kTriangleDeleted) continue;
        const int* tv = TriangleVertices(f.k.mesh, t);
        EXPECT_TRUE(tv[0] != a && tv[1] != a && tv[2] != a) << "triangle " << t;
      }
    } else {
      EXPECT_EQ(Tetras(f.k), before);
      EXPECT_EQ(f.LiveVertexCount(), liveBefore);
    }
    // The case below the quality floor also ends in kRemeshShape, but it does not ask for
    // recording, so both conditions are needed. The recorded triangle still contains a, because
    // the collapse was not carried out.
    if (c.outcome == kRemeshShape && r.recordFlippedTriangles) {
      ASSERT_EQ(r.SecondListSize(), 1);
      const int* tv = TriangleVertices(f.k.mesh, r.SecondListItem(1));
      EXPECT_TRUE(tv[0] == a || tv[1] == a || tv[2] == a);
    } else {
      EXPECT_EQ(r.SecondListSize(), 0);
    }
    ExpectAllPositive(f.k);
    ExpectNoDeletedVertexInUse(f.k);
    // The box is 4 x 4 x 4 and the vertices moved or removed lie inside it, so the tetrahedra
    // divide the volume differently but still sum to 64.
    EXPECT_NEAR(TotalVolume(f.k), 64.0, 1e-9);
    EXPECT_MESH_VALID(f.k);
  }
}

// The sign of the local edge chooses which end goes.
TEST(LocalRemesherCollapse, NegativeEdgeCollapsesTheOtherEnd) {
  for (const int sign : {1, -1}) {
    SCOPED_TRACE(sign);
    PlaneLattice f;
    LocalRemesher r(f.k);
    r.Reset();
    r.minVolume = 1e-9;
    const int u = f.Id(2, 2, 1), w = f.Id(2, 3, 1);
    int t = 0;
    ASSERT_EQ(KernelMesh::FindTetraWithEdge(f.k, u, w, 0, &t), 0);
    const int pair[2] = {u, w};
    // The result is itself signed by the order of u and w. If u is the first corner and w the
    // third, k is -3: passing -3 removes u, and passing 3 removes w.
    const int k = TetEdgeOfPair(TV(f.k, t), pair);
    ASSERT_NE(k, 0);
    int done = 0;
    ASSERT_EQ(r.Collapse(t, sign * k, &done), 0);
    ASSERT_EQ(done, 1);
    const int gone = sign > 0 ? u : w, kept = sign > 0 ? w : u;
    EXPECT_TRUE(f.k.mesh.vertexFlags[gone - 1] & kVertexDeleted);
    EXPECT_FALSE(f.k.mesh.vertexFlags[kept - 1] & kVertexDeleted);
    // The tetrahedron stored for the kept vertex may have been one that vanished with the edge, so
    // the entry must not be left at 0.
    EXPECT_NE(f.k.mesh.vertexTetra[kept - 1], 0);
    ExpectNoDeletedVertexInUse(f.k);
    EXPECT_MESH_VALID(f.k);
  }
}

// Each condition that makes a surface edge a feature edge, and its counterpart that does
// not, on the edge (2,2)-(3,2) of the surface plane.
TEST(LocalRemesherCollapse, LockedEdgeConditions) {
  struct LockCase {
    std::string name;
    std::function<void(PlaneLattice&, LocalRemesher&, int e)> setup;
    bool locked;
  };
  // The two triangles of an edge are asked for by position, counted from 1.
  auto triangles = [](PlaneLattice& f, int e) {
    return std::pair{KernelMesh::GetEdgeTriangle(f.k, e, 1), KernelMesh::GetEdgeTriangle(f.k, e, 2)};
  };
  const std::vector<LockCase> cases = {
      {"plain implicit edge of two triangles", [](PlaneLattice&, LocalRemesher&, int) {}, false},
      {"topo edge respected",
       [](PlaneLattice& f, LocalRemesher& r, int e) {
         KernelMesh::SetEdgeTopoEdge(f.k, e, TopoModel::NewEmptyTopoEdge(f.k));
         r.respectTopoEdges = 1;
       },
       true},
      {"topo edge not respected",
       [](PlaneLattice& f, LocalRemesher&, int e) {
         KernelMesh::SetEdgeTopoEdge(f.k, e, TopoModel::NewEmptyTopoEdge(f.k));
       },
       false},
      {"explicit edge, implicit ones only",
       [](PlaneLattice& f, LocalRemesher& r, int e) {
         // The complement is an int after promotion, so it is cast back to the width of the flags.
         f.k.mesh.edgeFlags[e - 1] &= static_cast<std::uint8_t>(~kEdgeImplicit);
         r.implicitEdgesOnly = 1;
       },
       true},
      {"implicit edge, implicit ones only", [](PlaneLattice&, LocalRemesher& r, int) { r.implicitEdgesOnly = 1; },
       false},
      {"two triangles on different topo faces",
       [&](PlaneLattice& f, LocalRemesher& r, int e) {
         // Only the second triangle changes its face, which makes the edge a border between faces
         // without having a topo edge of its own.
         KernelMesh::SetTriangleTopoFace(f.k, triangles(f, e).second, TopoModel::NewEmptyTopoFace(f.k));
         r.respectTopoEdges = 1;
       },
       true},
      {"a triangle of a degenerate pair, folds lock",
       [&](PlaneLattice& f, LocalRemesher& r, int e) {
         const int* tv = TriangleVertices(f.k.mesh, triangles(f, e).first);
         for (int j = 0; j < 3; ++j) {
           // Moves the third corner onto the line y = 2 that carries the edge; a corner at (3, 3),
           // for instance, lands on (3, 2). The triangle then has no area and no usable normal.
           if (tv[j] != f.Id(2, 2, f.plane) && tv[j] != f.Id(3, 2, f.plane)) MutableP(f.k, tv[j])[1] = 2.0;
         }
         r.foldLocksEdges = 1;
       },
       true},
      {"flat pair, folds lock", [](PlaneLattice&, LocalRemesher& r, int) { r.foldLocksEdges = 1; }, false},
      {"triangle labels differ",
       [&](PlaneLattice& f, LocalRemesher& r, int e) {
         ASSERT_EQ(KernelMesh::RequestFaceByteMarks(f.k), 0);
         // The byte marks are indexed by the triangle id itself, unlike the flag arrays, which
         // take id - 1. Only one side gets label 3, so the edge borders the labelled region.
         f.k.mesh.triangleByteMarks[triangles(f, e).first] = 3;
         r.triangleLabel = 3;
       },
       true},
      {"triangle labels agree",
       [&](PlaneLattice& f, LocalRemesher& r, int e) {
         ASSERT_EQ(KernelMesh::RequestFaceByteMarks(f.k), 0);
         f.k.mesh.triangleByteMarks[triangles(f, e).first] = 3;
         f.k.mesh.triangleByteMarks[triangles(f, e).second] = 3;
         r.triangleLabel = 3;
       },
       false},
      {"third triangle in surface mode",
       [](PlaneLattice& f, LocalRemesher& r, int) {
         const int w = f.Id(3, 2, f.plane + 1);
         // Replaces only the kind bits and keeps the vertex's other flags, so that the vertex
         // above the plane counts as a surface vertex before a triangle uses it.
         f.k.mesh.vertexFlags[w - 1] =
             static_cast<std::uint8_t>((f.k.mesh.vertexFlags[w - 1] & ~kVertexKindMask) | kKindSurface);
         int t = 0;
         ASSERT_EQ(KernelMesh::NewTriangleFromIds(f.k, f.Id(2, 2, f.plane), f.Id(3, 2, f.plane), w, &t), 0);
         r.surfaceMode = 1;
       },
       true},
  };
  for (const LockCase& c : cases) {
    SCOPED_TRACE(c.name);
    PlaneLattice f;
    LocalRemesher r(f.k);
    const int e = f.Edge(f.Id(2, 2, f.plane), f.Id(3, 2, f.plane));
    ASSERT_NE(e, 0);
    // The cases rely on the edge starting out implicit; the explicit one clears that flag itself.
    ASSERT_TRUE(f.k.mesh.edgeFlags[e - 1] & kEdgeImplicit);
    c.setup(f, r, e);
    EXPECT_EQ(r.IsLockedEdge(e), c.locked);
  }
  // An edge without triangles is always locked.
  PlaneLattice f;
  LocalRemesher r(f.k);
  int bare = 0;
  // The points (1, 1) and (3, 2) are not lattice neighbours, so the new edge has no triangles. The
  // context keeps its defaults, hence no parameter is needed for the lock.
  ASSERT_EQ(KernelMesh::NewEdgeFromIds(f.k, f.Id(1, 1, f.plane), f.Id(3, 2, f.plane), &bare), 0);
  EXPECT_TRUE(r.IsLockedEdge(bare));
}

// A flipped triangle that cannot be recorded is an out-of-memory error, not a refusal.
TEST(LocalRemesherCollapse, FlippedTriangleThatCannotBeRecorded) {
  PlaneLattice f;
  LocalRemesher r(f.k);
  r.Reset();
  r.minVolume = 1e-9;
  // The list is then filled to its capacity with dummy entries, so recording one more triangle has
  // to allocate. With spare room the append would succeed without reaching the failing allocator.
  r.recordFlippedTriangles = 1;
  while (r.flippedTriangles->count < r.flippedTriangles->capacity) ASSERT_NE(IntList::Append(r.flippedTriangles, 1), 0);
  int done = 0;
  {
    ScopedAllocFailure fail(1);
    EXPECT_EQ(CollapsePair(r, f.Id(2, 2, f.plane), f.Id(3, 3, f.plane + 1), &done), -5);
  }
  EXPECT_EQ(done, 0);
  EXPECT_MESH_VALID(f.k);
}

TEST(LocalRemesherCollapse, BadArguments) {
  PlaneLattice f(2);
  LocalRemesher r(f.k);
  // A start value other than 0 shows that an invalid tetrahedron still clears the flag.
  int done = 5;
  EXPECT_EQ(r.Collapse(1, 1, nullptr), -1);
  EXPECT_EQ(r.Collapse(0, 1, &done), -1);
  EXPECT_EQ(done, 0);
  // Local edges run from 1 to 6 with either sign, so 0 and 7 are the nearest values out of range;
  // tetrahedron ids run from 1 to tetraCount.
  EXPECT_EQ(r.Collapse(1, 0, &done), -1);
  EXPECT_EQ(r.Collapse(1, 7, &done), -1);
  EXPECT_EQ(r.Collapse(f.k.mesh.tetraCount + 1, 1, &done), -1);
}

}  // namespace
}  // namespace kyt::kernel::remeshtest
