// What the builders put in, read back through the modeler's topology calls.
#include <gtest/gtest.h>

#include <cmath>

#include "geometry_fixture.hpp"
#include "host/geometry/builders.h"
#include "host/polyhedral/poly_mesh.h"
#include "host/system/collections.h"

namespace kyt::test {
namespace {

// Returns a vector so that == and EXPECT_EQ compare all three coordinates, exactly and in one
// step.
std::vector<double> Coordinates(const QORVertex* v) {
  double xyz[3];
  v->GetPoint()->GetCoordinates(xyz);
  return {xyz[0], xyz[1], xyz[2]};
}

TEST(GeometryTopologyTest, EachBuilderListsWhatItsConstructionPutIn) {
  QORGeoFactory factory;
  const std::vector<QORBody*> bodies = AllBuilderBodies(factory);
  const std::vector<short> box(6, 1);
  const std::vector<std::string> boxBoundaries(6, "++--");
  // The rows follow the order of AllBuilderBodies. The two boxes share one face with its 4 edges
  // and 4 vertices, which leaves 12 - 1 = 11 faces, 24 - 4 = 20 edges and 16 - 4 = 12 vertices.
  // The second box sees the shared face from the other side, hence its leading -1.
  const struct {
    const char* name;
    int volumes, freeFaces, wires, faces, edges, vertices;
    std::vector<std::vector<short>> orientations;
  } cases[] = {
      {"box", 1, 0, 0, 6, 12, 8, {box}},
      {"box with a reversed surface", 1, 0, 0, 6, 12, 8, {box}},
      {"box with a reversed curve", 1, 0, 0, 6, 12, 8, {box}},
      {"two boxes", 2, 0, 0, 11, 20, 12, {box, {-1, 1, 1, 1, 1, 1}}},
      {"free faces", 0, 1, 0, 2, 8, 10, {}},
      {"discrete face", 0, 1, 0, 1, 4, 5, {}},
      {"wire", 0, 0, 1, 0, 3, 4, {}},
  };
  // Must be fatal: the loop below uses the same index for the bodies and the table.
  ASSERT_EQ(bodies.size(), std::size(cases));
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.name);
    const TopologySummary s = Summarise(*bodies[i]);
    EXPECT_EQ(s.volumes, c.volumes);
    EXPECT_EQ(s.freeFaces, c.freeFaces);
    EXPECT_EQ(s.wires, c.wires);
    EXPECT_EQ(s.faces, c.faces);
    EXPECT_EQ(s.vertices, c.vertices);
    EXPECT_EQ(s.faceOrientations, c.orientations);
    if (c.wires == 0) {
      EXPECT_EQ(s.edges, c.edges);  // wire edges are cells of the domain
    }
    // Tags are the factory's: unique, and each body's own.
    std::set<unsigned> unique(s.tags.begin(), s.tags.end());
    // A set drops duplicates, so equal sizes mean that no two cells reached in this body share a
    // tag.
    EXPECT_EQ(unique.size(), s.tags.size());
    EXPECT_EQ(bodies[i]->GetFactory(), &factory);
    EXPECT_TRUE(bodies[i]->IsA(0x8000004));
  }
  // The box faces' loops: two edges along the loop and two against it.
  EXPECT_EQ(Summarise(*bodies[0]).faceBoundaries, boxBoundaries);
  EXPECT_EQ(Summarise(*bodies[4]).faceBoundaries, (std::vector<std::string>{"++++0v", "+++-v"}));
}

// Every face's loop closes: the edges, taken with their orientations on the face, meet
// end to start. Edges it only touches (orientation 0) stay out of the loop.
TEST(GeometryTopologyTest, FaceLoopsCloseWithTheEdgeOrientations) {
  QORGeoFactory factory;
  for (QORBody* body : AllBuilderBodies(factory)) {
    for (const QORFace* face : FacesOf(*body)) {
      std::vector<std::pair<QORVertex*, QORVertex*>> loop;
      for (const QOROrientedCell& c : face->GetBoundingCells()) {
        if (c.cell->GetDimension() != 1) continue;
        auto* edge = static_cast<QOREdge*>(c.cell);
        // The orientation can be read from the face's list or asked of the edge; both ways must
        // agree.
        EXPECT_EQ(edge->GetOrientationOnFace(face), c.orientation);
        if (c.orientation == 0) continue;
        QORVertex *a = nullptr, *b = nullptr;
        edge->GetVertices(a, b);
        // Stores each edge as the loop runs through it. An edge from a to b with orientation -1
        // goes in as (b, a).
        loop.push_back(c.orientation > 0 ? std::make_pair(a, b) : std::make_pair(b, a));
      }
      // With an empty loop the check below would have nothing to compare and would pass.
      ASSERT_FALSE(loop.empty());
      for (std::size_t i = 0; i < loop.size(); ++i) EXPECT_EQ(loop[i].second, loop[(i + 1) % loop.size()].first);
    }
  }
}

