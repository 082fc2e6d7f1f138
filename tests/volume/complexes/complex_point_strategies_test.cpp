// Strategies 3 and 4 of the complex insertion engine: split points along a missing edge,
// the face recovery through the centroid, and the star of the centroid.
#include <gtest/gtest.h>

#include <vector>

#include "foundation/containers/int_list.hpp"
#include "volume/complexes/complex_fixtures.hpp"

namespace kyt::volume {
namespace {

using kernel::Kernel;
using test::complex_fixtures::Scene;
namespace KernelMesh = kernel::KernelMesh;
namespace fx = test::complex_fixtures;

using fx::Load;

// A vertex counts only while it is live and still belongs to a tetrahedron, so a table entry that
// no tetrahedron uses adds nothing.
int CountKind(const Kernel& k, int kind) {
  int n = 0;
  for (int v = 1; v <= k.mesh.vertexCount; ++v) {
    // The conditional takes the whole && chain as its test, so each vertex adds 1 or 0; liveness
    // comes first and guards the two lookups after it.
    n += IsLiveVertex(k.mesh, v) && VertexTetra(k.mesh, v) != 0 && VertexKind(k.mesh, v) == kind ? 1 : 0;
  }
  return n;
}

// The search answers through t, where 0 means that no tetrahedron holds the edge; a nonzero status
// is recorded as a failure but does not stop the test.
bool HasEdge(Kernel& k, int a, int b) {
  int t = 0;
  EXPECT_EQ(KernelMesh::FindTetraWithEdge(k, a, b, 0, &t), 0);
  return t != 0;
}

TEST(ComplexPointStrategies, TheStarOfTheCentroidReplacesACornerOnlyFilling) {
  Scene s;
  test::BuildCubeFiveTets(s.k());
  s.Prepare();
  const int cube = fx::AddComplex(s.k(), kernel::kComplexHexahedron, fx::FiveTetCube(1));
  ComplexInserter inserter(s.k());
  inserter.ClearTetraMark();
  inserter.SetTetraMark(s.k().mesh.insideStamp);
  Load(inserter, cube);
  const int vertices = s.k().mesh.vertexCount;
  int inserted = 0;
  // The return value only reports errors; whether a star was built comes back in `inserted`, so
  // both are checked.
  ASSERT_EQ(ComplexInserter::StarFromCentroid(inserter.Work(), &inserted), 0);
  ASSERT_EQ(inserted, 1);
  const int centre = inserter.Work().newVertex;
  EXPECT_EQ(centre, vertices + 1);
  EXPECT_EQ(VertexKind(s.k().mesh, centre), kernel::kKindVolume);
  EXPECT_EQ(fx::TetraCountOf(s.k(), cube), 12);  // two triangles on each of the six faces
  EXPECT_COMPLEX_FILLED(s.k(), cube);
  const double* c = VertexPoint(s.k().mesh, centre);
  EXPECT_DOUBLE_EQ(c[0], 0.5);
  EXPECT_DOUBLE_EQ(c[1], 0.5);
  EXPECT_DOUBLE_EQ(c[2], 0.5);
  EXPECT_MESH_VALID(s.k());
}

// The free point lies strictly inside the unit cube without being one of its corners. The refusal
// is a normal outcome: status 0, `inserted` 0, and the mesh as it was before.
TEST(ComplexPointStrategies, AForeignVertexInsideStopsTheStarWithoutACentre) {
  Scene s;
  test::BuildCubeFiveTets(s.k());
  s.Prepare();
  ASSERT_GT(test::InsertPlainPoint(s.k(), {0.3, 0.35, 0.4}, kernel::kKindFreePoint), 0);
  // Stamped again after the point went in, so that the tetrahedra of the changed mesh are covered
  // when insideStamp is used as the mark.
  s.StampInside();
  const int cube = fx::AddComplex(s.k(), kernel::kComplexHexahedron, fx::FiveTetCube(1));
  ComplexInserter inserter(s.k());
  inserter.ClearTetraMark();
  inserter.SetTetraMark(s.k().mesh.insideStamp);
  Load(inserter, cube);
  const int vertices = s.k().mesh.vertexCount, tetras = test::LiveTetraCount(s.k());
  int inserted = 0;
  ASSERT_EQ(ComplexInserter::StarFromCentroid(inserter.Work(), &inserted), 0);
  EXPECT_EQ(inserted, 0);
  EXPECT_EQ(inserter.Work().newVertex, 0);
  EXPECT_EQ(s.k().mesh.vertexCount, vertices);  // the centre left the vertex table again
  EXPECT_EQ(test::LiveTetraCount(s.k()), tetras);
  EXPECT_FALSE(fx::Inserted(s.k(), cube));
  EXPECT_MESH_VALID(s.k());
}

// The middle cell of a 3 x 3 x 3 lattice, one of whose vertical edges a free point just
// outside the cell has taken out of the mesh.
struct CutEdgeCell : Scene {
  // The point must go in before StampInside, and the cell is registered last. Lattice vertices
  // count from 1 with x running fastest and four to a side, so (1,1,1) is 1 + 1 + 4 + 16 = 22 and
  // (1,1,2) is 38.
  CutEdgeCell() {
    test::BuildLatticeMesh(k(), 3);
    Prepare();
    corners = fx::LatticeCell(3, 3, 1, 1, 1);
    a = corners[0];
    b = corners[4];  // the edge from (1,1,1) to (1,1,2)
    // Level with the middle of the edge and only 0.03 in x and 0.02 in y away from it, yet outside
    // the cell [1,2]^3.
    foreign = test::InsertPlainPoint(k(), {0.97, 0.98, 1.5}, kernel::kKindFreePoint);
    StampInside();
    cell = fx::AddComplex(k(), kernel::kComplexHexahedron, corners);
  }
  std::vector<int> corners;
  int a = 0, b = 0, foreign = 0, cell = 0;
};

TEST(ComplexPointStrategies, AMissingEdgeIsWalkedBySplitPointsThatGoAgain) {
  CutEdgeCell s;
  ASSERT_GT(s.foreign, 0);
  // Without this precondition the recovery could succeed with no split point and the test would
  // show nothing.
  ASSERT_FALSE(HasEdge(s.k(), s.a, s.b));
  ComplexInserter inserter(s.k());
  inserter.ClearTetraMark();
  inserter.SetTetraMark(s.k().mesh.insideStamp);
  Load(inserter, s.cell);
  ComplexWork& w = inserter.Work();
  ASSERT_EQ(ComplexInserter::ProtectComplexEdgesAndTriangles(w), 0);
  int recovered = 0;
  ASSERT_EQ(ComplexInserter::RecoverEdgeBySplits(w, s.a, s.b, &recovered), 0);
  EXPECT_EQ(w.conflictComplex, 0);
  // The list still counts the points that were used, although none of them remains in the mesh as
  // a provisional vertex below.
  EXPECT_GT(w.splitPoints->count, 0);
  EXPECT_EQ(recovered, 1);
  EXPECT_TRUE(HasEdge(s.k(), s.a, s.b));
  EXPECT_EQ(CountKind(s.k(), kernel::kKindProvisional), 0);
  // The steps were called directly here rather than through InsertPass, so the test empties the
  // work sets itself.
  KernelMesh::ClearWorkSets(s.k());
  EXPECT_MESH_VALID(s.k());
}

TEST(ComplexPointStrategies, StrategyThreeInsertsTheCellAndLeavesNoProvisionalVertex) {
  CutEdgeCell s;
  ComplexInserter inserter(s.k());
  inserter.ClearTetraMark();
  inserter.SetTetraMark(s.k().mesh.insideStamp);
  // The first argument is the p and the second the s of the report line; the pass finds the cell
  // itself, so no Load comes before it.
  inserter.InsertPass(0, 3);
  EXPECT_TRUE(fx::Inserted(s.k(), s.cell));
  EXPECT_COMPLEX_FILLED(s.k(), s.cell);
  EXPECT_EQ(CountKind(s.k(), kernel::kKindProvisional), 0);
  EXPECT_EQ(s.Lines("CI "), std::vector<std::string>{"CI  with s=3, p=0 : 1/1 inserted 0 uninserted 100% done"});
  EXPECT_MESH_VALID(s.k());
}

TEST(ComplexPointStrategies, AFacePresentNeedsNoPointAndAllEdgesAreChecked) {
  Scene s;
  test::BuildCubeFiveTets(s.k());
  s.Prepare();
  const int cube = fx::AddComplex(s.k(), kernel::kComplexHexahedron, fx::FiveTetCube(1));
  ComplexInserter inserter(s.k());
  inserter.ClearTetraMark();
  Load(inserter, cube);
  ComplexWork& w = inserter.Work();
  int all = 0;
  ASSERT_EQ(ComplexInserter::AllEdgesPresent(w, &all), 0);
  EXPECT_EQ(all, 1);
  const int vertices = s.k().mesh.vertexCount;
  for (int f = 1; f <= KernelMesh::ComplexFaceCount(s.k(), cube); ++f) {
    // The face's vertices go into the work area's own buffer, which both calls below then read, so
    // it has to be refilled for each face.
    ASSERT_EQ(KernelMesh::GetComplexFaceVertices(s.k(), cube, f, w.faceVertices), 0);
    EXPECT_TRUE(ComplexInserter::IsFacePresent(w, w.faceVertices)) << f;
    int present = 0;
    ASSERT_EQ(ComplexInserter::RecoverFace(w, w.faceVertices, &present), 0);
    EXPECT_EQ(present, 1);
  }
  // Compared once after the loop, so a point added for any of the faces would show.
  EXPECT_EQ(s.k().mesh.vertexCount, vertices);
}

}  // namespace
}  // namespace kyt::volume
