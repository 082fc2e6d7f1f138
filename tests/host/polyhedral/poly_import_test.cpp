// The reading side of polyhedral bodies, over the builders.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <vector>

#include "host/polyhedral/poly_builders.h"
#include "host/system/collections.h"

namespace kyt::test {
namespace {

struct BodyRef {
  QORPolyBody* body;
  explicit BodyRef(QORPolyBody* b) : body(b) {}
  ~BodyRef() { body->Release(); }
  QORPolyBody* operator->() const { return body; }
};

std::array<double, 3> PointOf(const QORPolyVertex* v) {
  std::array<double, 3> p{};
  Poly::GetPoint(v)->GetCoordinates(p.data());
  return p;
}

TEST(PolyImportTest, TheCubeGivesItsCellsWithTheirTags) {
  BodyRef cube(QORPolyBuilders::MakeCube());
  ASSERT_EQ(cube->GetNbVertices(), 8);
  ASSERT_EQ(cube->GetNbEdges(), 12);
  QORListPtrQORPolyFace faces;
  cube->GetFaces(faces);
  ASSERT_EQ(faces.Size(), 6);
  ASSERT_EQ(cube->GetNbVolumes(), 1);
  std::vector<unsigned> tags;
  for (int i = 1; i <= 8; ++i) {
    const QORPolyVertex* v = cube->GetVertex(i);
    EXPECT_EQ(v->GetDimension(), 0);
    tags.push_back(v->GetCellTag());
    const int c = i - 1;
    EXPECT_EQ(PointOf(v), (std::array<double, 3>{double(c & 1), double((c >> 1) & 1), double((c >> 2) & 1)}));
  }
  for (int i = 1; i <= 12; ++i) {
    const QORPolyEdge* e = cube->GetEdge(i);
    EXPECT_EQ(e->GetDimension(), 1);
    tags.push_back(e->GetCellTag());
    // The polyline from start to end with one inner point, its middle.
    const QORPolyline* pl = Poly::GetCurve(e);
    ASSERT_NE(pl, nullptr);
    QORPolyPositionLayer* layer = pl->NewPositionLayer();
    const int first = pl->GetFirstPoint(), last = pl->GetLastPoint();
    const int inner = pl->GetNextPoint(first);
    EXPECT_EQ(pl->GetNextPoint(inner), last);
    EXPECT_EQ(pl->GetNextPoint(last), 0);
    std::array<double, 3> a{}, m{}, b{};
    layer->GetPosition(first, a.data());
    layer->GetPosition(inner, m.data());
    layer->GetPosition(last, b.data());
    layer->Release();
    EXPECT_EQ(a, PointOf(e->GetStartVertex()));
    EXPECT_EQ(b, PointOf(e->GetEndVertex()));
    for (int k = 0; k < 3; ++k) EXPECT_EQ(m[k], 0.5 * (a[k] + b[k]));
  }
  for (int i = 1; i <= faces.Size(); ++i) {
    EXPECT_EQ(faces[i], cube->GetFace(i));
    EXPECT_EQ(faces[i]->GetDimension(), 2);
    tags.push_back(faces[i]->GetCellTag());
  }
  tags.push_back(cube->GetVolume(1)->GetCellTag());
  std::vector<unsigned> expected(27);
  for (unsigned i = 0; i < 27; ++i) expected[i] = i + 1;
  EXPECT_EQ(tags, expected);
  EXPECT_EQ(cube->GetVertex(0), nullptr);
  EXPECT_EQ(cube->GetEdge(13), nullptr);

  BodyRef shared(QORPolyBuilders::MakeCube({.sharedVertexTag = true}));
  EXPECT_EQ(shared->GetVertex(1)->GetCellTag(), shared->GetVertex(2)->GetCellTag());
  EXPECT_NE(shared->GetVertex(2)->GetCellTag(), shared->GetVertex(3)->GetCellTag());
}

TEST(PolyImportTest, FacesKnowTheirVolumesWithOrientations) {
  BodyRef two(QORPolyBuilders::MakeTwoTetrahedra());
  ASSERT_EQ(two->GetNbVolumes(), 2);
  ASSERT_EQ(two->GetNbFaces(), 7);
  int sharedFaces = 0;
  for (int i = 1; i <= two->GetNbFaces(); ++i) {
    QORPolyFaceVolumeIterator it(two->GetFace(i));
    std::vector<std::pair<QORPolyVolume*, int>> volumes;
    for (it.Begin(); !it.End(); it.Next()) volumes.emplace_back(it.GetVolume(), it.GetFaceOrientation());
    if (volumes.size() == 2) {
      ++sharedFaces;
      EXPECT_EQ(volumes[0], std::make_pair(two->GetVolume(1), 1));
      EXPECT_EQ(volumes[1], std::make_pair(two->GetVolume(2), -1));
    } else {
      ASSERT_EQ(volumes.size(), 1u);
      EXPECT_EQ(volumes[0].second, 1);
    }
  }
  EXPECT_EQ(sharedFaces, 1);

  BodyRef dangling(QORPolyBuilders::MakeTetrahedron(true));
  ASSERT_EQ(dangling->GetNbFaces(), 5);
  QORPolyFaceVolumeIterator it(dangling->GetFace(5));
  it.Begin();
  EXPECT_TRUE(it.End());
  EXPECT_EQ(dangling->GetNbVertices(), 5);
  EXPECT_EQ(dangling->GetNbEdges(), 8);
  // A tetrahedron edge's polyline has only its two ends.
  const QORPolyline* pl = Poly::GetCurve(dangling->GetEdge(1));
  EXPECT_EQ(pl->GetNextPoint(pl->GetFirstPoint()), pl->GetLastPoint());
}

TEST(PolyImportTest, EachSurfaceVertexClassifiesAsBuilt) {
  BodyRef cube(QORPolyBuilders::MakeCube({.vertexWithoutCell = true}));
  for (int f = 1; f <= cube->GetNbFaces(); ++f) {
    SCOPED_TRACE(f);
    const QORPolyFace* face = cube->GetFace(f);
    // Read through the face's surface, as an import does.
    const QORPolySurface* mesh = face->GetSurface();
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetNbVertices(), 9);
    EXPECT_EQ(mesh->GetNbTriangles(), 8);
    const QORPolyVertexCellLayer* layer = face->GetVertexCellConstLayer();
    QORPolyPositionLayer* positions = mesh->NewPositionLayer();
    QORPolyVertexIterator* it = mesh->NewVertexIterator();
    std::vector<int> kinds;  // per surface vertex: the cell's dimension, -1 for none
    for (it->Begin(); !it->End(); it->Next()) {
      const int sv = it->GetIndex();
      const QORPolyCell* cell = nullptr;
      int index = -1;
      layer->GetCell(sv, cell, index);
      std::array<double, 3> p{};
      positions->GetPosition(sv, p.data());
      kinds.push_back(cell != nullptr ? cell->GetDimension() : -1);
      if (cell == nullptr) {
        EXPECT_EQ(index, f == 1 ? 7 : 0);
      } else if (cell->GetDimension() == 0) {
        EXPECT_EQ(index, 0);
        EXPECT_EQ(PointOf(static_cast<const QORPolyVertex*>(cell)), p);
      } else {
        ASSERT_EQ(cell->GetDimension(), 1);
        // The index names the edge's polyline point standing on this surface vertex.
        std::array<double, 3> q{};
        Poly::GetCurve(static_cast<const QORPolyEdge*>(cell))->GetPosition(index, q.data());
        EXPECT_EQ(q, p);
        EXPECT_EQ(index, 2);
      }
    }
    it->Release();
    positions->Release();
    layer->Release();
    EXPECT_EQ(kinds, (std::vector<int>{0, 1, 0, 1, -1, 1, 0, 1, 0}));
  }
}

TEST(PolyImportTest, EdgeWalksGoOverEveryOrbit) {
  BodyRef cube(QORPolyBuilders::MakeCube());
  QORPolyFace* face = cube->GetFace(1);
  std::vector<QORPolyEdge*> byOrbit, byFace;
  QORPolyCellOrbitEdgeIterator orbit(face->GetFirstOrbit());
  for (orbit.BeginPrivate(); !orbit.End(); orbit.Next()) byOrbit.push_back(orbit.GetEdge());
  EXPECT_EQ(byOrbit.size(), 4u);
  EXPECT_EQ(face->GetFirstOrbit()->GetNext(), nullptr);

  // A second loop, and an empty third one, on the face: the face walk goes through both.
  ASSERT_EQ(cube->FaceNewOrbit(face), 0);
  QORPolySurfaceVertexLine* line = QORPolySurfaceVertexLine::New(face->GetSurface(), 0, 0);
  ASSERT_EQ(line->AppendSurfaceVertex(5), 0);
  ASSERT_EQ(line->AppendSurfaceVertex(6), 0);
  QORPolyVertex* a = cube->MakeVertex();
  QORPolyVertex* b = cube->MakeVertex();
  QORPolyEdge* inner = cube->MakeEdge(a, b);
  EXPECT_EQ(cube->FaceAddEdge(face, inner, line, Poly::Inner), 0);
  line->Release();
  ASSERT_EQ(cube->FaceNewOrbit(face), 0);
  QORPolyFaceOrbitEdgeIterator all(face);
  for (all.BeginPrivate(); !all.End(); all.Next()) byFace.push_back(all.GetEdge());
  byOrbit.push_back(inner);
  EXPECT_EQ(byFace, byOrbit);
  EXPECT_EQ(face->GetNbOrbits(), 3);
  // The new edge took its polyline and its vertices' points from the line.
  EXPECT_EQ(Poly::GetCurve(inner)->GetNbPoints(), 2);
  EXPECT_EQ(Poly::GetCurve(inner)->GetVertexIndex(2), 6);
  EXPECT_NE(Poly::GetPoint(a), nullptr);

  // A face without edges has no orbit.
  QORPolyMeshImpl* mesh = QORPolyMeshImpl::New(Poly::Double, 1, 0);
  QORPolyFace* bare = cube->MakeFace(mesh);
  mesh->Release();
  EXPECT_EQ(bare->GetFirstOrbit(), nullptr);
  QORPolyFaceOrbitEdgeIterator none(bare);
  none.BeginPrivate();
  EXPECT_TRUE(none.End());
}

}  // namespace
}  // namespace kyt::test