TEST(GeometryTopologyTest, EdgesKnowTheirExtremitiesAndFaces) {
  QORGeoFactory factory;
  const double lo[3] = {0, 0, 0}, hi[3] = {1, 2, 3};
  QORGeoBuilders::BoxOptions options;
  // Both reversals are put into one box, on face 0 and edge 0. Exactly one surface and one curve
  // then run against their cells, and the counts below can tell them from the rest.
  options.reversedCurveEdge = 0;
  options.reversedSurfaceFace = 0;
  QORBody* body = QORGeoBuilders::MakeBox(factory, lo, hi, options);
  const std::vector<const QORFace*> faces = FacesOf(*body);
  short os = 0;
  faces[0]->GetGeometry(os);
  EXPECT_EQ(os, -1);
  EXPECT_EQ(faces[0]->GetSurfaceOrientation(), -1);
  // Face 1 serves as the contrast: the option must reverse the chosen face and leave this one
  // alone.
  faces[1]->GetGeometry(os);
  EXPECT_EQ(os, 1);

  int reversed = 0, edges = 0;
  std::set<const QOREdge*> seen;
  for (const QORFace* f : faces) {
    EXPECT_TRUE(QORPGMTopTools::IsAVDNExactTopology(f));
    for (const QOROrientedCell& c : f->GetBoundingCells()) {
      auto* e = static_cast<QOREdge*>(c.cell);
      // Each edge is met from two faces but examined once, so the 24 entries in the faces' lists
      // come down to 12.
      if (!seen.insert(e).second) continue;
      ++edges;
      QORVertex *a = nullptr, *b = nullptr;
      e->GetVertices(a, b);
      QORPoint *pa = nullptr, *pb = nullptr;
      e->GetExtremityPoints(pa, pb);
      double xa[3], xb[3];
      pa->GetCoordinates(xa);
      pb->GetCoordinates(xb);
      // The extremity points follow the edge, whichever way its curve runs.
      EXPECT_EQ(std::vector<double>(xa, xa + 3), Coordinates(a));
      EXPECT_EQ(std::vector<double>(xb, xb + 3), Coordinates(b));
      // Every box edge runs from its low corner to its high one, along one axis.
      const std::vector<double> ca = Coordinates(a), cb = Coordinates(b);
      int axes = 0;
      for (int k = 0; k < 3; ++k) {
        EXPECT_LE(ca[k], cb[k]);
        axes += ca[k] != cb[k];
      }
      // An edge from (0, 0, 0) to (1, 0, 0) differs in one coordinate and gives 1. A diagonal
      // would give 2 or 3, and an edge of no length 0.
      EXPECT_EQ(axes, 1);
      short oc = 0;
      EXPECT_NE(e->GetCurve(oc), nullptr);
      // Counted after the duplicates are skipped, so the reversed edge adds 1 here, while the
      // evaluation test meets it from both faces and counts 2.
      reversed += oc == -1;
      // An edge bounds exactly two faces of the box, once each way.
      int along = 0, against = 0;
      for (const QORFace* g : faces) {
        // Faces that the edge does not bound report 0, so they add to neither count and are not
        // asked for a p-curve.
        const short o = e->GetOrientationOnFace(g);
        along += o == 1;
        against += o == -1;
        if (o != 0) {
          EXPECT_NE(e->GetPCurve(g, o), nullptr);
        }
      }
      EXPECT_EQ(along, 1);
      EXPECT_EQ(against, 1);
    }
  }
  EXPECT_EQ(edges, 12);
  EXPECT_EQ(reversed, 1);
}

