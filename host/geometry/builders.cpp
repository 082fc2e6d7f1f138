#include "host/geometry/builders.h"

#include <array>
#include <cmath>
#include <map>

#include "host/polyhedral/poly_mesh.h"

namespace QORGeoBuilders {

namespace {

using Vec = std::array<double, 3>;

Vec Coordinates(const QORVertex* v) {
  Vec p{};
  v->GetPoint()->GetCoordinates(p.data());
  return p;
}
Vec Sub(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec Cross(const Vec& a, const Vec& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double Dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec Unit(const Vec& a) {
  const double n = std::sqrt(Dot(a, a));
  return {a[0] / n, a[1] / n, a[2] / n};
}

// Builds exact cells in one factory.
class Exact {
 public:
  explicit Exact(QORGeoFactory& f) : f_(f) {}

  QORVertex* Vertex(const Vec& p) {
    auto* point = f_.Make<QORCartesianPoint>(p.data());
    auto* v = f_.Make<QORVertex>();
    v->SetGeometry(f_.Make<QORMacroPoint>(std::vector<const QORPoint*>{point}));
    return v;
  }

  // A line from a to b (or from b to a when reversed) over t in [0, 1].
  QOREdge* Edge(QORVertex* a, QORVertex* b, bool reversed = false) {
    const Vec pa = Coordinates(a), pb = Coordinates(b);
    const Vec origin = reversed ? pb : pa;
    const Vec direction = reversed ? Sub(pa, pb) : Sub(pb, pa);
    auto* line = f_.Make<QORLine>(origin.data(), direction.data());
    auto* e = f_.Make<QOREdge>();
    e->SetVertices(a, b);
    e->SetGeometry(line, reversed ? -1 : 1);
    e->SetExtremityPoints(f_.Make<QORPointOnCurve>(line, reversed ? 1.0 : 0.0),
                          f_.Make<QORPointOnCurve>(line, reversed ? 0.0 : 1.0));
    return e;
  }

  // A planar face bounded by `loop` (edges with their orientations, counterclockwise
  // about `outward`). Its plane's axes: U along the first edge as the loop runs it,
  // V = outward x U, swapped when the surface is reversed.
  QORFace* Face(const std::vector<QOROrientedCell>& loop, const Vec& outward, bool reversedSurface = false) {
    auto* first = static_cast<QOREdge*>(loop.front().cell);
    QORVertex *s = nullptr, *e = nullptr;
    first->GetVertices(s, e);
    if (loop.front().orientation < 0) std::swap(s, e);
    const Vec origin = Coordinates(s);
    Vec u = Unit(Sub(Coordinates(e), origin));
    Vec v = Cross(Unit(outward), u);
    if (reversedSurface) std::swap(u, v);
    auto* plane = f_.Make<QORPlane>(origin.data(), u.data(), v.data());
    auto* face = f_.Make<QORFace>();
    face->SetGeometry(plane, reversedSurface ? -1 : 1);
    double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
    for (const QOROrientedCell& c : loop) {
      auto* edge = static_cast<QOREdge*>(c.cell);
      face->AddBoundingCell(edge, c.orientation);
      AddPCurve(edge, face, plane, c.orientation);
      QORVertex *a = nullptr, *b = nullptr;
      edge->GetVertices(a, b);
      for (QORVertex* x : {a, b}) {
        double uv[2];
        plane->Project(Coordinates(x).data(), uv[0], uv[1]);
        for (int i = 0; i < 2; ++i) {
          lo[i] = std::min(lo[i], uv[i]);
          hi[i] = std::max(hi[i], uv[i]);
        }
      }
    }
    face->SetLimits(lo[0], hi[0], lo[1], hi[1]);
    return face;
  }

  // The p-curve of a line on a plane with orthonormal axes: exact for lines in it.
  void AddPCurve(QOREdge* edge, const QORFace* face, const QORPlane* plane, short orientation) {
    short oc = 1;
    QORCurve* curve = edge->GetCurve(oc);
    QORCrvParam p0, p1;
    curve->CreateParam(0.0, p0);
    curve->CreateParam(1.0, p1);
    QORCrvEvalLocal e0, e1;
    curve->Eval(p0, 0x1, e0);
    curve->Eval(p1, 0x1, e1);
    double a[3], b[3], uv0[2], uv1[2];
    e0.GetPoint(a);
    e1.GetPoint(b);
    plane->Project(a, uv0[0], uv0[1]);
    plane->Project(b, uv1[0], uv1[1]);
    const double duv[2] = {uv1[0] - uv0[0], uv1[1] - uv0[1]};
    edge->AddPCurve(face, orientation, f_.Make<QORPCurve>(plane, curve, uv0, duv));
  }

  QORFace* FaceThrough(const std::vector<QORVertex*>& corners, const Vec& outward, bool reversedSurface = false) {
    std::vector<QOROrientedCell> loop;
    for (std::size_t i = 0; i < corners.size(); ++i) {
      QORVertex* a = corners[i];
      QORVertex* b = corners[(i + 1) % corners.size()];
      QOREdge* e = EdgeOf(a, b);
      QORVertex *s = nullptr, *t = nullptr;
      e->GetVertices(s, t);
      loop.push_back({e, static_cast<short>(s == a ? 1 : -1)});
    }
    return Face(loop, outward, reversedSurface);
  }

  // The edge made between two vertices, made now (from a to b) if there is none.
  QOREdge* EdgeOf(QORVertex* a, QORVertex* b, bool reversed = false) {
    const auto key = a < b ? std::make_pair(a, b) : std::make_pair(b, a);
    auto found = edges_.find(key);
    if (found != edges_.end()) return found->second;
    QOREdge* e = Edge(a, b, reversed);
    edges_.emplace(key, e);
    return e;
  }

 private:
  QORGeoFactory& f_;
  std::map<std::pair<QORVertex*, QORVertex*>, QOREdge*> edges_;
};

// The six faces of the box of corners `v` (index bit 0: x, bit 1: y, bit 2: z) in the
// order x low, x high, y low, y high, z low, z high, each with its outward normal.
// The face numbered `skippedFace` is not made (null in its place).
std::vector<QORFace*> BoxFaces(Exact& x, QORVertex* const v[8], int reversedSurfaceFace, int skippedFace = -1) {
  std::vector<QORFace*> faces;
  for (int a = 0; a < 3; ++a) {
    const int b = (a + 1) % 3, c = (a + 2) % 3;
    for (int side = 0; side < 2; ++side) {
      // (b, c) = (0,0), (1,0), (1,1), (0,1) turns about +e_a.
      const int bc[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
      if (static_cast<int>(faces.size()) == skippedFace) {
        faces.push_back(nullptr);
        continue;
      }
      std::vector<QORVertex*> corners;
      for (const auto& q : bc) corners.push_back(v[(side << a) | (q[0] << b) | (q[1] << c)]);
      if (side == 0) std::swap(corners[1], corners[3]);
      Vec outward{};
      outward[static_cast<std::size_t>(a)] = side == 0 ? -1.0 : 1.0;
      faces.push_back(x.FaceThrough(corners, outward, static_cast<int>(faces.size()) == reversedSurfaceFace));
    }
  }
  return faces;
}

void BoxVertices(Exact& x, const double lo[3], const double hi[3], QORVertex* v[8]) {
  for (int i = 0; i < 8; ++i)
    v[i] = x.Vertex({(i & 1) ? hi[0] : lo[0], (i & 2) ? hi[1] : lo[1], (i & 4) ? hi[2] : lo[2]});
}

// The twelve edges of a box in the documented order: four along x, then y, then z.
void BoxEdges(Exact& x, QORVertex* const v[8], int reversedCurveEdge) {
  int n = 0;
  for (int a = 0; a < 3; ++a) {
    for (int i = 0; i < 8; ++i) {
      if (i & (1 << a)) continue;
      x.EdgeOf(v[i], v[i | (1 << a)], n == reversedCurveEdge);
      ++n;
    }
  }
}

}  // namespace

QORBody* MakeBox(QORGeoFactory& factory, const double lo[3], const double hi[3], const BoxOptions& options) {
  Exact x(factory);
  QORVertex* v[8];
  BoxVertices(x, lo, hi, v);
  BoxEdges(x, v, options.reversedCurveEdge);
  auto* volume = factory.Make<QORVolume>();
  for (QORFace* f : BoxFaces(x, v, options.reversedSurfaceFace)) volume->AddBoundingCell(f, 1);
  auto* domain = factory.Make<QORDomain>(3);
  domain->AddCell(volume, 1);
  auto* body = factory.Make<QORBody>();
  body->AddDomain(domain);
  return body;
}

QORBody* MakeTwoBoxes(QORGeoFactory& factory) {
  Exact x(factory);
  QORVertex *v[8], *w[8];
  const double lo1[3] = {0, 0, 0}, hi1[3] = {1, 1, 1};
  BoxVertices(x, lo1, hi1, v);
  // The second box reuses the corners of the shared face x = 1.
  for (int i = 0; i < 8; ++i) {
    w[i] = (i & 1) ? x.Vertex({2.0, (i & 2) ? 1.0 : 0.0, (i & 4) ? 1.0 : 0.0}) : v[i | 1];
  }
  BoxEdges(x, v, -1);
  BoxEdges(x, w, -1);
  const std::vector<QORFace*> first = BoxFaces(x, v, -1);
  const std::vector<QORFace*> second = BoxFaces(x, w, -1, 0);
  auto* body = factory.Make<QORBody>();
  auto* a = factory.Make<QORVolume>();
  auto* b = factory.Make<QORVolume>();
  for (QORFace* f : first) a->AddBoundingCell(f, 1);
  for (std::size_t i = 0; i < second.size(); ++i) {
    // The second box's x-low face is the first box's x-high one, seen from behind.
    if (i == 0) {
      b->AddBoundingCell(first[1], -1);
    } else {
      b->AddBoundingCell(second[i], 1);
    }
  }
  for (QORVolume* volume : {a, b}) {
    auto* domain = factory.Make<QORDomain>(3);
    domain->AddCell(volume, 1);
    body->AddDomain(domain);
  }
  return body;
}

QORBody* MakeFreeFaces(QORGeoFactory& factory) {
  Exact x(factory);
  QORVertex* v[6];
  for (int i = 0; i < 6; ++i) v[i] = x.Vertex({static_cast<double>(i % 3), static_cast<double>(i / 3), 0.0});
  const Vec up{0, 0, 1};
  QORFace* left = x.FaceThrough({v[0], v[1], v[4], v[3]}, up);
  QORFace* right = x.FaceThrough({v[1], v[2], v[5], v[4]}, up);
  short os = 1;
  auto* plane = static_cast<QORPlane*>(left->GetGeometry(os));

  // An edge inside the left face, which the face only touches.
  QORVertex* a = x.Vertex({0.25, 0.5, 0.0});
  QORVertex* b = x.Vertex({0.75, 0.5, 0.0});
  QOREdge* inner = x.Edge(a, b);
  left->AddBoundingCell(inner, 0);
  x.AddPCurve(inner, left, plane, 0);

  double u = 0, w = 0;
  const double p[3] = {0.5, 0.25, 0.0};
  plane->Project(p, u, w);
  auto* onSurface = factory.Make<QORPointOnSurface>(plane, u, w);
  auto* isolated = factory.Make<QORVertex>();
  isolated->SetGeometry(factory.Make<QORMacroPoint>(std::vector<const QORPoint*>{onSurface}));
  left->AddBoundingCell(isolated, 1);

  const double q[3] = {1.5, 0.5, 0.0};
  auto* bare = factory.Make<QORVertex>();
  bare->SetGeometry(factory.Make<QORCartesianPoint>(q));
  right->AddBoundingCell(bare, 1);

  auto* domain = factory.Make<QORDomain>(2);
  domain->AddCell(left, 1);
  domain->AddCell(right, 1);
  auto* body = factory.Make<QORBody>();
  body->AddDomain(domain);
  return body;
}

QORBody* MakeDiscreteFace(QORGeoFactory& factory) {
  QORPolyMeshImpl* mesh = QORPolyMeshImpl::New(Poly::Double, 0, 0);
  for (int j = 0; j < 3; ++j) {
    for (int i = 0; i < 3; ++i) {
      int index = 0;
      mesh->AddVertex(0.5 * i, 0.5 * j, 0.0, index);
    }
  }
  for (int j = 0; j < 2; ++j) {
    for (int i = 0; i < 2; ++i) {
      const int a = 1 + i + 3 * j;
      int index = 0;
      mesh->AddTriangle(a, a + 1, a + 4, index);
      mesh->AddTriangle(a, a + 4, a + 3, index);
    }
  }
  auto* carrier = factory.Make<QORPolySurfaceCarrier>(mesh);
  mesh->Release();
  auto* face = factory.Make<QORFace>();
  face->SetExact(false);
  face->SetGeometry(carrier, 1);

  // Corners on carrier vertices 1, 3, 9, 7, counterclockwise.
  const int cornerIndex[4] = {1, 3, 9, 7};
  QORVertex* corner[4];
  for (int k = 0; k < 4; ++k) {
    double xyz[3];
    carrier->GetPolyMesh()->GetPosition(cornerIndex[k], xyz);
    corner[k] = factory.Make<QORVertex>();
    corner[k]->SetExact(false);
    corner[k]->SetGeometry(factory.Make<QORCartesianPoint>(xyz));
    corner[k]->AddPolyPoint(face, factory.Make<QORPolyPointOnFace>(carrier, cornerIndex[k]));
  }
  for (int k = 0; k < 4; ++k) {
    const int from = cornerIndex[k], to = cornerIndex[(k + 1) % 4];
    const int middle = (from + to) / 2;
    // The last edge's polyline runs from its end vertex back to its start.
    const bool against = k == 3;
    QORPolyline* polyline = QORPolyline::New();
    const int order[3] = {against ? to : from, middle, against ? from : to};
    for (int index : order) {
      double xyz[3];
      carrier->GetPolyMesh()->GetPosition(index, xyz);
      polyline->AppendPoint(xyz[0], xyz[1], xyz[2], index);
    }
    auto* curve = factory.Make<QORPolyCurve>(carrier, polyline);
    polyline->Release();
    auto* edge = factory.Make<QOREdge>();
    edge->SetExact(false);
    edge->SetVertices(corner[k], corner[(k + 1) % 4]);
    edge->AddPCurve(face, 1, curve);
    face->AddBoundingCell(edge, 1);
  }
  double centre[3];
  carrier->GetPolyMesh()->GetPosition(5, centre);
  auto* isolated = factory.Make<QORVertex>();
  isolated->SetExact(false);
  isolated->SetGeometry(factory.Make<QORCartesianPoint>(centre));
  isolated->AddPolyPoint(face, factory.Make<QORPolyPointOnFace>(carrier, 5));
  face->AddBoundingCell(isolated, 1);

  auto* domain = factory.Make<QORDomain>(2);
  domain->AddCell(face, 1);
  auto* body = factory.Make<QORBody>();
  body->AddDomain(domain);
  return body;
}

QORBody* MakeWire(QORGeoFactory& factory) {
  Exact x(factory);
  QORVertex* v[4] = {x.Vertex({0, 0, 0}), x.Vertex({1, 0, 0}), x.Vertex({1, 1, 0}), x.Vertex({0, 1, 0})};
  auto* domain = factory.Make<QORDomain>(1);
  domain->AddCell(x.Edge(v[0], v[1]), 1);
  domain->AddCell(x.Edge(v[1], v[2]), 1);
  QORPolyline* polyline = QORPolyline::New();
  polyline->AppendPoint(1, 1, 0);
  polyline->AppendPoint(0.5, 1.25, 0);
  polyline->AppendPoint(0, 1, 0);
  auto* discrete = factory.Make<QOREdge>();
  discrete->SetExact(false);
  discrete->SetVertices(v[2], v[3]);
  discrete->SetGeometry(factory.Make<QORPolylineCurve>(polyline), 1);
  polyline->Release();
  domain->AddCell(discrete, 1);
  auto* body = factory.Make<QORBody>();
  body->AddDomain(domain);
  return body;
}

}  // namespace QORGeoBuilders
