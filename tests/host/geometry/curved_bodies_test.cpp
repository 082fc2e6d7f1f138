// The cylinder and the sphere: their topology, exact derivatives against finite
// differences, p-curves that meet on every shared edge, outward orientation, and their
// round trip through a container.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "geometry_fixture.hpp"
#include "host/geometry/builders.h"
#include "support/message_capture.hpp"

namespace kyt::test {
namespace {

using V3 = std::array<double, 3>;

// The mixed derivative is stored once. The derivative test compares it with differences of su
// along v and of sv along u, so both orders of differentiation must lead to the same stored value.
struct SurfaceEval {
  V3 p, su, sv, suu, suv, svv;
};

// Asks for the point, the first and the second derivatives in one evaluation. All three flags are
// needed, because reading a result that was not requested throws QORGeometryError.
SurfaceEval EvalSurface(const QORSurface* s, double u, double v) {
  QORSurParam param;
  s->CreateParam(&u, &v, param);
  QORSurEvalLocal e;
  s->Eval(param, QOREvalPoint | QOREvalFirst | QOREvalSecond, e);
  SurfaceEval r{};
  e.GetPoint(r.p.data());
  e.GetFirstDerivU(r.su.data());
  e.GetFirstDerivV(r.sv.data());
  e.GetSecondDerivU2(r.suu.data());
  e.GetSecondDerivUV(r.suv.data());
  e.GetSecondDerivV2(r.svv.data());
  return r;
}

struct CurveEval {
  V3 p, d1, d2;
};

// The curve counterpart of EvalSurface. The mask 7 has to cover the point and both derivatives,
// since all three are read from the result below.
CurveEval EvalCurve(const QORCurve* c, double t) {
  QORCrvParam param;
  c->CreateParam(t, param);
  QORCrvEvalLocal e;
  c->Eval(param, 7, e);
  CurveEval r{};
  e.GetPoint(r.p.data());
  e.GetFirstDeriv(r.d1.data());
  e.GetSecondDeriv(r.d2.data());
  return r;
}

// Here h is the whole distance between the two samples, not the step on either side. A central
// difference with step 1e-5 therefore passes 2 * h = 2e-5.
V3 Difference(const V3& a, const V3& b, double h) { return {(a[0] - b[0]) / h, (a[1] - b[1]) / h, (a[2] - b[2]) / h}; }

void ExpectNear3(const V3& a, const V3& b, double tolerance, const char* what) {
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(a[k], b[k], tolerance) << what << " component " << k;
}

struct Limits {
  double u0, u1, v0, v1;
};

// Unpacks the face's limits into plain numbers, low corner into u0 and v0, high corner into u1 and
// v1. The tests use them both to place samples inside a face and to bound the p-curves' points.
Limits LimitsOf(const QORFace* face) {
  QORSurLimits limits;
  face->GetLimits(limits);
  QORSurParam lo, hi;
  limits.GetLow(lo);
  limits.GetHigh(hi);
  Limits l{};
  lo.GetParams(l.u0, l.v0);
  hi.GetParams(l.u1, l.v1);
  return l;
}

// The edge's parameter range on its own curve, low to high.
std::pair<double, double> RangeOf(const QOREdge* edge) {
  // The curve's orientation is fetched but not used: the two parameters come back in the edge's
  // order. They run from low to high only when the curve runs with its edge, so the p-curve test
  // checks oc == 1 and low < high next to its call.
  short oc = 0;
  const QORCurve* curve = edge->GetCurve(oc);
  QORPoint *a = nullptr, *b = nullptr;
  edge->GetExtremityPoints(a, b);
  QORCrvParam pa, pb;
  a->GetParamOnCurve(curve, pa);
  b->GetParamOnCurve(curve, pb);
  return {pa.GetParam(), pb.GetParam()};
}

// The factory must stay the first member. Members are initialised in the order they are declared,
// and both builder calls below use it.
struct Bodies {
  QORGeoFactory factory;
  QORBody* cylinder = QORGeoBuilders::MakeCylinder(factory, 1.0, 2.0);
  QORBody* sphere = QORGeoBuilders::MakeSphere(factory, 1.0);
};

TEST(CurvedBodiesTest, CylinderAndSphereHaveTheirCellsAndNoClosedEdge) {
  Bodies b;
  // The counts fit a closed surface without holes, where vertices - edges + faces = 2: the
  // cylinder gives 4 - 6 + 4 and the sphere 2 - 2 + 2.
  const TopologySummary c = Summarise(*b.cylinder);
  EXPECT_EQ(c.volumes, 1);
  EXPECT_EQ(c.vertices, 4);
  EXPECT_EQ(c.edges, 6);
  EXPECT_EQ(c.faces, 4);
  EXPECT_EQ(c.faceOrientations, (std::vector<std::vector<short>>{{1, 1, 1, 1}}));
  const TopologySummary s = Summarise(*b.sphere);
  EXPECT_EQ(s.vertices, 2);
  EXPECT_EQ(s.edges, 2);
  EXPECT_EQ(s.faces, 2);

  for (QORBody* body : {b.cylinder, b.sphere}) {
    // Declared outside the face loop so that both faces of an edge add to the same entry. An edge
    // used once forwards and once backwards ends at 1 + (-1) = 0.
    std::map<const QOREdge*, int> uses;
    for (const QORFace* face : FacesOf(*body)) {
      SCOPED_TRACE(testing::Message() << "face " << face->GetPersistentTag());
      // The loop closes: each oriented edge ends where the next one starts.
      std::vector<std::pair<QORVertex*, QORVertex*>> oriented;
      for (const QOROrientedCell& cell : face->GetBoundingCells()) {
        // The cast relies on these faces being bounded by edges alone. Faces that also list
        // isolated vertices, as the free faces do, need a test of the dimension first.
        auto* e = static_cast<const QOREdge*>(cell.cell);
        QORVertex *from = nullptr, *to = nullptr;
        e->GetVertices(from, to);
        // An edge that starts and ends at one vertex would satisfy the loop check below on its
        // own, so it is ruled out separately.
        EXPECT_NE(from, to) << "closed edge";
        if (cell.orientation < 0) std::swap(from, to);
        oriented.emplace_back(from, to);
        uses[e] += cell.orientation;
      }
      // The index wraps round, so the last edge is compared with the first. In a loop of two
      // edges, 0 must end where 1 starts and 1 where 0 starts.
      for (std::size_t i = 0; i < oriented.size(); ++i) {
        EXPECT_EQ(oriented[i].second, oriented[(i + 1) % oriented.size()].first) << "loop breaks after " << i;
      }
    }
    // Every edge bounds two faces, once each way: the surface is closed and coherent.
    for (const auto& [edge, sum] : uses) EXPECT_EQ(sum, 0) << "edge " << edge->GetPersistentTag();
  }
}

TEST(CurvedBodiesTest, SurfaceDerivativesAgreeWithFiniteDifferencesAndNormalsPointOutward) {
  Bodies b;
  // A central difference is off by about h * h = 1e-10, and rounding adds about 1e-16 / h = 1e-11.
  // Both lie far below the tolerance of 1e-6 used for the comparisons.
  const double h = 1e-5;
  int checked = 0;
  for (QORBody* body : {b.cylinder, b.sphere}) {
    for (const QORFace* face : FacesOf(*body)) {
      short os = 0;
      const auto* surface = dynamic_cast<const QORSurface*>(face->GetGeometry(os));
      ASSERT_NE(surface, nullptr);
      const Limits l = LimitsOf(face);
      // The fractions lie strictly between 0 and 1, so the samples keep away from the face's
      // limits. On a range of width 1, the smallest leaves a margin of 0.05 against a step of
      // 1e-5.
      for (double a : {0.1, 0.37, 0.5, 0.81}) {
        for (double c : {0.05, 0.5, 0.77}) {
          const double u = l.u0 + a * (l.u1 - l.u0), v = l.v0 + c * (l.v1 - l.v0);
          SCOPED_TRACE(testing::Message() << face->GetPersistentTag() << " at " << u << ", " << v);
          const SurfaceEval e = EvalSurface(surface, u, v);
          const SurfaceEval up = EvalSurface(surface, u + h, v), um = EvalSurface(surface, u - h, v);
          const SurfaceEval vp = EvalSurface(surface, u, v + h), vm = EvalSurface(surface, u, v - h);
          ExpectNear3(e.su, Difference(up.p, um.p, 2 * h), 1e-6, "du");
          ExpectNear3(e.sv, Difference(vp.p, vm.p, 2 * h), 1e-6, "dv");
          // Second derivatives are compared with differences of the first ones, which the two
          // lines above have just tested. Differencing points twice would divide by h * h = 1e-10
          // and let rounding grow to about the tolerance itself.
          ExpectNear3(e.suu, Difference(up.su, um.su, 2 * h), 1e-6, "duu");
          ExpectNear3(e.suv, Difference(vp.su, vm.su, 2 * h), 1e-6, "duv");
          ExpectNear3(e.suv, Difference(up.sv, um.sv, 2 * h), 1e-6, "dvu");
          ExpectNear3(e.svv, Difference(vp.sv, vm.sv, 2 * h), 1e-6, "dvv");

          // os (du x dv) points away from the body's axis or centre.
          const V3 n = {e.su[1] * e.sv[2] - e.su[2] * e.sv[1], e.su[2] * e.sv[0] - e.su[0] * e.sv[2],
                        e.su[0] * e.sv[1] - e.su[1] * e.sv[0]};
          // The sphere is centred on the origin, so the point itself is the outward direction. The
          // next two lines adjust it for the cylinder.
          V3 away = e.p;
          // The caps lie at z = 0 and z = 2, the height given to MakeCylinder. A point on the side
          // gets z = 0 and keeps its radial part: (0.6, 0.8, 1.3) becomes (0.6, 0.8, 0). A point
          // on the top cap, (0.2, 0.1, 2), becomes (0, 0, 1) after the next line.
          if (body == b.cylinder) away[2] = (e.p[2] < 1e-9 ? -1.0 : e.p[2] > 2 - 1e-9 ? 1.0 : 0.0);
          if (body == b.cylinder && away[2] != 0.0) away[0] = away[1] = 0.0;
          // A surface whose own normal points inwards must carry os = -1 to pass. The strict
          // comparison also rejects a zero normal, which parallel or vanishing first derivatives
          // would give.
          EXPECT_GT(os * (n[0] * away[0] + n[1] * away[1] + n[2] * away[2]), 0.0);
          ++checked;
        }
      }
    }
  }
  // Four cylinder faces and two sphere faces, each with 4 * 3 samples, make 72. Without this count
  // the test would pass if the walk found no faces.
  EXPECT_EQ(checked, 6 * 12);
}

TEST(CurvedBodiesTest, EveryEdgesPCurvesMeetItsCurveOnBothFaces) {
  Bodies b;
  const double h = 1e-5;
  int shared = 0;
  for (QORBody* body : {b.cylinder, b.sphere}) {
    // The map is ordered by address, so edges come in no fixed order from run to run. The checks
    // on one edge must not depend on another.
    std::map<const QOREdge*, std::vector<const QORFace*>> facesOf;
    for (const QORFace* face : FacesOf(*body)) {
      for (const QOROrientedCell& cell : face->GetBoundingCells()) {
        facesOf[static_cast<const QOREdge*>(cell.cell)].push_back(face);
      }
    }
    for (const auto& [edge, faces] : facesOf) {
      // Both the loop over the faces and the final comparison of points[0] with points[1] need
      // exactly two entries.
      ASSERT_EQ(faces.size(), 2u);
      short oc = 0;
      const QORCurve* curve = edge->GetCurve(oc);
      EXPECT_EQ(oc, 1);
      const auto [low, high] = RangeOf(edge);
      EXPECT_LT(low, high);
      QORVertex *first = nullptr, *last = nullptr;
      edge->GetVertices(first, last);
      double p0[3], p1[3];
      first->GetPoint()->GetCoordinates(p0);
      last->GetPoint()->GetCoordinates(p1);
      // Ties the topology to the geometry: the vertices' own coordinates must be the curve's
      // points at the ends of its range.
      ExpectNear3(EvalCurve(curve, low).p, {p0[0], p0[1], p0[2]}, 1e-12, "start vertex");
      ExpectNear3(EvalCurve(curve, high).p, {p1[0], p1[1], p1[2]}, 1e-12, "end vertex");

      for (double s : {0.0, 0.2, 0.5, 0.9, 1.0}) {
        const double t = low + s * (high - low);
        SCOPED_TRACE(testing::Message() << "edge " << edge->GetPersistentTag() << " at " << t);
        const CurveEval c = EvalCurve(curve, t);
        // At s = 0 and s = 1 one of these samples lies h beyond the edge's end, so the curve, and
        // the p-curve below, must also evaluate slightly outside the edge's range.
        const CurveEval cp = EvalCurve(curve, t + h), cm = EvalCurve(curve, t - h);
        ExpectNear3(c.d1, Difference(cp.p, cm.p, 2 * h), 1e-6, "curve d1");
        ExpectNear3(c.d2, Difference(cp.d1, cm.d1, 2 * h), 1e-6, "curve d2");
        std::vector<V3> points;
        for (const QORFace* face : faces) {
          short os = 0;
          const auto* surface = static_cast<const QORSurface*>(face->GetGeometry(os));
          // The p-curve is looked up by face and by the edge's orientation on that face, so both
          // have to be passed together.
          const auto* pcurve = dynamic_cast<const QORPCurve*>(edge->GetPCurve(face, edge->GetOrientationOnFace(face)));
          ASSERT_NE(pcurve, nullptr);
          QORCrvParam param;
          curve->CreateParam(t, param);
          // A parameter belongs to the curve that created it. It must be converted before the
          // p-curve is evaluated, as the evaluation command throws on an unconverted one.
          const QORCrvParam onPCurve = param.ConvertToPCurve(curve, pcurve, 1);
          QORSurParam uv;
          QORMathVector2D d1, d2;
          QORCrvEvalCommand(pcurve).EvalUpToSecondDerivative(onPCurve, uv, d1, d2);
          double u = 0, v = 0, duv[2], dduv[2];
          uv.GetParams(u, v);
          d1.GetCoord(duv);
          d2.GetCoord(dduv);
          const Limits l = LimitsOf(face);
          // Boundary samples fall on the limits themselves, so the small margin absorbs rounding
          // to either side.
          EXPECT_GE(u, l.u0 - 1e-12);
          EXPECT_LE(u, l.u1 + 1e-12);
          EXPECT_GE(v, l.v0 - 1e-12);
          EXPECT_LE(v, l.v1 + 1e-12);
          // The p-curve's own derivatives against differences of its points.
          double uvp[2], uvm[2], dp[2], dm[2], scratch[2];
          // This overload takes the bare number t, the same value as on the edge's curve, so the
          // derivatives in u and v are taken with respect to the curve's own parameter. The second
          // derivatives in scratch are not read.
          pcurve->Eval(t + h, uvp, dp, scratch);
          pcurve->Eval(t - h, uvm, dm, scratch);
          for (int k = 0; k < 2; ++k) {
            EXPECT_NEAR(duv[k], (uvp[k] - uvm[k]) / (2 * h), 1e-6);
            EXPECT_NEAR(dduv[k], (dp[k] - dm[k]) / (2 * h), 1e-6);
          }
          const SurfaceEval e = EvalSurface(surface, u, v);
          ExpectNear3(e.p, c.p, 1e-12, "surface at the p-curve");
          // The chain rule ties the curve's tangent to the surface's.
          const V3 chain = {e.su[0] * duv[0] + e.sv[0] * duv[1], e.su[1] * duv[0] + e.sv[1] * duv[1],
                            e.su[2] * duv[0] + e.sv[2] * duv[1]};
          // Both sides come from evaluated derivatives and not from differences, which is why the
          // tolerance can be as tight as for points.
          ExpectNear3(chain, c.d1, 1e-12, "tangent");
          points.push_back(e.p);
        }
        ExpectNear3(points[0], points[1], 1e-12, "the two faces");
        ++shared;
      }
    }
  }
  // Six cylinder edges and two sphere edges at five samples each, 40 in all.
  EXPECT_EQ(shared, (6 + 2) * 5);
}

TEST(CurvedBodiesTest, CircleParametersStayInTheirArcsWindow) {
  const double centre[3] = {0, 0, 0}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
  QORGeoFactory factory;
  // The last argument is where the circle's window of one full turn begins: -pi/2 for this circle,
  // pi/2 for the next. The same point can thus have a different parameter on each.
  const auto* lower = factory.Make<QORCircle>(centre, x, y, 2.0, -QORPI / 2);
  const auto* upper = factory.Make<QORCircle>(centre, x, y, 2.0, QORPI / 2);
  const double east[3] = {2, 0, 0}, west[3] = {-2, 0, 0}, south[3] = {0, -2, 0};
  // East is at angle 0, which lies inside the window from -pi/2. The upper circle's window starts
  // at pi/2, so there the same point is moved on by a full turn to 2 * pi.
  EXPECT_NEAR(lower->Parameter(east), 0.0, 1e-15);
  EXPECT_NEAR(lower->Parameter(west), QORPI, 1e-15);
  EXPECT_NEAR(upper->Parameter(west), QORPI, 1e-15);
  EXPECT_NEAR(upper->Parameter(east), 2 * QORPI, 1e-15);
  EXPECT_NEAR(upper->Parameter(south), 1.5 * QORPI, 1e-15);
  // The centre has no direction from itself and hence no angle, so an exception is expected in
  // place of an arbitrary parameter.
  EXPECT_THROW(lower->Parameter(centre), QORGeometryError);
}

TEST(CurvedBodiesTest, CurvedBodiesRoundTripThroughAContainer) {
  ScratchDirectory dir("curved_container");
  // This factory comes from the container call, so it is closed explicitly at the end. It has to
  // stay open until then, as the loaded bodies are compared with the bodies it made.
  QORGeoFactory* source = QORCreateVDNContainer(1e-6);
  QORBody* cylinder = QORGeoBuilders::MakeCylinder(*source, 1.0, 2.0);
  QORBody* sphere = QORGeoBuilders::MakeSphere(*source, 1.0);
  const std::string path = dir.Prefix("curved.NVDN");
  ASSERT_EQ(QORVDNDebug::Save(source, path.c_str(), 1, 999), 0);
  std::ifstream in(path, std::ios::binary);
  QORGeoFactory* loaded = QORLoadVDNContainer(in);
  std::vector<QORBody*> back;
  // Next starts from null and ends with null. The container may hold objects of other types, so
  // the type is tested before the cast.
  for (QORObject* o = loaded->Next(nullptr, 1); o != nullptr; o = loaded->Next(o, 1)) {
    if (o->IsA(QORTypeBody)) back.push_back(static_cast<QORBody*>(o));
  }
  ASSERT_EQ(back.size(), 2u);
  // Matching by position expects the bodies to come back in the order they were made, cylinder
  // first.
  EXPECT_EQ(Summarise(*back[0]), Summarise(*cylinder));
  EXPECT_EQ(Summarise(*back[1]), Summarise(*sphere));
  // The doubles are compared with ==, without a tolerance, so saving and loading must not change a
  // coordinate even in its last digit.
  EXPECT_EQ(Evaluations(*back[0]), Evaluations(*cylinder));
  EXPECT_EQ(Evaluations(*back[1]), Evaluations(*sphere));
  // Second derivatives survive too (the container keeps every field of the surfaces).
  short os = 0;
  // Evaluations records points but no derivatives, so these are compared here on the sphere's
  // second face. Its orientation of -1 must be checked before the next call writes to os again.
  const auto* lowerBack = static_cast<const QORSurface*>(FacesOf(*back[1])[1]->GetGeometry(os));
  EXPECT_EQ(os, -1);
  const auto* lowerSource = static_cast<const QORSurface*>(FacesOf(*sphere)[1]->GetGeometry(os));
  EXPECT_EQ(EvalSurface(lowerBack, 0.3, -0.2).svv, EvalSurface(lowerSource, 0.3, -0.2).svv);
  loaded->Release();
  QORCloseVDNContainer(source);
}

}  // namespace
}  // namespace kyt::test
