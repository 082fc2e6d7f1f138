/*
 * Builds small sample bodies (box, cylinder, sphere, two boxes, free faces, a discrete face, a
 * wire) out of cells and geometry made by the caller's factory. Each builder works upwards:
 * vertices, then edges with their curves, then faces with surfaces, limits and p-curves, then
 * volumes where there are any, domains and the body. Neighbouring faces share the same edge
 * objects and differ only in the orientation they use them with. P-curves are written in the
 * parameter of the edge's curve, whatever orientation a face gives the edge. The straight-edged
 * exact shapes go through `Exact`, which remembers edges by their two vertices; the round and
 * discrete ones make their edges directly.
 */
#include "host/geometry/builders.h"

#include <array>
#include <cmath>
#include <map>

#include "host/polyhedral/poly_mesh.h"

namespace QORGeoBuilders {

namespace {

using Vec = std::array<double, 3>;

// Reads the position through the vertex's geometry, so the vertex must have been given its point
// first.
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
// `a` must not be zero, since its length is the divisor.
Vec Unit(const Vec& a) {
  const double n = std::sqrt(Dot(a, a));
  return {a[0] / n, a[1] / n, a[2] / n};
}

// Builds exact cells in one factory.
class Exact {
 public:
  // One instance serves one builder call: it keeps a reference to the factory, which must outlive
  // it, and edges are shared only among cells made through the same instance.
  explicit Exact(QORGeoFactory& f) : f_(f) {}

  // Wraps the cartesian point in a macro point of one entry, whose coordinates are those of that
  // entry.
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
    // The vertices stay a, b in both cases; only the curve is flipped, and the -1 given with it
    // records that.
    e->SetVertices(a, b);
    e->SetGeometry(line, reversed ? -1 : 1);
    // The extremity points follow the vertices, not the parameter. For a = (0,0,0), b = (1,0,0)
    // and `reversed`, the line is (1,0,0) + t(-1,0,0), so a sits at t = 1 and b at t = 0.
    e->SetExtremityPoints(f_.Make<QORPointOnCurve>(line, reversed ? 1.0 : 0.0),
                          f_.Make<QORPointOnCurve>(line, reversed ? 0.0 : 1.0));
    return e;
  }

  // A planar face bounded by `loop` (edges with their orientations, counterclockwise
  // about `outward`). Its plane's axes: U along the first edge as the loop runs it,
  // V = outward x U, swapped when the surface is reversed.
  QORFace* Face(const std::vector<QOROrientedCell>& loop, const Vec& outward, bool reversedSurface = false) {
    // The loop must not be empty, and its first edge must have some length, because that edge
    // fixes the plane's origin and U axis.
    auto* first = static_cast<QOREdge*>(loop.front().cell);
    QORVertex *s = nullptr, *e = nullptr;
    first->GetVertices(s, e);
    // Start and end as the loop meets them: an edge used with -1 is walked from its second vertex
    // to its first.
    if (loop.front().orientation < 0) std::swap(s, e);
    const Vec origin = Coordinates(s);
    Vec u = Unit(Sub(Coordinates(e), origin));
    Vec v = Cross(Unit(outward), u);
    // Swapping the axes turns U x V from `outward` to its opposite; the orientation -1 given to
    // the face below makes up for it, so the face still looks along `outward`.
    if (reversedSurface) std::swap(u, v);
    auto* plane = f_.Make<QORPlane>(origin.data(), u.data(), v.data());
    auto* face = f_.Make<QORFace>();
    face->SetGeometry(plane, reversedSurface ? -1 : 1);
    // Starts as an inverted box, so that the first projected vertex replaces all four bounds.
    // Vertices are enough to bound the face because its edges are straight.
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
    // Receives the edge's orientation on its curve and is then left unread: the p-curve follows
    // the curve's own parameter, so a reversed curve needs no special case.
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
    // A line projects to a line in (u, v), so its images at t = 0 and t = 1 fix the whole p-curve.
    // If they are (1, 0) and (1, 2), then uv0 = (1, 0), duv = (0, 2), and t = 0.5 gives (1, 1).
    const double duv[2] = {uv1[0] - uv0[0], uv1[1] - uv0[1]};
    edge->AddPCurve(face, orientation, f_.Make<QORPCurve>(plane, curve, uv0, duv));
  }

