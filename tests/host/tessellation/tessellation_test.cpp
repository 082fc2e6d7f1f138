// The tessellator of planar faces: shared edges get the same points, the result is
// repeatable, triangles face outward, and faces it cannot do are refused.
#include "host/tessellation/tessellation.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <set>
#include <vector>

#include "host/geometry/builders.h"
#include "host/polyhedral/poly_mesh.h"

namespace kyt::test {
namespace {

// Runs the planar face tessellator on small built bodies and checks its output as plain data.
// Faces gathers the faces of a body, Tessellate meshes one of them into this struct, and the tests
// compare these copies, so they hold no library mesh objects while asserting. PointsOn picks out
// the vertices lying on one edge, which lets two separately meshed faces be compared along it.
// Triangles keep the mesh's 1-based vertex numbers, while the vertices vector is 0-based.
struct Tessellation {
  // Starts at a value no test expects, so a result that was never filled in cannot pass for
  // success.
  int diagnostic = -1;
  std::vector<std::array<double, 3>> vertices;
  std::vector<std::array<int, 3>> triangles;
  int layerCount = 0;
};

// Only step varies between calls; the other settings are fixed. A refused face still returns
// normally, with the reason in diagnostic, so callers check that before relying on the mesh.
Tessellation Tessellate(const QORFace* face, const QORBody* body, double step) {
  const QORTessSettings settings(0.01, step, QORPI * 0.25, 0, 2, 3, "VDNMeshKYT");
  QORPolyMeshImpl* mesh = QORPolyMeshImpl::New(Poly::Double, 0, 0);
  QORTessPolyMeshVertexAttributeLayer* layer = QORTessPolyMeshVertexAttributeLayer::New();
  Tessellation t;
  t.diagnostic = QORTessPolyMeshTessellator::Compute(face, body, settings, 21, mesh, layer, nullptr, "VDNMeshKYT");
  for (int i = 1; i <= mesh->GetNbVertices(); ++i) {
    std::array<double, 3> p{};
    mesh->GetPosition(i, p.data());
    t.vertices.push_back(p);
  }
  QORPolyTriangleIterator* it = mesh->NewTriangleIterator();
  for (it->Begin(); !it->End(); it->Next()) {
    std::array<int, 3> v{};
    it->GetVertices(v.data());
    t.triangles.push_back(v);
  }
  // Positions, triangles and the layer count are all copied into t before the object that supplied
  // them is released.
  it->Release();
  t.layerCount = layer->GetCount();
  layer->Release();
  mesh->Release();
  return t;
}

// Takes faces standing directly in a domain as well as those bounding a volume. Nothing removes
// duplicates: a face bounding two volumes would be listed twice.
std::vector<const QORFace*> Faces(const QORBody* body) {
  std::vector<const QORFace*> faces;
  for (const QORDomain* d : body->GetAllDomains()) {
    for (int i = 1; i <= d->GetNbCells(); ++i) {
      short o = 0;
      const QORCell* c = d->GetCell(i, o);
      if (c->GetDimension() == 2) faces.push_back(static_cast<const QORFace*>(c));
      if (c->GetDimension() == 3) {
        for (const QOROrientedCell& f : c->GetBoundingCells()) faces.push_back(static_cast<const QORFace*>(f.cell));
      }
    }
  }
  return faces;
}

// The points of a tessellation on the segment [a, b].
std::set<std::array<double, 3>> PointsOn(const Tessellation& t, const double a[3], const double b[3]) {
  // A set drops order and repeats, so two faces that number or traverse the edge differently still
  // compare equal.
  std::set<std::array<double, 3>> on;
  for (const auto& p : t.vertices) {
    double d[3], e[3];
    for (int k = 0; k < 3; ++k) {
      d[k] = p[k] - a[k];
      e[k] = b[k] - a[k];
    }
    // The cross product d x e vanishes when p is on the line through a and b, and s is the
    // position along it, 0 at a and 1 at b. If a equals b, s is NaN and no point is accepted.
    const double c[3] = {d[1] * e[2] - d[2] * e[1], d[2] * e[0] - d[0] * e[2], d[0] * e[1] - d[1] * e[0]};
    const double s = (d[0] * e[0] + d[1] * e[1] + d[2] * e[2]) / (e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
    if (std::fabs(c[0]) + std::fabs(c[1]) + std::fabs(c[2]) < 1e-12 && s >= -1e-12 && s <= 1 + 1e-12) on.insert(p);
  }
  return on;
}

TEST(TessellationTest, FacesSharingAnEdgeShareExactlyItsPoints) {
  QORGeoFactory factory;
  const double lo[3] = {0, 0, 0}, hi[3] = {1, 2, 3};
  QORBody* box = QORGeoBuilders::MakeBox(factory, lo, hi);
  const std::vector<const QORFace*> faces = Faces(box);
  int sharedEdges = 0;
  for (std::size_t i = 0; i < faces.size(); ++i) {
    for (std::size_t j = i + 1; j < faces.size(); ++j) {
      for (const QOROrientedCell& c : faces[i]->GetBoundingCells()) {
        const auto* e = static_cast<const QOREdge*>(c.cell);
        // Zero means the edge does not bound the second face. Since j > i, each pair of faces is
        // visited once.
        if (e->GetOrientationOnFace(faces[j]) == 0) continue;
        ++sharedEdges;
        QORPoint *a = nullptr, *b = nullptr;
        e->GetExtremityPoints(a, b);
        double pa[3], pb[3];
        a->GetCoordinates(pa);
        b->GetCoordinates(pb);
        const double length = std::sqrt((pb[0] - pa[0]) * (pb[0] - pa[0]) + (pb[1] - pa[1]) * (pb[1] - pa[1]) +
                                        (pb[2] - pa[2]) * (pb[2] - pa[2]));
        const Tessellation ti = Tessellate(faces[i], box, 0.4);
        const Tessellation tj = Tessellate(faces[j], box, 0.4);
        ASSERT_EQ(ti.diagnostic, 0);
        ASSERT_EQ(tj.diagnostic, 0);
        const auto on = PointsOn(ti, pa, pb);
        EXPECT_EQ(on, PointsOn(tj, pa, pb));  // bit for bit
        // An edge is cut into ceil(length / step) pieces, plus one for the end point: lengths 1, 2
        // and 3 give 4, 6 and 9 points.
        EXPECT_EQ(static_cast<int>(on.size()), static_cast<int>(std::ceil(length / 0.4)) + 1);
      }
    }
  }
  // Six faces with four edges each make 24 uses, two per edge.
  EXPECT_EQ(sharedEdges, 12);
}

TEST(TessellationTest, TheSameCallGivesTheSameTrianglesFacingOutward) {
  QORGeoFactory factory;
  const double lo[3] = {0, 0, 0}, hi[3] = {1, 2, 3};
  QORGeoBuilders::BoxOptions options;
  // One surface and one curve run against their face and edge, so outward triangles cannot come
  // from the geometry's own direction alone.
  options.reversedSurfaceFace = 2;
  options.reversedCurveEdge = 4;
  QORBody* box = QORGeoBuilders::MakeBox(factory, lo, hi, options);
  const double centre[3] = {0.5, 1.0, 1.5};
  for (const QORFace* f : Faces(box)) {
    const Tessellation first = Tessellate(f, box, 0.3);
    const Tessellation second = Tessellate(f, box, 0.3);
    ASSERT_EQ(first.diagnostic, 0);
    EXPECT_EQ(first.vertices, second.vertices);
    EXPECT_EQ(first.triangles, second.triangles);
    EXPECT_EQ(first.layerCount, static_cast<int>(first.vertices.size()));
    // For example, a 1 by 2 face at step 0.3 has 2 * (4 + 7) = 22 boundary points, hence 22
    // triangles and 23 vertices.
    EXPECT_EQ(first.triangles.size() + 1, first.vertices.size());  // a fan about the centroid
    for (const auto& t : first.triangles) {
      const auto &p = first.vertices[t[0] - 1], &q = first.vertices[t[1] - 1], &r = first.vertices[t[2] - 1];
      const double e1[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]}, e2[3] = {r[0] - p[0], r[1] - p[1], r[2] - p[2]};
      const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
      // The box is convex, so an outward normal has a positive product with the vector from the
      // centre to a corner. The strict comparison also rejects triangles of zero area.
      const double out = n[0] * (p[0] - centre[0]) + n[1] * (p[1] - centre[1]) + n[2] * (p[2] - centre[2]);
      EXPECT_GT(out, 0.0);
    }
  }
  // Without a step each edge is one piece: a rectangle gives four triangles.
  EXPECT_EQ(Tessellate(Faces(box).front(), box, 0.0).triangles.size(), 4u);
}

TEST(TessellationTest, FacesItCannotDoAreRefused) {
  QORGeoFactory factory;
  QORBody* discrete = QORGeoBuilders::MakeDiscreteFace(factory);
  QORBody* freeFaces = QORGeoBuilders::MakeFreeFaces(factory);
  EXPECT_EQ(Tessellate(Faces(discrete).front(), discrete, 0.5).diagnostic, QORTessNotPlanar);
  // The edge the face only touches is not followed.
  EXPECT_EQ(Tessellate(Faces(freeFaces).front(), freeFaces, 0.5).diagnostic, QORTessOK);

  const QORTessSettings settings(0.01, 0.5, QORPI * 0.25, 0, 2, 3, "VDNMeshKYT");
  QORPolyMeshImpl* mesh = QORPolyMeshImpl::New(Poly::Double, 0, 0);
  EXPECT_EQ(QORTessPolyMeshTessellator::Compute(nullptr, nullptr, settings, 21, mesh, nullptr, nullptr, "x"),
            QORTessBadArgument);
  // Here the face and body are real but the mesh already holds a vertex, and the call must still
  // be refused.
  int index = 0;
  mesh->AddVertex(0, 0, 0, index);
  EXPECT_EQ(QORTessPolyMeshTessellator::Compute(Faces(freeFaces).front(), freeFaces, settings, 21, mesh, nullptr,
                                                nullptr, "x"),
            QORTessBadArgument);
  mesh->Release();

  // A face whose edges do not close.
  auto* open = factory.Make<QORFace>();
  short os = 0;
  const QORFace* square = Faces(freeFaces).front();
  open->SetGeometry(square->GetGeometry(os), 1);
  // Two straight sides of the square on its own plane: the surface is acceptable, but the chain of
  // edges never returns to its start.
  open->AddBoundingCell(square->GetBoundingCells()[0].cell, 1);
  open->AddBoundingCell(square->GetBoundingCells()[1].cell, 1);
  EXPECT_EQ(Tessellate(open, freeFaces, 0.5).diagnostic, QORTessBadBoundary);
}

}  // namespace
}  // namespace kyt::test