TEST(GeometryTopologyTest, DiscreteAndIsolatedCells) {
  QORGeoFactory factory;
  QORBody* freeFaces = QORGeoBuilders::MakeFreeFaces(factory);
  QORBody* discrete = QORGeoBuilders::MakeDiscreteFace(factory);
  QORBody* wire = QORGeoBuilders::MakeWire(factory);

  // Free faces: the isolated vertices, one a macro point of a point on the surface, one
  // a bare point.
  const std::vector<const QORFace*> faces = FacesOf(*freeFaces);
  // The isolated vertex comes last among the bounding cells, as the final 'v' in the expected
  // boundary strings shows.
  const auto* macro = static_cast<const QORVertex*>(faces[0]->GetBoundingCells().back().cell);
  // The class name is asserted before the static_cast below, which makes no check of its own; the
  // same holds for the point inside the macro point.
  ASSERT_STREQ(macro->GetGeometry()->ClassName(), "QORMacroPoint");
  const auto* points = static_cast<const QORMacroPoint*>(macro->GetGeometry());
  ASSERT_EQ(points->GetNbPoints(), 1);
  ASSERT_STREQ(points->GetPoint(1)->ClassName(), "QORPointOnSurface");
  double u = 0, v = 0;
  static_cast<const QORPointOnSurface*>(points->GetPoint(1))->GetParams(u, v);
  double xyz[3];
  points->GetCoordinates(xyz);
  // Exact comparison works because 0.5 and 0.25 have exact binary forms.
  EXPECT_EQ(std::vector<double>(xyz, xyz + 3), (std::vector<double>{0.5, 0.25, 0.0}));
  const auto* bare = static_cast<const QORVertex*>(faces[1]->GetBoundingCells().back().cell);
  EXPECT_STREQ(bare->GetGeometry()->ClassName(), "QORCartesianPoint");
  EXPECT_TRUE(QORPGMTopTools::IsAVDNExactTopology(bare));

  // The discrete face: carrier, polyhedral curves and points.
  const QORFace* face = FacesOf(*discrete).front();
  EXPECT_FALSE(QORPGMTopTools::IsAVDNExactTopology(face));
  short os = 0;
  const auto* carrier = dynamic_cast<const QORPolySurfaceCarrier*>(face->GetGeometry(os));
  ASSERT_NE(carrier, nullptr);
  // The numbers fit together. Four polylines of 3 points that share their corners hold 4 * 3 - 4 =
  // 8 vertices, which leaves one of the 9 inside. A mesh with 8 boundary vertices and 1 inner one
  // has 8 - 2 + 2 * 1 = 8 triangles.
  EXPECT_EQ(carrier->GetPolyMesh()->GetNbVertices(), 9);
  EXPECT_EQ(carrier->GetPolyMesh()->GetNbTriangles(), 8);
  std::vector<short> polylineOrientations;
  for (const QOROrientedCell& c : face->GetBoundingCells()) {
    if (c.cell->GetDimension() == 1) {
      auto* e = static_cast<QOREdge*>(c.cell);
      EXPECT_FALSE(QORPGMTopTools::IsAVDNExactTopology(e));
      short oc = 0;
      EXPECT_EQ(e->GetCurve(oc), nullptr);
      const auto* pc = dynamic_cast<const QORPolyCurve*>(e->GetPCurve(face, c.orientation));
      ASSERT_NE(pc, nullptr);
      EXPECT_EQ(pc->GetCarrier(), carrier);
      EXPECT_EQ(pc->GetPolyline()->GetNbPoints(), 3);
      polylineOrientations.push_back(e->GetOrientationOnPolyline(pc->GetPolyline()));
      // The polyhedral curve is stored under the one orientation the edge has on this face, so
      // asking for the opposite one finds nothing.
      EXPECT_EQ(e->GetPCurve(face, static_cast<short>(-c.orientation)), nullptr);
    } else {
      const auto* vertex = static_cast<const QORVertex*>(c.cell);
      const auto* pp = dynamic_cast<const QORPolyPointOnFace*>(vertex->GetPolyPointOnFace(face, 2, 0));
      ASSERT_NE(pp, nullptr);
      EXPECT_EQ(pp->GetCarrier(), carrier);
      EXPECT_EQ(pp->GetVertexIndex(), 5);
      // Only the second argument differs from the call above, so the lookup must take it into
      // account and not return whatever point the vertex has on the face.
      EXPECT_EQ(vertex->GetPolyPointOnFace(face, 1, 0), nullptr);
    }
  }
  // Listed in the order of the bounding cells. The first three polylines run with their edges, and
  // the last one runs against its edge.
  EXPECT_EQ(polylineOrientations, (std::vector<short>{1, 1, 1, -1}));

  // The wire: a domain of dimension 1 whose cells are edges, the last one discrete.
  QORListPtrQORDomain wires;
  wire->GetDomains(1, wires, 3);
  ASSERT_EQ(wires.Size(), 1);
  QORListPtrQORCell edges;
  wires[1]->GetCells(1, edges);
  // Must be fatal, because edges[3] is read below. These lists count from 1, so 3 is the last
  // valid index.
  ASSERT_EQ(edges.Size(), 3);
  EXPECT_TRUE(QORPGMTopTools::IsAVDNExactTopology(edges[1]));
  auto* last = static_cast<QOREdge*>(edges[3]);
  EXPECT_FALSE(QORPGMTopTools::IsAVDNExactTopology(last));
  ASSERT_NE(dynamic_cast<QORPolylineCurve*>(last->GetGeometry()), nullptr);
  EXPECT_EQ(static_cast<QORPolylineCurve*>(last->GetGeometry())->GetPolyline()->GetNbPoints(), 3);
  QORListPtrQORCell none;
  // Asking a domain of edges for faces must leave the list empty and not fail.
  wires[1]->GetCells(2, none);
  EXPECT_EQ(none.Size(), 0);
  QORListPtrQORDomain volumes;
  wire->GetDomains(3, volumes, 3);
  EXPECT_EQ(volumes.Size(), 0);
  short o = 0;
  // The valid indices here are 1 to 3. The first index on either side, 0 and 4, must give null.
  EXPECT_EQ(wires[1]->GetCell(0, o), nullptr);
  EXPECT_EQ(wires[1]->GetCell(4, o), nullptr);
}

}  // namespace
}  // namespace kyt::test