  // Makes the planar face whose corners, taken in order and closed from last to first, run
  // counterclockwise about `outward`. Edges come from EdgeOf, so one already made for a
  // neighbouring face is reused.
  QORFace* FaceThrough(const std::vector<QORVertex*>& corners, const Vec& outward, bool reversedSurface = false) {
    std::vector<QOROrientedCell> loop;
    for (std::size_t i = 0; i < corners.size(); ++i) {
      QORVertex* a = corners[i];
      QORVertex* b = corners[(i + 1) % corners.size()];
      QOREdge* e = EdgeOf(a, b);
      QORVertex *s = nullptr, *t = nullptr;
      e->GetVertices(s, t);
      // A reused edge may run against this loop. It gets 1 if it starts at this side's first
      // corner and -1 otherwise, which is how two adjacent faces come to use their common edge in
      // opposite directions.
      loop.push_back({e, static_cast<short>(s == a ? 1 : -1)});
    }
    return Face(loop, outward, reversedSurface);
  }

  // The edge made between two vertices, made now (from a to b) if there is none.
  QOREdge* EdgeOf(QORVertex* a, QORVertex* b, bool reversed = false) {
    // The pair is ordered by address so that (a, b) and (b, a) find the same edge. There is thus
    // one edge per pair of vertices, which is why two arcs joining the same ends cannot be made
    // through here.
    const auto key = a < b ? std::make_pair(a, b) : std::make_pair(b, a);
    auto found = edges_.find(key);
    // On a hit, `reversed` and the order of a and b have no effect: the edge keeps the direction
    // it was first made with.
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
      // The size of `faces` is the number of the face about to be made. Pushing null for the
      // skipped one keeps the later faces at their documented positions; the default -1 matches
      // none.
      if (static_cast<int>(faces.size()) == skippedFace) {
        faces.push_back(nullptr);
        continue;
      }
      std::vector<QORVertex*> corners;
      for (const auto& q : bc) corners.push_back(v[(side << a) | (q[0] << b) | (q[1] << c)]);
      // Exchanging the second and fourth corners reverses the turn, as the low side looks along
      // -e_a. For x low, v0 v2 v6 v4 becomes v0 v4 v6 v2; x high keeps v1 v3 v7 v5.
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
      // Only corners on the low side of axis a start an edge, which gives four per axis, each
      // running from low to high. Along y these are 0-2, 1-3, 4-6 and 5-7, numbered 4 to 7.
      if (i & (1 << a)) continue;
      // `n` counts edges already in the map too, but a reversal takes effect only on an edge made
      // by this call.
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
  // Must come before BoxFaces: the faces would otherwise create the edges themselves, in loop
  // order and direction, and the requested reversed curve would be lost.
  BoxEdges(x, v, options.reversedCurveEdge);
  auto* volume = factory.Make<QORVolume>();
  for (QORFace* f : BoxFaces(x, v, options.reversedSurfaceFace)) volume->AddBoundingCell(f, 1);
  auto* domain = factory.Make<QORDomain>(3);
  domain->AddCell(volume, 1);
  auto* body = factory.Make<QORBody>();
  body->AddDomain(domain);
  return body;
}

namespace {

// An arc of the circle of radius r about the z axis at height z, over theta in
// [from, to] (inside [from - pi/2, from + 3 pi/2), the circle's parameter window).
QOREdge* Arc(QORGeoFactory& f, QORVertex* a, QORVertex* b, double r, double z, double from, double to) {
  const double centre[3] = {0, 0, z}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
  // Starting the window a quarter turn before the arc keeps both ends clear of its limits. For the
  // arc from pi to 2 pi the window is [pi/2, 5 pi/2), so the end point gets the parameter 2 pi and
  // not 0.
  auto* circle = f.Make<QORCircle>(centre, x, y, r, from - QORPI / 2);
  auto* e = f.Make<QOREdge>();
  e->SetVertices(a, b);
  e->SetGeometry(circle, 1);
  e->SetExtremityPoints(f.Make<QORPointOnCurve>(circle, from), f.Make<QORPointOnCurve>(circle, to));
  return e;
}

// A straight edge over t in [0, 1] from a to b. `from` and `to` must be the positions of those
// vertices; the edge is not recorded in any map, so the caller keeps it to share it.
QOREdge* Segment(QORGeoFactory& f, QORVertex* a, QORVertex* b, const Vec& from, const Vec& to) {
  const Vec direction = Sub(to, from);
  auto* line = f.Make<QORLine>(from.data(), direction.data());
  auto* e = f.Make<QOREdge>();
  e->SetVertices(a, b);
  e->SetGeometry(line, 1);
  e->SetExtremityPoints(f.Make<QORPointOnCurve>(line, 0.0), f.Make<QORPointOnCurve>(line, 1.0));
  return e;
}

// The face's p-curve (u0, v0) + t (du, dv), where t is the parameter of the edge's curve: an angle
// for an arc, 0 to 1 for a segment. `orientation` does not alter these values.
void AddLinearPCurve(QORGeoFactory& f, QOREdge* edge, QORFace* face, const QORSurface* surface, short orientation,
                     double u0, double v0, double du, double dv) {
  short oc = 1;
  const double uv0[2] = {u0, v0}, duv[2] = {du, dv};
  edge->AddPCurve(face, orientation, f.Make<QORPCurve>(surface, edge->GetCurve(oc), uv0, duv));
}

void AddCirclePCurve(QORGeoFactory& f, QOREdge* edge, QORFace* face, const QORSurface* surface, short orientation,
                     const double a[2], const double b[2]) {
  short oc = 1;
  // The circle is centred on the parameter origin, so the surface must be placed with the circle's
  // centre there, as the disc planes and both sphere charts are.
  const double centre[2] = {0, 0};
  edge->AddPCurve(face, orientation, f.Make<QORCirclePCurve>(surface, edge->GetCurve(oc), centre, a, b));
}

QORFace* NewFace(QORGeoFactory& f, QORSurface* surface, short os, double u0, double u1, double v0, double v1) {
  auto* face = f.Make<QORFace>();
  face->SetGeometry(surface, os);
  face->SetLimits(u0, u1, v0, v1);
  return face;
}

// Every face enters with orientation 1, so each must already point out of the solid through its
// own surface orientation.
QORBody* OneVolume(QORGeoFactory& f, const std::vector<QORFace*>& faces) {
  auto* volume = f.Make<QORVolume>();
  for (QORFace* face : faces) volume->AddBoundingCell(face, 1);
  auto* domain = f.Make<QORDomain>(3);
  domain->AddCell(volume, 1);
  auto* body = f.Make<QORBody>();
  body->AddDomain(domain);
  return body;
}

}  // namespace

QORBody* MakeCylinder(QORGeoFactory& factory, double radius, double height) {
  const double r = radius, h = height, pi = QORPI;
  Exact x(factory);
  const Vec p[4] = {{r, 0, 0}, {-r, 0, 0}, {r, 0, h}, {-r, 0, h}};
  QORVertex* v[4];
  for (int i = 0; i < 4; ++i) v[i] = x.Vertex(p[i]);
  // Each circle is split at x = r and x = -r, so every arc has two distinct end vertices and no
  // face uses the same edge twice.
  QOREdge* bottom1 = Arc(factory, v[0], v[1], r, 0, 0, pi);
  QOREdge* bottom2 = Arc(factory, v[1], v[0], r, 0, pi, 2 * pi);
  QOREdge* top1 = Arc(factory, v[2], v[3], r, h, 0, pi);
  QOREdge* top2 = Arc(factory, v[3], v[2], r, h, pi, 2 * pi);
  QOREdge* side0 = Segment(factory, v[0], v[2], p[0], p[2]);
  QOREdge* sidePi = Segment(factory, v[1], v[3], p[1], p[3]);

  const double origin[3] = {0, 0, 0}, ex[3] = {1, 0, 0}, ey[3] = {0, 1, 0}, minusY[3] = {0, -1, 0};
  auto* cylinder = factory.Make<QORCylinder>(origin, ex, ey, r);
  // The half-cylinders, counterclockwise in (theta, z): bottom arc, far side, top arc back,
  // near side down.
  QORFace* half1 = NewFace(factory, cylinder, 1, 0, pi, 0, h);
  // This half runs on from pi to 2 pi instead of starting again at 0, so its angles agree with the
  // parameters of its arcs.
  QORFace* half2 = NewFace(factory, cylinder, 1, pi, 2 * pi, 0, h);
  struct Use {
    QOREdge* edge;
    short orientation;
    double u0, v0, du, dv;
  };
  // Arcs have u = t at constant v, segments constant u with v = t h. The top arc and near side are
  // walked backwards by their -1, while their p-curves still follow the curve: `side0` goes from
  // (0, 0) to (0, h).
  const Use uses1[4] = {{bottom1, 1, 0, 0, 1, 0}, {sidePi, 1, pi, 0, 0, h}, {top1, -1, 0, h, 1, 0}, {side0, -1, 0, 0, 0, h}};
  // `side0` lies on the seam: it is at u = 0 for the first half but at u = 2 pi here, where this
  // half ends. The p-curve must match the face's own limits.
  const Use uses2[4] = {
      {bottom2, 1, 0, 0, 1, 0}, {side0, 1, 2 * pi, 0, 0, h}, {top2, -1, 0, h, 1, 0}, {sidePi, -1, pi, 0, 0, h}};
  // Inside the pair the arrays become plain pointers and lose their length, so the inner bound of
  // 4 has to match both tables.
  for (const auto& [face, uses] : {std::pair{half1, uses1}, std::pair{half2, uses2}}) {
    for (int i = 0; i < 4; ++i) {
      const Use& u = uses[i];
      face->AddBoundingCell(u.edge, u.orientation);
      AddLinearPCurve(factory, u.edge, face, cylinder, u.orientation, u.u0, u.v0, u.du, u.dv);
    }
  }

  // The discs: the bottom one's plane has axes x and -y (normal -z), the top one's x and y.
  const double top[3] = {0, 0, h};
  auto* bottomPlane = factory.Make<QORPlane>(origin, ex, minusY);
  auto* topPlane = factory.Make<QORPlane>(top, ex, ey);
  QORFace* bottom = NewFace(factory, bottomPlane, 1, -r, r, -r, r);
  QORFace* lid = NewFace(factory, topPlane, 1, -r, r, -r, r);
  // On the bottom plane v runs along -y, so the sine term is negated: at t = pi/2 the p-curve
  // gives (0, -r), which is the point y = r of the arc.
  const double a[2] = {r, 0}, bDown[2] = {0, -r}, bUp[2] = {0, r};
  for (QOREdge* e : {bottom1, bottom2}) {
    // The arcs turn counterclockwise about +z, which is clockwise seen along the bottom's normal
    // -z, hence -1. The half-cylinders use the same arcs with 1.
    bottom->AddBoundingCell(e, -1);
    AddCirclePCurve(factory, e, bottom, bottomPlane, -1, a, bDown);
  }
  for (QOREdge* e : {top1, top2}) {
    lid->AddBoundingCell(e, 1);
    AddCirclePCurve(factory, e, lid, topPlane, 1, a, bUp);
  }
  return OneVolume(factory, {half1, half2, bottom, lid});
}

QORBody* MakeSphere(QORGeoFactory& factory, double radius) {
  const double r = radius, pi = QORPI;
  Exact x(factory);
  QORVertex* v0 = x.Vertex({r, 0, 0});
  QORVertex* v1 = x.Vertex({-r, 0, 0});
  QOREdge* arc1 = Arc(factory, v0, v1, r, 0, 0, pi);
  QOREdge* arc2 = Arc(factory, v1, v0, r, 0, pi, 2 * pi);
  const double origin[3] = {0, 0, 0}, ex[3] = {1, 0, 0}, ey[3] = {0, 1, 0};
  auto* upperSphere = factory.Make<QORSphere>(origin, ex, ey, r, 1);
  auto* lowerSphere = factory.Make<QORSphere>(origin, ex, ey, r, -1);
  QORFace* upper = NewFace(factory, upperSphere, 1, -1, 1, -1, 1);
  // This chart's u x v normal points inward, so the face takes its surface with -1 to look
  // outward. The limits are the square around the unit disk that the face really covers.
  QORFace* lower = NewFace(factory, lowerSphere, -1, -1, 1, -1, 1);
  // The equator is the unit circle in both charts: with u = cos t, v = sin t the z term vanishes
  // and the point is r (cos t, sin t, 0). One pair of axes therefore serves both faces.
  const double a[2] = {1, 0}, b[2] = {0, 1};
  for (QOREdge* e : {arc1, arc2}) {
    upper->AddBoundingCell(e, 1);
    AddCirclePCurve(factory, e, upper, upperSphere, 1, a, b);
  }
  for (QOREdge* e : {arc2, arc1}) {
    lower->AddBoundingCell(e, -1);
    AddCirclePCurve(factory, e, lower, lowerSphere, -1, a, b);
  }
  return OneVolume(factory, {upper, lower});
}

QORBody* MakeTwoBoxes(QORGeoFactory& factory) {
  Exact x(factory);
  QORVertex *v[8], *w[8];
  const double lo1[3] = {0, 0, 0}, hi1[3] = {1, 1, 1};
  BoxVertices(x, lo1, hi1, v);
  // The second box reuses the corners of the shared face x = 1.
  for (int i = 0; i < 8; ++i) {
    // Even corners (x low) take the first box's x-high corners: w0 = v1, w2 = v3, w4 = v5, w6 =
    // v7. Sharing the vertex objects is what lets EdgeOf find the four common edges.
    w[i] = (i & 1) ? x.Vertex({2.0, (i & 2) ? 1.0 : 0.0, (i & 4) ? 1.0 : 0.0}) : v[i | 1];
  }
  BoxEdges(x, v, -1);
  BoxEdges(x, w, -1);
  const std::vector<QORFace*> first = BoxFaces(x, v, -1);
  // Face 0 is skipped because the first box already has it. Making it would also add p-curves to
  // the four shared edges for a face that no volume uses.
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
    // Each volume gets a domain of its own, although the two share a face.
    auto* domain = factory.Make<QORDomain>(3);
    domain->AddCell(volume, 1);
    body->AddDomain(domain);
  }
  return body;
}

QORBody* MakeFreeFaces(QORGeoFactory& factory) {
  Exact x(factory);
  QORVertex* v[6];
  // Two rows of three: v[0] to v[2] at y = 0 and v[3] to v[5] at y = 1, so v[4] is (1, 1, 0). The
  // faces below meet along v[1]-v[4].
  for (int i = 0; i < 6; ++i) v[i] = x.Vertex({static_cast<double>(i % 3), static_cast<double>(i / 3), 0.0});
  const Vec up{0, 0, 1};
  QORFace* left = x.FaceThrough({v[0], v[1], v[4], v[3]}, up);
  QORFace* right = x.FaceThrough({v[1], v[2], v[5], v[4]}, up);
  short os = 1;
  // The cast holds because Face gives its faces a QORPlane. Here the plane starts at v[0] with U =
  // x and V = y, so (u, v) equals (x, y).
  auto* plane = static_cast<QORPlane*>(left->GetGeometry(os));

  // An edge inside the left face, which the face only touches.
  QORVertex* a = x.Vertex({0.25, 0.5, 0.0});
  QORVertex* b = x.Vertex({0.75, 0.5, 0.0});
  QOREdge* inner = x.Edge(a, b);
  // Orientation 0 marks an edge that does not bound the face on one side; its p-curve is added
  // with the same 0.
  left->AddBoundingCell(inner, 0);
  x.AddPCurve(inner, left, plane, 0);

  double u = 0, w = 0;
  const double p[3] = {0.5, 0.25, 0.0};
  plane->Project(p, u, w);
  // This vertex has no cartesian point: its macro point holds only the point on the surface, so
  // its coordinates come from the plane at (0.5, 0.25).
  auto* onSurface = factory.Make<QORPointOnSurface>(plane, u, w);
  auto* isolated = factory.Make<QORVertex>();
  isolated->SetGeometry(factory.Make<QORMacroPoint>(std::vector<const QORPoint*>{onSurface}));
  left->AddBoundingCell(isolated, 1);

  const double q[3] = {1.5, 0.5, 0.0};
  auto* bare = factory.Make<QORVertex>();
  // Here the cartesian point is the vertex's geometry directly, with neither a macro point around
  // it nor any link to the surface.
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
      // The returned index is dropped; the code below relies on numbering from 1, row by row, so
      // that vertex 1 + i + 3j lies at (0.5 i, 0.5 j).
      mesh->AddVertex(0.5 * i, 0.5 * j, 0.0, index);
    }
  }
  for (int j = 0; j < 2; ++j) {
    for (int i = 0; i < 2; ++i) {
      // The cell's low corner; a + 1 is to its right, a + 3 above it and a + 4 diagonal. The last
      // cell has a = 5 and gives triangles (5, 6, 9) and (5, 9, 8), both counterclockwise about
      // +z.
      const int a = 1 + i + 3 * j;
      int index = 0;
      mesh->AddTriangle(a, a + 1, a + 4, index);
      mesh->AddTriangle(a, a + 4, a + 3, index);
    }
  }
  auto* carrier = factory.Make<QORPolySurfaceCarrier>(mesh);
  // The carrier holds its own reference by now, so this gives up the builder's; from here on the
  // mesh is reached through the carrier.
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
    // Ties the vertex to its mesh vertex on this face, which is why the face and carrier are made
    // before the corners.
    corner[k]->AddPolyPoint(face, factory.Make<QORPolyPointOnFace>(carrier, cornerIndex[k]));
  }
  for (int k = 0; k < 4; ++k) {
    const int from = cornerIndex[k], to = cornerIndex[(k + 1) % 4];
    // The mean of two corner indices is the mesh vertex halfway between them in this 3 x 3
    // numbering: 2, 6, 8 and 4 for the four sides. Another grid size would need this checked
    // again.
    const int middle = (from + to) / 2;
    // The last edge's polyline runs from its end vertex back to its start.
    const bool against = k == 3;
    QORPolyline* polyline = QORPolyline::New();
    // For k = 3 the edge goes from vertex 7 to vertex 1 but its points are 1, 4, 7. The p-curve is
    // still added with orientation 1, so the polyline's direction shows only in its point indices.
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
    // The edge gets no curve in space, only this polyline on the face.
    edge->AddPCurve(face, 1, curve);
    face->AddBoundingCell(edge, 1);
  }
  double centre[3];
  // Vertex 5 is the middle of the grid, the only mesh vertex that lies on none of the four edges.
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
  // A domain of dimension 1 takes edges directly, with no face or volume between. The three edges
  // form an open chain from v[0] to v[3] through shared vertices.
  auto* domain = factory.Make<QORDomain>(1);
  domain->AddCell(x.Edge(v[0], v[1]), 1);
  domain->AddCell(x.Edge(v[1], v[2]), 1);
  QORPolyline* polyline = QORPolyline::New();
  // The first and last points repeat the positions of v[2] and v[3], so a change to either vertex
  // must be made here too. The points carry no mesh index, as there is no face.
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
