/*
 * Turns a body into plain values that can be compared with ==. One depth-first walk starts from
 * the body's domains and gathers both the summary and the list of faces; Summarise and FacesOf
 * each run it and keep one part. Evaluations follows that face list and then adds the wire edges,
 * which no face leads to. Nothing is sorted, so two bodies match only if their domains, cells and
 * points also come in the same order.
 */
#include "geometry_fixture.hpp"

#include <algorithm>

#include "host/geometry/builders.h"
#include "host/polyhedral/poly_mesh.h"
#include "host/system/collections.h"

namespace kyt::test {

namespace {

// The state of one walk. The set of cells already seen makes shared cells count once: a box has 12
// edges although its six faces list 24.
struct Walk {
  std::vector<const QORFace*> faces;
  std::set<const QORCell*> seen;
  TopologySummary s;

  void Cell(const QORCell* c) {
    // Null is accepted, so callers can pass on vertices without testing them. A cell met again
    // ends the descent here, before it is tagged or counted.
    if (c == nullptr || !seen.insert(c).second) return;
    s.tags.push_back(c->GetPersistentTag());
    if (c->GetDimension() == 2) Face(static_cast<const QORFace*>(c));
    if (c->GetDimension() == 1) Edge(static_cast<const QOREdge*>(c));
    if (c->GetDimension() == 0) ++s.vertices;
  }
  void Edge(const QOREdge* e) {
    ++s.edges;
    QORVertex *a = nullptr, *b = nullptr;
    e->GetVertices(a, b);
    Cell(a);
    Cell(b);
  }
  void Face(const QORFace* f) {
    ++s.faces;
    faces.push_back(f);
    std::string boundary;
    QORBoundingCellIterator* it = f->NewBoundingCellIterator();
    short o = 0;
    std::vector<const QORCell*> cells;
    while (QORCell* c = it->Next(o)) {
      // One character for each bounding cell: "++++0v" is a loop of four edges, an edge that only
      // touches the face, and an isolated vertex.
      boundary += c->GetDimension() == 1 ? (o > 0 ? "+" : o < 0 ? "-" : "0") : "v";
      cells.push_back(c);
    }
    it->Release();
    s.faceBoundaries.push_back(boundary);
    // The cells are visited only after the iterator is released and the boundary is stored, so
    // iterators are not nested and faceBoundaries keeps the same order as faces.
    for (const QORCell* c : cells) Cell(c);
  }
};

Walk WalkBody(const QORBody& body) {
  Walk w;
  // Volumes go first, so their faces lead the list. A face that a volume has already reached is
  // not added again as a free face.
  for (int dimension : {3, 2, 1}) {
    QORListPtrQORDomain domains;
    body.GetDomains(dimension, domains, 3);
    // Domains and their cells are numbered from 1, so the loops include the last index.
    for (int d = 1; d <= domains.Size(); ++d) {
      const QORDomain* domain = domains[d];
      if (dimension == 3) ++w.s.volumes;
      if (dimension == 2) ++w.s.freeFaces;
      if (dimension == 1) ++w.s.wires;
      for (int i = 1; i <= domain->GetNbCells(); ++i) {
        short o = 0;
        QORCell* cell = domain->GetCell(i, o);
        // Volumes are handled here because Cell has no case for dimension 3. The orientations
        // belong to the volume and not to the face: a face shared by two volumes is listed under
        // both but walked once.
        if (dimension == 3) {
          std::vector<short> orientations;
          QORBoundingCellIterator* it = cell->NewBoundingCellIterator();
          std::vector<const QORCell*> faces;
          short fo = 0;
          while (QORCell* f = it->Next(fo)) {
            orientations.push_back(fo);
            faces.push_back(f);
          }
          it->Release();
          w.s.faceOrientations.push_back(orientations);
          w.s.tags.push_back(cell->GetPersistentTag());
          for (const QORCell* f : faces) w.Cell(f);
        } else {
          w.Cell(cell);
        }
      }
    }
  }
  return w;
}

void Append(std::vector<double>& out, const double* p, int n) { out.insert(out.end(), p, p + n); }

// Adds four numbers for each point, its coordinates and its mesh vertex index, so a polyline of 3
// points gives 12.
void PolylineValues(const QORPolyline* polyline, std::vector<double>& out) {
  for (int i = 1; i <= polyline->GetNbPoints(); ++i) {
    double xyz[3];
    polyline->GetPosition(i, xyz);
    Append(out, xyz, 3);
    out.push_back(polyline->GetVertexIndex(i));
  }
}

// A null f stands for a wire edge, which has no p-curve. An exact edge adds its orientation and
// three samples: 1 + 3 * 6 = 19 numbers on a face, 1 + 3 * 3 = 10 on a wire. An edge without a
// curve falls through to its polyline.
void EdgeValues(const QOREdge* e, const QORFace* f, std::vector<double>& out) {
  short oc = 0;
  const short oef = e->GetOrientationOnFace(f);
  if (const QORCurve* curve = e->GetCurve(oc)) {
    out.push_back(oc);
    // Fixed parameters, not scaled to the edge's range. The samples may lie off the edge, which
    // does not matter when a body is only compared with its copy.
    for (double t : {0.0, 0.3, 1.0}) {
      QORCrvParam p;
      curve->CreateParam(t, p);
      QORCrvEvalLocal eval;
      curve->Eval(p, 7, eval);
      double xyz[3];
      eval.GetPoint(xyz);
      Append(out, xyz, 3);
      if (f == nullptr) continue;
      const auto* pcurve = dynamic_cast<const QORPCurve*>(e->GetPCurve(f, oef));
      short ro = 0;
      const QORCurve* reference = curve->GetReferenceCurve(ro);
      QORSurParam uv;
      QORMathVector2D d1, d2;
      QORCrvEvalCommand(pcurve).EvalUpToSecondDerivative(p.ConvertToPCurve(reference, pcurve, 1), uv, d1, d2);
      double u = 0, v = 0;
      uv.GetParams(u, v);
      short os = 0;
      const auto* surface = static_cast<const QORSurface*>(f->GetGeometry(os));
      QORSurParam sp;
      surface->CreateParam(&u, &v, sp);
      QORSurEvalLocal se;
      surface->Eval(sp, 0xB, se);
      // Reuses xyz, whose curve point has already been appended. Both points are kept, so a change
      // to the p-curve or the surface shows up even if the curve is intact.
      se.GetPoint(xyz);
      Append(out, xyz, 3);
    }
    return;
  }
  if (f != nullptr) {
    if (const auto* pc = dynamic_cast<const QORPolyCurve*>(e->GetPCurve(f, oef)))
      PolylineValues(pc->GetPolyline(), out);
  } else if (const auto* pl = dynamic_cast<const QORPolylineCurve*>(e->GetGeometry())) {
    PolylineValues(pl->GetPolyline(), out);
  }
}

}  // namespace

TopologySummary Summarise(const QORBody& body) { return WalkBody(body).s; }

std::vector<const QORFace*> FacesOf(const QORBody& body) { return WalkBody(body).faces; }

std::vector<double> Evaluations(const QORBody& body) {
  std::vector<double> out;
  for (const QORFace* f : FacesOf(body)) {
    short os = 0;
    QORGeometry* g = f->GetGeometry(os);
    out.push_back(os);
    if (const auto* carrier = dynamic_cast<const QORPolySurfaceCarrier*>(g)) {
      const QORPolyMesh* mesh = carrier->GetPolyMesh();
      for (int i = 1; i <= mesh->GetNbVertices(); ++i) {
        double xyz[3];
        mesh->GetPosition(i, xyz);
        Append(out, xyz, 3);
      }
      for (int t = 1; t <= mesh->GetNbTriangles(); ++t) {
        int v[3];
        mesh->GetTriangle(t, v);
        // The triangles' vertex indices are stored as doubles among the coordinates, so a change
        // in connectivity is noticed even when no vertex moves.
        out.insert(out.end(), v, v + 3);
      }
    }
    for (const QOROrientedCell& c : f->GetBoundingCells()) {
      if (c.cell->GetDimension() == 1) EdgeValues(static_cast<const QOREdge*>(c.cell), f, out);
      if (c.cell->GetDimension() == 0) {
        const auto* v = static_cast<const QORVertex*>(c.cell);
        if (const QORPoint* p = v->GetPoint()) {
          double xyz[3];
          p->GetCoordinates(xyz);
          Append(out, xyz, 3);
        }
        if (const auto* pp = dynamic_cast<const QORPolyPointOnFace*>(v->GetPolyPointOnFace(f, 2, 0))) {
          out.push_back(pp->GetVertexIndex());
        }
      }
    }
  }
  // Wire edges belong to domains of dimension 1 and to no face, so the loop above does not reach
  // them.
  QORListPtrQORDomain wires;
  body.GetDomains(1, wires, 3);
  for (int d = 1; d <= wires.Size(); ++d) {
    for (int i = 1; i <= wires[d]->GetNbCells(); ++i) {
      short o = 0;
      EdgeValues(static_cast<const QOREdge*>(wires[d]->GetCell(i, o)), nullptr, out);
    }
  }
  return out;
}

std::vector<QORBody*> AllBuilderBodies(QORGeoFactory& factory) {
  const double lo[3] = {0, 0, 0}, hi[3] = {1, 2, 3};
  QORGeoBuilders::BoxOptions reversedSurface, reversedCurve;
  reversedSurface.reversedSurfaceFace = 3;
  reversedCurve.reversedCurveEdge = 5;
  // The order is part of the contract: the topology test pairs these bodies by position with its
  // table of expected counts.
  return {QORGeoBuilders::MakeBox(factory, lo, hi),
          QORGeoBuilders::MakeBox(factory, lo, hi, reversedSurface),
          QORGeoBuilders::MakeBox(factory, lo, hi, reversedCurve),
          QORGeoBuilders::MakeTwoBoxes(factory),
          QORGeoBuilders::MakeFreeFaces(factory),
          QORGeoBuilders::MakeDiscreteFace(factory),
          QORGeoBuilders::MakeWire(factory)};
}

}  // namespace kyt::test
