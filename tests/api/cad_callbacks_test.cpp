// The evaluation callbacks and the tessellator of an imported body, called as the
// meshing library calls them: through the entities its CAD object stores.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "QORIMshKYTCore.h"
#include "bridge/bridge.hpp"
#include "bridge/bridge_fixture.hpp"
#include "bridge/geometry_callbacks.hpp"
#include "bridge/host_release.hpp"
#include "foundation/debug/tarnvelt_export.hpp"
#include "foundation/errors/exceptions.hpp"
#include "host/geometry/builders.h"
#include "host/polyhedral/poly_mesh.h"
#include "host/tarnvelt/cad_query.h"
#include "host/tessellation/tessellation.h"

namespace kyt::kernel::test {
namespace {

using Helper = QORIMshKYTCore<0>::helper;
using Vec = std::array<double, 3>;
// Preset for output buffers. NaN equals nothing, itself included, so an output the callback leaves
// unwritten fails the EXPECT_EQ that follows.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Fixture for the tests that go through an imported body. A test imports first, then walks the
// entities of Cad() and compares what their callbacks give with the host geometry evaluated
// directly.
class CadCallbacksTest : public BridgeFixture {
 protected:
  // Sides of 1, 2 and 3 keep the three axes distinguishable, so a result that mixes two of them
  // does not pass by symmetry.
  void ImportBox(const QORGeoBuilders::BoxOptions& options = {}) {
    const double lo[3] = {0, 0, 0}, hi[3] = {1, 2, 3};
    box = QORGeoBuilders::MakeBox(factory, lo, hi, options);
    Helper::ImportBodyWork(b, box);
  }
  // Dereferences the CAD object without a check, so a test imports a body before calling it.
  const tarnvelt_cad_t& Cad() const { return *b.tarnveltCad; }
  // Goes back from a library face to its host face through the face id, which is the handle number
  // given at import. An id with no entry makes at() throw, which fails the test.
  QORFace* HostFace(const tarnvelt_cad_face_t& f) const { return b.cad.handleFaces.at(Handle<int>{f.id}); }

