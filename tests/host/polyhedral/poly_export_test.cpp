// The making side of polyhedral bodies: what an export builds, its dump and the dump's
// reader, refusals, normals, and the observer's slots.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "host/polyhedral/poly_builders.h"
#include "host/system/unicode_string.h"
#include "support/message_capture.hpp"

namespace kyt::test {
namespace {

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A body the way an export makes it: one square face of two triangles with normals, its
// four edges as lines of surface vertices, a vertex inside, in one volume.
QORPolyBody* ExportedSquare() {
  QORPolyBody* body = QORPolyBody::NewNative(true);
  QORPolyMeshImpl* mesh = QORPolyMeshImpl::New(Poly::Double, 1, 0);
  const double xy[5][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.5, 0.5}};
  for (const auto& p : xy) {
    int index = 0;
    EXPECT_EQ(mesh->AddVertex(p[0], p[1], 0.0, index), 0);
  }
  const int triangles[4][3] = {{1, 2, 5}, {2, 3, 5}, {3, 4, 5}, {4, 1, 5}};
  for (const auto& t : triangles) {
    int index = 0;
    EXPECT_EQ(mesh->AddTriangle(t[0], t[1], t[2], index), 0);
  }
  EXPECT_EQ(QORPolyMeshNormalComputer::ComputeVertexNormals(mesh, 0), 0);
  QORPolyFace* face = body->MakeFace(mesh);
  QORPolyVertex* corners[4];
  for (QORPolyVertex*& v : corners) v = body->MakeVertex();
  for (int k = 0; k < 4; ++k) {
    QORPolyEdge* e = body->MakeEdge(corners[k], corners[(k + 1) % 4]);
    QORPolySurfaceVertexLine* line = QORPolySurfaceVertexLine::New(mesh, 0, 0);
    EXPECT_EQ(line->AppendSurfaceVertex(k + 1), 0);
    EXPECT_EQ(line->AppendSurfaceVertex((k + 1) % 4 + 1), 0);
    EXPECT_EQ(body->FaceAddEdge(face, e, line, k == 0 ? true : false), 0);
    line->Release();
  }
  QORPolyVertex* inside = body->MakeVertex();
  QORPolySurfaceVertex* sv = QORPolySurfaceVertex::New(mesh, 5);
  EXPECT_EQ(body->FaceAddVertex(face, inside, sv), 0);
  sv->Release();
  QORPolyVolume* volume = body->MakeVolume();
  EXPECT_EQ(body->VolumeAddFace(volume, face, -1, Poly::Other), 0);
  EXPECT_EQ(Poly::SetSolidType(body), 0);
  mesh->Release();
  return body;
}

void ExpectSameBody(const QORPolyBody* a, const QORPolyBody* b) {
  ASSERT_EQ(a->GetNbVertices(), b->GetNbVertices());
  ASSERT_EQ(a->GetNbEdges(), b->GetNbEdges());
  ASSERT_EQ(a->GetNbFaces(), b->GetNbFaces());
  ASSERT_EQ(a->GetNbVolumes(), b->GetNbVolumes());
  EXPECT_EQ(a->IsSolid(), b->IsSolid());
  for (int i = 1; i <= a->GetNbVertices(); ++i) EXPECT_EQ(a->GetVertex(i)->GetCellTag(), b->GetVertex(i)->GetCellTag());
  for (int i = 1; i <= a->GetNbEdges(); ++i) {
    EXPECT_EQ(a->GetEdge(i)->GetCellTag(), b->GetEdge(i)->GetCellTag());
    EXPECT_EQ(Poly::GetCurve(a->GetEdge(i))->GetNbPoints(), Poly::GetCurve(b->GetEdge(i))->GetNbPoints());
  }
  for (int i = 1; i <= a->GetNbFaces(); ++i) {
    const QORPolyFace *fa = a->GetFace(i), *fb = b->GetFace(i);
    EXPECT_EQ(fa->GetCellTag(), fb->GetCellTag());
    EXPECT_EQ(fa->GetMesh()->GetNbVertices(), fb->GetMesh()->GetNbVertices());
    EXPECT_EQ(fa->GetMesh()->GetNbTriangles(), fb->GetMesh()->GetNbTriangles());
    EXPECT_EQ(fa->GetNbOrbits(), fb->GetNbOrbits());
    EXPECT_EQ(fa->GetVertices().size(), fb->GetVertices().size());
    ASSERT_EQ(fa->GetVolumes().size(), fb->GetVolumes().size());
    for (std::size_t k = 0; k < fa->GetVolumes().size(); ++k) {
      EXPECT_EQ(fa->GetVolumes()[k].orientation, fb->GetVolumes()[k].orientation);
      EXPECT_EQ(fa->GetVolumes()[k].qualifier, fb->GetVolumes()[k].qualifier);
    }
  }
}

TEST(PolyExportTest, AStreamedBodyReadsBackWithEqualCounts) {
  ScratchDirectory dir("poly_export");
  QORPolyBody* bodies[] = {ExportedSquare(), QORPolyBuilders::MakeCube(), QORPolyBuilders::MakeTwoTetrahedra(),
                           QORPolyBuilders::MakeTetrahedron(true)};
  for (QORPolyBody* body : bodies) {
    const std::string path = dir.Prefix("body.poly");
    ASSERT_EQ(Poly::Stream(QORUnicodeString(path.c_str()), body, nullptr, nullptr, nullptr, 0), 0);
    const std::string text = FileText(path);
    EXPECT_EQ(text.substr(0, text.find('\n')), "POLY body 1");
    QORPolyBody* back = Poly::ReadStream(QORUnicodeString(path.c_str()));
    ASSERT_NE(back, nullptr);
    ExpectSameBody(body, back);
    // The dump of what was read is the same dump.
    ASSERT_EQ(Poly::Stream(QORUnicodeString(path.c_str()), back, nullptr, nullptr, nullptr, 0), 0);
    EXPECT_EQ(FileText(path), text);
    back->Release();
    body->Release();
  }
}

TEST(PolyExportTest, BrokenDumpsAreNotRead) {
  ScratchDirectory dir("poly_broken");
  QORPolyBody* cube = QORPolyBuilders::MakeCube();
  const std::string path = dir.Prefix("cube.poly");
  ASSERT_EQ(Poly::Stream(QORUnicodeString(path.c_str()), cube, nullptr, nullptr, nullptr, 0), 0);
  cube->Release();
  const std::string text = FileText(path);
  const std::string cases[] = {
      "",
      text.substr(0, text.size() / 2),
      text.substr(0, text.size() - 4),
      "POLY body 2" + text.substr(text.find('\n')),
      text + "1\n",
  };
  for (const std::string& c : cases) {
    std::ofstream(path, std::ios::binary) << c;
    EXPECT_EQ(Poly::ReadStream(QORUnicodeString(path.c_str())), nullptr);
  }
  EXPECT_EQ(Poly::ReadStream(QORUnicodeString(dir.Prefix("missing.poly").c_str())), nullptr);
}

TEST(PolyExportTest, AddsOnMissingOrForeignCellsFail) {
  QORPolyBody* body = QORPolyBody::NewNative(true);
  QORPolyBody* other = QORPolyBody::NewNative(true);
  QORPolyMeshImpl* mesh = QORPolyMeshImpl::New(Poly::Double, 1, 0);
  int index = 0;
  mesh->AddVertex(0, 0, 0, index);
  mesh->AddVertex(1, 0, 0, index);
  QORPolyFace* face = body->MakeFace(mesh);
  QORPolyVolume* volume = body->MakeVolume();
  QORPolyVertex* a = body->MakeVertex();
  QORPolyVertex* foreign = other->MakeVertex();
  QORPolySurfaceVertexLine* line = QORPolySurfaceVertexLine::New(mesh, 0, 0);
  line->AppendSurfaceVertex(1);
  line->AppendSurfaceVertex(2);
  QORPolySurfaceVertex* sv = QORPolySurfaceVertex::New(mesh, 1);
  QORPolyEdge* edge = body->MakeEdge(a, a);

  EXPECT_LT(body->VolumeAddFace(nullptr, face, 1, Poly::Outer), 0);
  EXPECT_LT(body->VolumeAddFace(volume, nullptr, 1, Poly::Outer), 0);
  EXPECT_LT(body->VolumeAddFace(volume, face, 0, Poly::Outer), 0);
  EXPECT_LT(body->FaceAddEdge(nullptr, edge, line, false), 0);
  EXPECT_LT(body->FaceAddEdge(face, nullptr, line, Poly::Inner), 0);
  EXPECT_LT(body->FaceAddEdge(face, edge, nullptr, false), 0);
  EXPECT_LT(body->FaceAddVertex(face, nullptr, sv), 0);
  EXPECT_LT(body->FaceAddVertex(face, foreign, sv), 0);
  EXPECT_LT(body->FaceAddVertex(face, a, nullptr), 0);
  EXPECT_LT(body->FaceNewOrbit(nullptr), 0);
  EXPECT_LT(other->VolumeAddFace(other->MakeVolume(), face, 1, Poly::Outer), 0);
  EXPECT_EQ(body->MakeEdge(a, nullptr), nullptr);
  EXPECT_EQ(body->MakeEdge(a, foreign), nullptr);
  EXPECT_EQ(body->MakeFace(nullptr), nullptr);
  EXPECT_LT(line->AppendSurfaceVertex(3), 0);
  EXPECT_LT(line->AppendSurfaceVertex(0), 0);
  EXPECT_EQ(QORPolySurfaceVertex::New(mesh, 3), nullptr);
  EXPECT_EQ(QORPolySurfaceVertexLine::New(nullptr, 0, 0), nullptr);
  EXPECT_LT(mesh->AddTriangle(1, 2, 3, index), 0);
  EXPECT_LT(mesh->AddTriangle(1, 2, 2, index), 0);
  EXPECT_LT(Poly::SetSolidType(nullptr), 0);
  EXPECT_LT(Poly::Stream(QORUnicodeString("x.poly"), nullptr, nullptr, nullptr, nullptr, 0), 0);
  EXPECT_LT(Poly::Stream(QORUnicodeString("/nonexistent/dir/x.poly"), body, nullptr, nullptr, nullptr, 0), 0);
  EXPECT_LT(QORPolyMeshNormalComputer::ComputeVertexNormals(nullptr, 0), 0);
  // Nothing was added by the refusals.
  EXPECT_TRUE(face->GetVolumes().empty());
  EXPECT_EQ(face->GetFirstOrbit(), nullptr);
  EXPECT_TRUE(face->GetVertices().empty());

  sv->Release();
  line->Release();
  mesh->Release();
  other->Release();
  body->Release();
}

TEST(PolyExportTest, NormalsFollowTheTriangles) {
  QORPolyBody* body = ExportedSquare();
  const QORPolyMesh* mesh = body->GetFace(1)->GetMesh();
  const std::vector<double>& normals = mesh->GetNormals();
  ASSERT_EQ(normals.size(), 15u);
  for (int v = 0; v < 5; ++v) {
    EXPECT_EQ(normals[3 * v], 0.0);
    EXPECT_EQ(normals[3 * v + 1], 0.0);
    EXPECT_EQ(normals[3 * v + 2], 1.0);
  }
  // The layer of the exported face: corners at vertices, the middle at the face vertex.
  const QORPolyVertexCellLayer* layer = body->GetFace(1)->GetVertexCellConstLayer();
  const QORPolyCell* cell = nullptr;
  int index = -1;
  layer->GetCell(5, cell, index);
  EXPECT_EQ(cell, body->GetVertex(5));
  layer->GetCell(2, cell, index);
  EXPECT_EQ(cell != nullptr ? cell->GetDimension() : -1, 0);
  layer->Release();
  body->Release();
}

// The observer's slots are virtual in their order; an exporter calls them through the
// base.
TEST(PolyExportTest, AnObserverIsCalledThroughItsBase) {
  struct Observer : QORPolyBodyNaryObserver {
    std::vector<int> calls;
    void VertexCreated(QORPolyVertex*, QORPolyBodyOperandCellIterator*) override { calls.push_back(7); }
    void BeginEdges() override { calls.push_back(8); }
    void EdgeCreated(QORPolyEdge*, QORPolyBodyOperandCellIterator*) override { calls.push_back(10); }
    void BeginFaces() override { calls.push_back(11); }
    void FaceCreated(QORPolyFace*, QORPolyBodyOperandCellIterator*) override { calls.push_back(14); }
    void BeginVolumes() override { calls.push_back(15); }
    void VolumeCreated(QORPolyVolume*, QORPolyBodyOperandCellIterator*) override { calls.push_back(16); }
  } observer;
  QORPolyBodyNaryObserver& base = observer;
  base.VertexCreated(nullptr, nullptr);
  base.BeginEdges();
  base.EdgeCreated(nullptr, nullptr);
  base.BeginFaces();
  base.FaceCreated(nullptr, nullptr);
  base.BeginVolumes();
  base.VolumeCreated(nullptr, nullptr);
  EXPECT_EQ(observer.calls, (std::vector<int>{7, 8, 10, 11, 14, 15, 16}));
}

}  // namespace
}  // namespace kyt::test
