// Surface edge swap and surface triangle split of the local remeshing context: the flip
// of a diagonal of the surface and the refusals that keep it (topological faces, an
// existing opposite edge, the apex test, locks); the split of a surface triangle into
// three that carry its attributes.
#include <cmath>
#include <functional>
#include <string>

#include "foundation/mesh/mesh_access.hpp"
#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/entity_creation.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/connectivity/work_sets.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "local_ops_fixture.hpp"

namespace kyt::kernel::localops {
namespace {

struct SwapCase {
  std::string name;
  // Runs on the diagonal (a, b) of the square at (1, 1) whose other diagonal is (c, d).
  std::function<void(PlaneLattice&, LocalRemesher&, int a, int b, int c, int d)> setup;
  int outcome;
  // Only the final mesh check depends on this; the outcome and the state of the diagonal are
  // checked in every row.
  bool validAfter = true;  // false when the setup itself spoils the geometry
};

TEST(LocalRemesherSwap, FlipsADiagonalOrRefuses) {
  const std::vector<SwapCase> cases = {
      {"plain flip", [](PlaneLattice&, LocalRemesher&, int, int, int, int) {}, kRemeshApplied},
      {"flip under a quality factor", [](PlaneLattice&, LocalRemesher& r, int, int, int,
                                                         int) { r.ballQualityFactor = 0.5; },
       kRemeshApplied},
      {"triangles on different topological faces",
       [](PlaneLattice& f, LocalRemesher& r, int a, int b, int, int) {
         // Only one of the two triangles at the diagonal moves to a new topological face, so the
         // diagonal now separates two faces.
         const int e = f.Edge(a, b);
         KernelMesh::SetTriangleTopoFace(f.k, KernelMesh::GetEdgeTriangle(f.k, e, 2), TopoModel::NewEmptyTopoFace(f.k));
         r.respectTopoEdges = 1;
       },
       kRemeshRefused},
      {"opposite pair already a surface edge",
       [](PlaneLattice& f, LocalRemesher&, int, int, int c, int d) {
         int e = 0;
         // The setup adds only the edge c-d and leaves the triangles and tetrahedra alone, so the
         // diagonal would still look like that of the plain flip.
         ASSERT_EQ(KernelMesh::NewEdgeFromIds(f.k, c, d, &e), 0);
       },
       kRemeshRefused},
      {"opposite pair in the edge key table",
       [](PlaneLattice& f, LocalRemesher&, int, int, int c, int d) {
         // The reset comes before the key is added. The pair is then known through the key table
         // alone, without a surface edge, which separates this row from the one above.
         ASSERT_EQ(KernelMesh::ResetKeyTables(f.k), 0);
         const int pair[2] = {c, d};
         ASSERT_EQ(KernelMesh::AddEdgeKey(f.k, pair), 0);
       },
       kRemeshRefused},
      // a pushed along the diagonal past the line (c, d): the quadrilateral is no longer
      // convex and the new triangle (c, a, d) would face down.
      {"new triangles facing away from the apex",
       [](PlaneLattice& f, LocalRemesher&, int a, int b, int, int) {
         // The centre of the square is at 0.5 of the diagonal, so 0.6 passes it. With a = (1, 1)
         // and b = (2, 2), a lands on (1.6, 1.6), where x + y = 3.2 lies beyond the line x + y = 3
         // through c and d. Each pass reads and writes its own axis only, so updating a in place
         // is sound.
         for (int i = 0; i < 2; ++i) MutableP(f.k, a)[i] += 0.6 * (P(f.k, b)[i] - P(f.k, a)[i]);
       },
       kRemeshShape, false},
      {"frozen triangle",
       [](PlaneLattice& f, LocalRemesher&, int a, int b, int, int) {
         // Freezing one of the two triangles is enough to block the flip.
         f.k.mesh.triangleFlags[KernelMesh::GetEdgeTriangle(f.k, f.Edge(a, b), 1) - 1] |= kTriangleFrozen;
       },
       kRemeshRefused},
      {"surface bent beyond the ridge angle",
       [](PlaneLattice& f, LocalRemesher& r, int, int, int c, int) {
         // Vertex c lies about 0.71 from the line (a, b), so lifting it by 0.5 bends the surface
         // there by about 35 degrees, well over the limit of 10.
         MutableP(f.k, c)[2] += 0.5;
         r.ridgeAngle = 10.0;
       },
       kRemeshRidge, false},
  };
  for (const SwapCase& sc : cases) {
    SCOPED_TRACE(sc.name);
    PlaneLattice f;
    LocalRemesher r(f.k);
    r.minVolume = 1e-12;
    const auto [diagonal, other] = PlaneDiagonals(f, 1, 1);
    const auto [a, b] = diagonal;
    const auto [c, d] = other;
    sc.setup(f, r, a, b, c, d);
    // The snapshot follows the setup and precedes the swap, so a difference can only come from
    // Swap.
    const std::vector<int> tetras = TetraArray(f.k);
    const int t = TetraOfPair(f.k, a, b);
    ASSERT_NE(t, 0);
    int done = -1;
    // The edge is passed as a tetrahedron of its shell and its local number in that tetrahedron; a
    // refusal still returns 0.
    ASSERT_EQ(r.Swap(t, LocalEdge(f.k, t, a, b), &done), 0);
    EXPECT_EQ(r.outcome, sc.outcome);
    EXPECT_EQ(done, sc.outcome == kRemeshApplied ? 1 : 0);
    if (sc.outcome == kRemeshApplied) {
      EXPECT_EQ(f.Edge(a, b), 0);
      EXPECT_EQ(TetraOfPair(f.k, a, b), 0);
      const int cd = f.Edge(c, d);
      ASSERT_NE(cd, 0);
      // The new diagonal must be shared by exactly two triangles, or the surface would have a gap
      // or a branch there.
      EXPECT_EQ(KernelMesh::CountEdgeTriangles(f.k, cd), 2);
    } else {
      EXPECT_EQ(TetraArray(f.k), tetras);
      EXPECT_NE(f.Edge(a, b), 0);
    }
    if (sc.validAfter) EXPECT_MESH_VALID(f.k);
  }
}

TEST(LocalRemesherSwap, LengthBoundsOfTheNewEdge) {
  // |ab|^2 = 2; c is pushed away from d so that |cd|^2 is about 2.9. A new edge must not
  // be too short, nor too long unless the old one was too long already.
  struct Row {
    // Both bounds are on squared lengths. A maximum of 0.0 refuses nothing, because the old edge
    // exceeds it as well.
    double minSquared, maxSquared;
    int outcome;
  };
  // With |cd|^2 near 2.9, the rows read: below 3.0, too short; above 2.2 while the old 2 is not,
  // too long; above 1.9 but so is the old 2, allowed; between 2.5 and 3.5, allowed.
  for (const Row& row : {Row{3.0, 0.0, kRemeshRefused}, Row{0.0, 2.2, kRemeshRefused}, Row{0.0, 1.9, kRemeshApplied},
                         Row{2.5, 3.5, kRemeshApplied}}) {
    SCOPED_TRACE(testing::Message() << row.minSquared << " " << row.maxSquared);
    PlaneLattice f;
    LocalRemesher r(f.k);
    r.minVolume = 1e-12;
    r.minSquaredLength = row.minSquared;
    r.maxSquaredLength = row.maxSquared;
    const auto [diagonal, other] = PlaneDiagonals(f, 1, 1);
    const auto [c, d] = other;
    double away[2] = {P(f.k, c)[0] - P(f.k, d)[0], P(f.k, c)[1] - P(f.k, d)[1]};
    const double norm = std::hypot(away[0], away[1]);
    // The direction is fixed before the loop, so moving c does not disturb it. The length grows
    // from 1.414 to 1.714, whose square is 2.94. Only x and y change, which keeps c in the plane.
    for (int i = 0; i < 2; ++i) MutableP(f.k, c)[i] += 0.3 * away[i] / norm;
    const int t = TetraOfPair(f.k, diagonal.first, diagonal.second);
    int done = -1;
    ASSERT_EQ(r.Swap(t, LocalEdge(f.k, t, diagonal.first, diagonal.second), &done), 0);
    EXPECT_EQ(r.outcome, row.outcome);
    EXPECT_MESH_VALID(f.k);
  }
}

TEST(LocalRemesherSplitSurfaceTriangle, ThreeTrianglesCarryTheAttributes) {
  PlaneLattice f;
  LocalRemesher r(f.k);
  r.minVolume = 1e-12;
  // The byte marks are an optional array and have to be requested before the test writes to it.
  ASSERT_EQ(KernelMesh::RequestFaceByteMarks(f.k), 0);
  const auto [diagonal, other] = PlaneDiagonals(f, 1, 1);
  const int e = f.Edge(diagonal.first, diagonal.second);
  const int tri = KernelMesh::GetEdgeTriangle(f.k, e, 1);
  // The ids are copied because the split deletes this triangle, while the checks at the end still
  // need its vertices in their old order.
  const int stored[3] = {TriangleVertices(f.k.mesh, tri)[0], TriangleVertices(f.k.mesh, tri)[1],
                         TriangleVertices(f.k.mesh, tri)[2]};
  const int face = TopoModel::NewEmptyTopoFace(f.k);
  KernelMesh::SetTriangleTopoFace(f.k, tri, face);
  f.k.mesh.triangleFlags[tri - 1] |= kTriangleImplicit;
  // Byte marks are indexed by the triangle id itself, whereas the flags one line up use the id
  // minus 1. Mixing the two would mark a neighbouring triangle.
  f.k.mesh.triangleByteMarks[tri] = 5;
  r.triangleLabel = 5;
  // The context has to name the face the triangle lies on; the refusal test below shows that a
  // different face blocks the split.
  r.topoFace = face;
  double centroid[3] = {0, 0, 0};
  for (int v : stored) {
    for (int i = 0; i < 3; ++i) centroid[i] += P(f.k, v)[i] / 3.0;
  }
  const int p = test::AddVertex(f.k, centroid[0], centroid[1], centroid[2], kKindSurface);
  int t = 0, local = 0;
  ASSERT_EQ(KernelMesh::FindTetraWithVertices(f.k, stored[0], stored[1], stored[2], 0, &t), 0);
  ASSERT_NE(t, 0);
  for (int j = 0; j < 4; ++j) {
    // The one vertex of t outside the triangle gives the local face number, counted from 1: if the
    // third entry is the odd one out, local is 3.
    if (TV(f.k, t)[j] != stored[0] && TV(f.k, t)[j] != stored[1] && TV(f.k, t)[j] != stored[2]) local = j + 1;
  }
  const int before = LiveTriangleCount(f.k);
  int done = -1;
  // The call goes through SurfaceEdgeOperator, while the refusal test calls SplitSurfaceTriangle
  // directly with the same kind of arguments.
  ASSERT_EQ(r.SurfaceEdgeOperator(p, t, local, &done), 0);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(r.outcome, kRemeshApplied);
  EXPECT_TRUE(f.k.mesh.triangleFlags[tri - 1] & kTriangleDeleted);
  // One triangle is deleted and three are added.
  EXPECT_EQ(LiveTriangleCount(f.k), before + 2);
  // Each side of the old triangle with p, in the old orientation (normal up).
  for (int s = 0; s < 3; ++s) {
    const int u = stored[s], w = stored[(s + 1) % 3];
    const int triple[3] = {u, w, p};
    const int created = KernelMesh::FindTriangle(f.k, triple);
    ASSERT_NE(created, 0) << u << " " << w;
    const int* cv = TriangleVertices(f.k.mesh, created);
    // The vertices are read from the created triangle and not from the triple used to look it up,
    // so this tests the orientation that was actually stored.
    EXPECT_GT(f.Normal({cv[0], cv[1], cv[2]})[2], 0.0);
    EXPECT_EQ(KernelMesh::GetTriangleTopoFace(f.k, created), face);
    EXPECT_TRUE(f.k.mesh.triangleFlags[created - 1] & kTriangleImplicit);
    EXPECT_EQ(f.k.mesh.triangleByteMarks[created], 5);
  }
  EXPECT_NE(f.k.mesh.vertexTetra[p - 1], 0);
  EXPECT_MESH_VALID(f.k);
}

TEST(LocalRemesherSplitSurfaceTriangle, Refusals) {
  struct Row {
    std::string name;
    // The setup receives the triangle to be split and, as side, the id of the surface edge it
    // shares with its neighbour.
    std::function<void(PlaneLattice&, LocalRemesher&, int tri, int side)> setup;
    int outcome;
  };
  const std::vector<Row> rows = {
      {"a side carries a split vertex",
       [](PlaneLattice& f, LocalRemesher&, int, int side) {
         // The split tables must exist before a split is recorded. The recorded vertex is an
         // arbitrary one of the lattice; what counts is that the side carries a split at all.
         ASSERT_EQ(KernelMesh::RequestEdgeSplitTables(f.k), 0);
         ASSERT_EQ(KernelMesh::RecordEdgeSplit(f.k, side, f.Id(0, 0, 0)), 0);
       },
       kRemeshRefused},
      {"frozen triangle", [](PlaneLattice& f, LocalRemesher&, int tri,
                             int) { f.k.mesh.triangleFlags[tri - 1] |= kTriangleFrozen; },
       kRemeshRefused},
      {"another topological face",
       [](PlaneLattice& f, LocalRemesher& r, int, int) { r.topoFace = TopoModel::NewEmptyTopoFace(f.k); },
       kRemeshRefused},
      {"new triangles too small", [](PlaneLattice&, LocalRemesher& r, int, int) { r.minTriangleArea = 0.2; },
       kRemeshShape},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    PlaneLattice f;
    LocalRemesher r(f.k);
    r.minVolume = 1e-12;
    const auto [diagonal, other] = PlaneDiagonals(f, 1, 1);
    const int e = f.Edge(diagonal.first, diagonal.second);
    const int tri = KernelMesh::GetEdgeTriangle(f.k, e, 1);
    const int* tv = TriangleVertices(f.k.mesh, tri);
    // The ids are copied before the setup runs, so the centroid and the tetrahedron search do not
    // depend on what it changes.
    const int stored[3] = {tv[0], tv[1], tv[2]};
    row.setup(f, r, tri, e);
    // The centroid divides the triangle, half a unit square, into three equal parts of 0.5 / 3,
    // about 0.167. That is under the minTriangleArea of 0.2 in the last row.
    double centroid[3] = {0, 0, 0};
    for (int v : stored) {
      for (int i = 0; i < 3; ++i) centroid[i] += P(f.k, v)[i] / 3.0;
    }
    const int p = test::AddVertex(f.k, centroid[0], centroid[1], centroid[2], kKindSurface);
    int t = 0, local = 0;
    ASSERT_EQ(KernelMesh::FindTetraWithVertices(f.k, stored[0], stored[1], stored[2], 0, &t), 0);
    for (int j = 0; j < 4; ++j) {
      if (TV(f.k, t)[j] != stored[0] && TV(f.k, t)[j] != stored[1] && TV(f.k, t)[j] != stored[2]) local = j + 1;
    }
    const std::vector<int> tetras = TetraArray(f.k);
    int done = -1;
    ASSERT_EQ(r.SplitSurfaceTriangle(p, t, local, &done), 0);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(r.outcome, row.outcome);
    EXPECT_EQ(TetraArray(f.k), tetras);
    // A refusal must leave the old triangle alive as well as the tetrahedra unchanged.
    EXPECT_FALSE(f.k.mesh.triangleFlags[tri - 1] & kTriangleDeleted);
  }
}

}  // namespace
}  // namespace kyt::kernel::localops