  // Null until ImportBox has run; the wire test leaves it so.
  QORBody* box = nullptr;
};

// What the host surface of a face gives at (u, v): the point and the five derivatives.
std::array<Vec, 6> HostSurface(const QORFace* face, const double uv[2]) {
  // Receives the orientation that comes with the geometry. It is not applied: the expected
  // derivatives are those of the surface itself, not turned to suit the face.
  short os = 0;
  const auto* surface = static_cast<const QORSurface*>(face->GetGeometry(os));
  QORSurParam param;
  surface->CreateParam(&uv[0], &uv[1], param);
  QORSurEvalLocal eval;
  surface->Eval(param, 0xB, eval);
  // Filled in the argument order of EvaluateSurface, so index i here and output i of the callback
  // are the same quantity.
  std::array<Vec, 6> out{};
  eval.GetPoint(out[0].data());
  eval.GetFirstDerivU(out[1].data());
  eval.GetFirstDerivV(out[2].data());
  eval.GetSecondDerivU2(out[3].data());
  eval.GetSecondDerivUV(out[4].data());
  eval.GetSecondDerivV2(out[5].data());
  return out;
}

TEST_F(CadCallbacksTest, SurfaceEvaluationWritesExactlyTheOutputsAsked) {
  ImportBox();
  // Which of the six outputs (point, du, dv, duu, duv, dvv) each call asks for.
  const std::vector<std::array<bool, 6>> asked = {
      {true, false, false, false, false, false}, {false, true, false, false, false, false},
      {false, false, false, false, true, false}, {false, false, true, false, false, true},
      {true, true, true, true, true, true},
  };
  for (const auto& f : Cad().faces) {
    // Different u and v, so that swapping the two parameters changes the expected point.
    const double uv[2] = {0.25, 0.75};
    const std::array<Vec, 6> expected = HostSurface(HostFace(*f), uv);
    for (const auto& row : asked) {
      std::array<Vec, 6> out;
      out.fill({kNaN, kNaN, kNaN});
      double* p[6];
      // A null pointer is how a caller says it does not want an output. The row {false, false,
      // true, false, false, true}, for instance, passes only dv and dvv.
      for (int i = 0; i < 6; ++i) p[i] = row[i] ? out[i].data() : nullptr;
      ASSERT_EQ(f->EvaluateSurface(uv, p[0], p[1], p[2], p[3], p[4], p[5]), 0);
      for (int i = 0; i < 6; ++i) {
        if (row[i]) {
          // Exact comparison, with no tolerance: the callback has to hand on the host's values
          // unchanged.
          EXPECT_EQ(out[i], expected[i]) << "face " << f->id << " output " << i;
        }
      }
    }
  }
}

TEST_F(CadCallbacksTest, EdgeEvaluationGivesThePCurveAtTheCurveParameter) {
  QORGeoBuilders::BoxOptions options;
  // Has to be set before ImportBox, which builds the box from these options.
  options.reversedCurveEdge = 3;
  ImportBox(options);
  for (const auto& f : Cad().faces) {
    for (const auto& e : f->edges) {
      // The edge's data pointer holds its curve and pcurve, so the expected values come from the
      // same record the edge carries.
      const auto* record = static_cast<const EdgeCurveRecord*>(e->data);
      // Both ends of the range and one point inside it, off the middle so that a parameter running
      // backwards gives another point.
      for (const double t : {0.0, 0.3, 1.0}) {
        double uv[2], dt[2] = {kNaN, kNaN}, dtt[2] = {kNaN, kNaN};
        ASSERT_EQ(e->Evaluate(t, uv, dt, dtt), 0);
        double pu[2], pd[2], pdd[2];
        record->pcurve->Eval(t, pu, pd, pdd);
        EXPECT_EQ(std::vector<double>(uv, uv + 2), std::vector<double>(pu, pu + 2));
        EXPECT_EQ(std::vector<double>(dt, dt + 2), std::vector<double>(pd, pd + 2));
        EXPECT_EQ(std::vector<double>(dtt, dtt + 2), std::vector<double>(pdd, pdd + 2));
        // The surface at that (u, v) is the curve's point at t.
        double xyz[3];
        ASSERT_EQ(f->EvaluateSurface(uv, xyz, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
        QORCrvParam param;
        record->curve->CreateParam(t, param);
        QORCrvEvalLocal eval;
        record->curve->Eval(param, 0x1, eval);
        double onCurve[3];
        eval.GetPoint(onCurve);
        // Two separate routes lead to this point, pcurve then surface against the curve alone, so
        // rounding may differ and a tolerance is needed, unlike the exact checks above.
        for (int a = 0; a < 3; ++a) EXPECT_NEAR(xyz[a], onCurve[a], 1e-12);
      }
      double uv[2];
      EXPECT_EQ(e->Evaluate(0.5, uv, nullptr, nullptr), 0);  // derivatives not asked
    }
  }
}

TEST_F(CadCallbacksTest, WireEvaluationGivesTheCurve) {
  QORBody* wire = QORGeoBuilders::MakeWire(factory);
  Helper::ImportBodyWork(b, wire);
  int exact = 0;
  for (const auto& w : Cad().wires) {
    // The data of the remaining wires is read as a QORCurve below, so discrete wires must be left
    // out before that cast.
    if (w->IsDiscrete()) continue;
    ++exact;
    const auto* curve = static_cast<const QORCurve*>(w->data);
    double xyz[3], dt[3], dtt[3] = {kNaN, kNaN, kNaN};
    ASSERT_EQ(w->Evaluate(0.4, xyz, dt, dtt), 0);
    QORCrvParam param;
    curve->CreateParam(0.4, param);
    QORCrvEvalLocal eval;
    curve->Eval(param, 7, eval);
    double p[3], d1[3], d2[3];
    eval.GetPoint(p);
    eval.GetFirstDeriv(d1);
    eval.GetSecondDeriv(d2);
    for (int a = 0; a < 3; ++a) {
      EXPECT_EQ(xyz[a], p[a]);
      EXPECT_EQ(dt[a], d1[a]);
      EXPECT_EQ(dtt[a], d2[a]);
    }
    // The point and the second derivative can be left out as well, each on its own null pointer.
    EXPECT_EQ(w->Evaluate(0.4, nullptr, dt, nullptr), 0);
  }
  // Keeps the test from passing on an empty loop: both exact wires must have been compared.
  EXPECT_EQ(exact, 2);
}

TEST(CadCallbacks, EvaluatorsWithoutDataAnswerMinusOneAndWriteNothing) {
  const double uv[2] = {0.5, 0.5};
  double out[6][3];
  // A recognisable value in all six rows. The face call is given every row, the edge call rows 0
  // to 2 and the wire call rows 3 to 5, so one check at the end covers the three evaluators.
  for (auto& o : out) o[0] = o[1] = o[2] = 7.0;
  EXPECT_EQ(EvalFaceSurface(uv, out[0], out[1], out[2], out[3], out[4], out[5], nullptr), -1);
  EXPECT_EQ(EvalEdgeCurveOnFace(0.5, out[0], out[1], out[2], nullptr), -1);
  EXPECT_EQ(EvalWireCurve(0.5, out[3], out[4], out[5], nullptr), -1);
  for (auto& o : out) EXPECT_EQ(std::vector<double>(o, o + 3), std::vector<double>(3, 7.0));
}

// A curve that is a use of nothing.
class CurveWithoutReference : public QORLine {
 public:
  using QORLine::QORLine;
  const QORCurve* GetReferenceCurve(short& orientation) const override {
    orientation = 1;
    return nullptr;
  }
};

// Missing data answers -1, but a complete record whose curve has no reference curve answers 0. The
// return value alone therefore does not tell a caller that uv was written.
TEST(CadCallbacks, EdgeWithoutReferenceCurveAnswersZeroAndWritesNothing) {
  QORGeoFactory factory;
  const double origin[3] = {0, 0, 0}, direction[3] = {1, 0, 0}, u[3] = {1, 0, 0}, v[3] = {0, 1, 0};
  auto* curve = factory.Make<CurveWithoutReference>(origin, direction);
  auto* plane = factory.Make<QORPlane>(origin, u, v);
  const double uv0[2] = {0, 0}, duv[2] = {1, 0};
  auto* pcurve = factory.Make<QORPCurve>(plane, curve, uv0, duv);
  EdgeCurveRecord record{curve, pcurve};
  double uv[2] = {7, 7}, dt[2] = {7, 7}, dtt[2] = {7, 7};
  EXPECT_EQ(EvalEdgeCurveOnFace(0.5, uv, dt, dtt, &record), 0);
  for (const double* o : {uv, dt, dtt}) EXPECT_EQ(std::vector<double>(o, o + 2), std::vector<double>(2, 7.0));
}

TEST_F(CadCallbacksTest, TessellatedFaceReachesTheLibraryWithEveryTriangleReversed) {
  ImportBox();
  for (const auto& f : Cad().faces) {
    TarnveltExport target;
    ASSERT_EQ(f->Tessellate(0.01, 0.5, 0.3, target.Mesh()), 0);
    // Taking the face and body from the callback's own record makes the reference run below
    // tessellate the same input.
    const auto* record = static_cast<const FaceTessellationRecord*>(f->tessellatorData);
    Released<QORPolyMeshImpl> host(QORPolyMeshImpl::New(Poly::Double, 0, 0));
    // The first two values repeat those given to Tessellate; the meshes can be compared index by
    // index only if both runs use matching settings.
    const QORTessSettings settings(0.01, 0.5, QORPI / 4, 0, 2, 3, "VDNMeshKYT");
    ASSERT_EQ(QORTessPolyMeshTessellator::Compute(record->face, record->body, settings, 21, host.get(), nullptr,
                                                  nullptr, "VDNMeshKYT"),
              0);
    int nv = 0, nt = 0;
    tarnvelt_mesh_get_vertex_count(target.Mesh(), &nv);
    tarnvelt_mesh_get_triangle_count(target.Mesh(), &nt);
    // Fatal checks, because the loop below uses one triangle count to index both meshes.
    ASSERT_EQ(nv, host->GetNbVertices());
    ASSERT_EQ(nt, host->GetNbTriangles());
    ASSERT_GT(nt, 4);  // the step cut the edges
    for (int t = 1; t <= nt; ++t) {
      int h[3], lib[3];
      host->GetTriangle(t, h);
      tarnvelt_mesh_get_triangle_vertices(target.Mesh(), t, lib);
      // The vertex numbers are the same in both meshes and only the winding changes: a host
      // triangle (1, 2, 3) must arrive as (3, 2, 1).
      EXPECT_EQ(std::vector<int>(lib, lib + 3), (std::vector<int>{h[2], h[1], h[0]})) << "triangle " << t;
    }
  }
}

TEST(CadCallbacks, TessellatorRefusesMissingDataAndFailedTessellations) {
  TarnveltExport target;
  // A valid mesh with a null record; the next call to this function has a valid record with a null
  // mesh, so each missing argument is refused by itself.
  EXPECT_THROW(TessellateFaceWithHost(0.1, 0.1, target.Mesh(), nullptr), BaseException);
  QORGeoFactory factory;
  QORBody* discrete = QORGeoBuilders::MakeDiscreteFace(factory);
  short o = 0;
  FaceTessellationRecord record{static_cast<QORFace*>(discrete->GetAllDomains()[0]->GetCell(1, o)), discrete};
  EXPECT_THROW(TessellateFaceWithHost(0.1, 0.1, nullptr, &record), BaseException);
  // Mesh and record are both present here, so the exception comes from the tessellation of this
  // face and not from a missing argument.
  EXPECT_THROW(TessellateFace(0.1, 0.1, 0.1, nullptr, target.Mesh(), &record), BaseException);  // not planar
}

}  // namespace
}  // namespace kyt::kernel::test
