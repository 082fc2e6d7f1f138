// Exact geometry agrees with itself: on every exact face, the surface at the p-curve's
// (u, v) is the edge curve's point, and the derivatives match finite differences.
#include <gtest/gtest.h>

#include <cmath>

#include "geometry_fixture.hpp"
#include "host/geometry/builders.h"

namespace kyt::test {
namespace {

// For comparing two exact evaluations. Checks against finite differences use 1e-6 instead, because
// the differences carry rounding errors of their own.
constexpr double kTolerance = 1e-12;

// The flags decide which getters may be called on eval afterwards; the others throw.
void SurfaceAt(const QORSurface* s, double u, double v, int flags, QORSurEvalLocal& eval) {
  QORSurParam p;
  s->CreateParam(&u, &v, p);
  s->Eval(p, flags, eval);
}

void ExpectNear3(const double* a, const double* b, double tolerance) {
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(a[k], b[k], tolerance) << "component " << k;
}

// One exact edge on one face, sampled over its parameter range.
void CheckEdgeOnFace(const QOREdge* edge, const QORFace* face) {
  short os = 0, oc = 0, ro = 0;
  const auto* surface = dynamic_cast<const QORSurface*>(face->GetGeometry(os));
  // A fatal failure here leaves only this helper. The calling test goes on with the next edge and
  // still counts this one.
  ASSERT_NE(surface, nullptr);
  const QORCurve* curve = edge->GetCurve(oc);
  ASSERT_NE(curve, nullptr);
  const short oef = edge->GetOrientationOnFace(face);
  const auto* pcurve = dynamic_cast<const QORPCurve*>(edge->GetPCurve(face, oef));
  ASSERT_NE(pcurve, nullptr);
  const QORCurve* reference = curve->GetReferenceCurve(ro);
  // The extremity parameters below are taken on the reference curve, but t is used on the edge's
  // curve. The two must run the same way for one number to serve both.
  EXPECT_EQ(ro, 1);

  QORPoint *first = nullptr, *second = nullptr;
  edge->GetExtremityPoints(first, second);
  // The extremity points follow the edge and not its curve. With oc == -1 they might come back at
  // parameters 1 and 0; swapping them gives low = 0 and high = 1.
  if (oc == -1) std::swap(first, second);
  QORCrvParam lowParam, highParam;
  first->GetParamOnCurve(reference, lowParam);
  second->GetParamOnCurve(reference, highParam);
  const double low = lowParam.GetParam(), high = highParam.GetParam();
  EXPECT_LT(low, high);  // once ordered along the curve

  // Planes and lines are linear, so central differences have no error of their own here. Rounding
  // adds about 1e-16 / 1e-6 = 1e-10, far below 1e-6.
  const double h = 1e-6;
  for (double s : {0.0, 0.125, 0.5, 0.8, 1.0}) {
    const double t = low + s * (high - low);
    QORCrvParam param;
    curve->CreateParam(t, param);
    QORCrvEvalLocal c;
    curve->Eval(param, 7, c);
    double point[3], d1[3], d2[3];
    c.GetPoint(point);
    c.GetFirstDeriv(d1);
    c.GetSecondDeriv(d2);

    const QORCrvParam onPCurve = param.ConvertToPCurve(reference, pcurve, 1);
    QORSurParam uvParam;
    QORMathVector2D uvFirst, uvSecond;
    QORCrvEvalCommand(pcurve).EvalUpToSecondDerivative(onPCurve, uvParam, uvFirst, uvSecond);
    double u = 0, v = 0, duv[2], dduv[2];
    uvParam.GetParams(u, v);
    uvFirst.GetCoord(duv);
    uvSecond.GetCoord(dduv);

    QORSurEvalLocal e;
    // The mask has to cover the point, both first and all three second derivatives, because each
    // of them is read below.
    SurfaceAt(surface, u, v, 0xB, e);
    double sp[3], su[3], sv[3], suu[3], suv[3], svv[3];
    e.GetPoint(sp);
    e.GetFirstDerivU(su);
    e.GetFirstDerivV(sv);
    e.GetSecondDerivU2(suu);
    e.GetSecondDerivUV(suv);
    e.GetSecondDerivV2(svv);
    ExpectNear3(sp, point, kTolerance);

    // Surface derivatives against central differences.
    QORSurEvalLocal up, um, vp, vm;
    SurfaceAt(surface, u + h, v, 1, up);
    SurfaceAt(surface, u - h, v, 1, um);
    SurfaceAt(surface, u, v + h, 1, vp);
    SurfaceAt(surface, u, v - h, 1, vm);
    double a[3], b[3], fd[3];
    up.GetPoint(a);
    um.GetPoint(b);
    for (int k = 0; k < 3; ++k) fd[k] = (a[k] - b[k]) / (2 * h);
    ExpectNear3(su, fd, 1e-6);
    vp.GetPoint(a);
    vm.GetPoint(b);
    for (int k = 0; k < 3; ++k) fd[k] = (a[k] - b[k]) / (2 * h);
    ExpectNear3(sv, fd, 1e-6);
    const double zero[3] = {0, 0, 0};
    // A tolerance of 0.0 accepts nothing but exact zeros. This helper is therefore limited to
    // planar faces: a curved body added to AllBuilderBodies would fail here.
    ExpectNear3(suu, zero, 0.0);  // planes
    ExpectNear3(suv, zero, 0.0);
    ExpectNear3(svv, zero, 0.0);

    // The chain rule: the curve's derivatives are the surface's along the p-curve.
    double chain[3];
    // With su = (1, 0, 0), sv = (0, 1, 0) and a p-curve running along v, duv = (0, 1), the chain
    // gives (0, 1, 0), which must be the curve's own first derivative.
    for (int k = 0; k < 3; ++k) chain[k] = su[k] * duv[0] + sv[k] * duv[1];
    ExpectNear3(chain, d1, kTolerance);
    ExpectNear3(d2, zero, 0.0);  // lines
    // And the curve's first derivative against differences of its points.
    QORCrvParam tp, tm;
    curve->CreateParam(t + h, tp);
    curve->CreateParam(t - h, tm);
    QORCrvEvalLocal cp, cm;
    curve->Eval(tp, 1, cp);
    curve->Eval(tm, 1, cm);
    cp.GetPoint(a);
    cm.GetPoint(b);
    for (int k = 0; k < 3; ++k) fd[k] = (a[k] - b[k]) / (2 * h);
    ExpectNear3(d1, fd, 1e-6);

    // (u, v) stays within the face's limits.
    QORSurLimits limits;
    face->GetLimits(limits);
    QORSurParam lo, hi;
    limits.GetLow(lo);
    limits.GetHigh(hi);
    double ul = 0, vl = 0, uh = 0, vh = 0;
    lo.GetParams(ul, vl);
    hi.GetParams(uh, vh);
    // The samples at s = 0 and s = 1 can lie right on a limit, hence the margin on each side.
    EXPECT_GE(u, ul - kTolerance);
    EXPECT_LE(u, uh + kTolerance);
    EXPECT_GE(v, vl - kTolerance);
    EXPECT_LE(v, vh + kTolerance);
  }
}

TEST(GeometryEvaluationTest, SurfacesAgreeWithCurvesAlongEveryExactEdge) {
  QORGeoFactory factory;
  int checked = 0, reversedSurfaces = 0, reversedCurves = 0;
  for (QORBody* body : AllBuilderBodies(factory)) {
    for (const QORFace* face : FacesOf(*body)) {
      // Discrete faces carry a mesh and no evaluable surface, so they would fail the helper's
      // first assertion.
      if (!QORPGMTopTools::IsAVDNExactTopology(face)) continue;
      // Counted once per face, outside the edge loop; otherwise the one reversed face would be
      // counted once for each of its edges.
      reversedSurfaces += face->GetSurfaceOrientation() == -1;
      for (const QOROrientedCell& c : face->GetBoundingCells()) {
        // Skips isolated vertices. Edges that only touch the face, with orientation 0, stay in and
        // must have a p-curve as well.
        if (c.cell->GetDimension() != 1) continue;
        SCOPED_TRACE(testing::Message() << "edge " << c.cell->GetPersistentTag() << " on face "
                                        << face->GetPersistentTag());
        auto* edge = static_cast<const QOREdge*>(c.cell);
        short oc = 0;
        edge->GetCurve(oc);
        reversedCurves += oc == -1;
        CheckEdgeOnFace(edge, face);
        ++checked;
      }
    }
  }
  // Guards against a walk that finds too little. Three boxes give 3 * 24 uses of an edge, the two
  // joined boxes 11 * 4 and the free faces 5 + 4, which makes 125.
  EXPECT_GT(checked, 100);
  EXPECT_EQ(reversedSurfaces, 1);
  EXPECT_EQ(reversedCurves, 2);  // the reversed edge, seen from its two faces
}

TEST(GeometryEvaluationTest, OnlyRequestedResultsCanBeRead) {
  const double o[3] = {0, 0, 0}, u[3] = {1, 0, 0}, v[3] = {0, 1, 0};
  QORGeoFactory factory;
  const auto* plane = factory.Make<QORPlane>(o, u, v);
  QORSurEvalLocal pointOnly;
  SurfaceAt(plane, 0.5, 0.5, 0x1, pointOnly);
  double p[3];
  pointOnly.GetPoint(p);
  EXPECT_THROW(pointOnly.GetFirstDerivU(p), QORGeometryError);
  EXPECT_THROW(pointOnly.GetSecondDerivUV(p), QORGeometryError);

  const auto* line = factory.Make<QORLine>(o, u);
  const auto* other = factory.Make<QORLine>(o, v);
  const double uv0[2] = {0, 0}, duv[2] = {1, 0};
  // The p-curve is built on the first line, so that is the only one of the two lines whose
  // parameters are expected to convert onto it.
  const auto* pcurve = factory.Make<QORPCurve>(plane, line, uv0, duv);
  QORCrvParam t;
  other->CreateParam(0.5, t);
  // A parameter of another curve does not convert onto this p-curve.
  EXPECT_THROW(t.ConvertToPCurve(line, pcurve, 1), QORGeometryError);
  line->CreateParam(0.5, t);
  // The curve is now the right one, and only the last argument differs from the 1 passed
  // elsewhere.
  EXPECT_THROW(t.ConvertToPCurve(line, pcurve, 2), QORGeometryError);
  QORSurParam uv;
  QORMathVector2D d1, d2;
  // Here t is still a parameter of the line. The evaluation command must refuse it, so the
  // conversion step cannot be left out.
  EXPECT_THROW(QORCrvEvalCommand(pcurve).EvalUpToSecondDerivative(t, uv, d1, d2), QORGeometryError);
  // A tolerance of 0.0 asks for the very same double as acos(-1).
  EXPECT_NEAR(QORPI, std::acos(-1.0), 0.0);
}

}  // namespace
}  // namespace kyt::test
