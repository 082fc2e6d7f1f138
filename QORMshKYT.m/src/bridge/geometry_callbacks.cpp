/*
 * Evaluates host surfaces and curves and tessellates host faces for the meshing library, which
 * reaches the host objects through an untyped data pointer. Each evaluator turns the raw
 * parameters into a host parameter, evaluates once and copies out the values that are wanted. The
 * tessellation builds a temporary host mesh and converts it into the library's mesh. Evaluators
 * report missing data by return code, while the tessellation throws. The casts of the data pointer
 * are unchecked, so each callback must be registered with exactly the type it casts to.
 */
#include "bridge/geometry_callbacks.hpp"

#include "bridge/host_release.hpp"
#include "bridge/library_mesh_conversion.hpp"
#include "bridge/registries.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/errors/result_codes.hpp"
#include "host/geometry/topology.h"
#include "host/polyhedral/poly_mesh.h"
#include "host/tessellation/tessellation.h"

namespace kyt::kernel {
namespace {

constexpr int kSurfaceEvalFlags = 11;  // point, first and second derivatives
constexpr int kCurveEvalFlags = 7;     // point, first and second derivative
constexpr int kTessellationMode = 21;
constexpr const char* kTessellationName = "VDNMeshKYT";

// A null target is skipped, which lets the evaluators fetch a whole group of derivatives and pass
// on each output pointer untested.
void Copy3(const double from[3], double* to) {
  if (to == nullptr) return;
  for (int a = 0; a < 3; ++a) to[a] = from[a];
}

}  // namespace

int EvalFaceSurface(const double uv[2], double xyz[3], double du[3], double dv[3], double duu[3], double duv[3],
                    double dvv[3], void* data) {
  if (data == nullptr) return kFailed;
  const auto* surface = static_cast<const QORSurface*>(data);
  QORSurParam param;
  surface->CreateParam(&uv[0], &uv[1], param);
  QORSurEvalLocal eval;
  surface->Eval(param, kSurfaceEvalFlags, eval);
  double value[3];
  eval.GetPoint(value);
  Copy3(value, xyz);
  // The host writes into local arrays, so a null output never reaches it. If du is wanted and dv
  // is null, both are read and Copy3 drops the second.
  if (du != nullptr || dv != nullptr) {
    double u[3], v[3];
    eval.GetFirstDerivU(u);
    eval.GetFirstDerivV(v);
    Copy3(u, du);
    Copy3(v, dv);
  }
  if (duu != nullptr || duv != nullptr || dvv != nullptr) {
    double uu[3], uvd[3], vv[3];
    eval.GetSecondDerivU2(uu);
    eval.GetSecondDerivUV(uvd);
    eval.GetSecondDerivV2(vv);
    Copy3(uu, duu);
    Copy3(uvd, duv);
    Copy3(vv, dvv);
  }
  return 0;
}

int EvalEdgeCurveOnFace(double t, double uv[2], double dt[2], double dtt[2], void* data) {
  if (data == nullptr) return kFailed;
  const auto* record = static_cast<const EdgeCurveRecord*>(data);
  // A record that lacks either curve counts as a failure too, just like null data, and leaves the
  // outputs untouched.
  if (record->curve == nullptr || record->pcurve == nullptr) return kFailed;
  short orientation = 1;
  const QORCurve* reference = record->curve->GetReferenceCurve(orientation);
  if (reference == nullptr) return 0;
  QORCrvParam onCurve;
  record->curve->CreateParam(t, onCurve);
  // The parameter t belongs to the edge's curve, and the p-curve has a parameter of its own.
  // Without this conversion the point would be evaluated at the wrong place along the p-curve.
  const QORCrvParam onPCurve = onCurve.ConvertToPCurve(reference, record->pcurve, 1);
  QORSurParam point;
  QORMathVector2D first, second;
  // The p-curve lies in the parameter plane of the surface, so its point is a surface parameter,
  // from which u and v are read below.
  QORCrvEvalCommand(record->pcurve).EvalUpToSecondDerivative(onPCurve, point, first, second);
  double u = 0.0, v = 0.0;
  point.GetParams(u, v);
  if (uv != nullptr) {
    uv[0] = u;
    uv[1] = v;
  }
  if (dt != nullptr) first.GetCoord(dt);
  if (dtt != nullptr) second.GetCoord(dtt);
  return 0;
}

int EvalWireCurve(double t, double xyz[3], double dt[3], double dtt[3], void* data) {
  if (data == nullptr) return kFailed;
  const auto* curve = static_cast<const QORCurve*>(data);
  QORCrvParam param;
  curve->CreateParam(t, param);
  QORCrvEvalLocal eval;
  curve->Eval(param, kCurveEvalFlags, eval);
  // One buffer serves all three reads, so each value must be copied out before the next getter
  // overwrites it.
  double value[3];
  if (xyz != nullptr) {
    eval.GetPoint(value);
    Copy3(value, xyz);
  }
  if (dt != nullptr) {
    eval.GetFirstDeriv(value);
    Copy3(value, dt);
  }
  if (dtt != nullptr) {
    eval.GetSecondDeriv(value);
    Copy3(value, dtt);
  }
  return 0;
}

int TessellateFace(double sag, double step, double /*angle*/, void* /*reserved*/, tarnvelt_mesh_t* mesh,
                   void* data) {
  return TessellateFaceWithHost(sag, step, mesh, data);
}

int TessellateFaceWithHost(double sag, double step, tarnvelt_mesh_t* mesh, void* data) {
  if (data == nullptr || mesh == nullptr) throw BaseException();
  const auto* record = static_cast<const FaceTessellationRecord*>(data);
  const QORTessSettings settings(sag, step, QORPI * 0.25, 0, 2, 3, kTessellationName);
  // Both objects are owned before either is tested. If one could not be made, the throw below
  // still releases the other, and an empty owner releases nothing.
  Released<QORPolyMeshImpl> tessellation(QORPolyMeshImpl::New(Poly::Double, 0, 0));
  Released<QORTessPolyMeshVertexAttributeLayer> attributes(QORTessPolyMeshVertexAttributeLayer::New());
  if (tessellation == nullptr || attributes == nullptr) throw BaseException();
  const int diagnostic =
      QORTessPolyMeshTessellator::Compute(record->face, record->body, settings, kTessellationMode,
                                          tessellation.get(), attributes.get(), nullptr, kTessellationName);
  if (diagnostic != 0) throw BaseException();
  // The conversion also fills a vertex map, which this caller has no use for.
  FaceVertexMap unused;
  PolyMeshToLibraryMesh(tessellation.get(), mesh, &unused, true);
  return 0;
}

}  // namespace kyt::kernel
