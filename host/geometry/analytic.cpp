/*
 * Evaluates analytic surfaces, curves, p-curves and points, and stores or loads them, along with
 * the discrete carriers, through a QORArchive. A parameter object goes into Eval, which fills a
 * QORSurEvalLocal or QORCrvEvalLocal that the results are then copied from; points on curves and
 * surfaces find their coordinates that way. P-curves map a curve parameter to surface parameters.
 * The Serialize methods serve both directions, so the order of their calls is the stored layout
 * and must be the same for saving and loading.
 */
#include "host/geometry/analytic.h"

#include <cmath>

#include "host/polyhedral/poly_mesh.h"

namespace {

void Copy3(const double* from, double* to) {
  for (int a = 0; a < 3; ++a) to[a] = from[a];
}

// The polyline of a discrete curve, read or written point by point.
void SerializePolyline(QORArchive& a, QORPolyline*& polyline) {
  // n is the count to write, or is replaced by the stored one when loading. A loaded polyline
  // takes the old one's place only after its last point is read, so a failure leaves the object as
  // it was.
  int n = polyline != nullptr ? polyline->GetNbPoints() : 0;
  a.Count(n);
  if (a.IsLoading()) {
    QORPolyline* loaded = QORPolyline::New();
    try {
      for (int i = 0; i < n; ++i) {
        double xyz[3];
        int index = 0;
        a.Doubles(xyz, 3);
        a.Int(index);
        loaded->AppendPoint(xyz[0], xyz[1], xyz[2], index);
      }
    } catch (...) {
      loaded->Release();
      throw;
    }
    if (polyline != nullptr) polyline->Release();
    polyline = loaded;
    return;
  }
  for (int i = 1; i <= n; ++i) {
    double xyz[3];
    polyline->GetPosition(i, xyz);
    int index = polyline->GetVertexIndex(i);
    a.Doubles(xyz, 3);
    a.Int(index);
  }
}

void Cross3(const double* a, const double* b, double* c) {
  c[0] = a[1] * b[2] - a[2] * b[1];
  c[1] = a[2] * b[0] - a[0] * b[2];
  c[2] = a[0] * b[1] - a[1] * b[0];
}

// g / q and its derivatives up to the second, from those of g and q (index 0 the value,
// then u, v, uu, uv, vv).
void Quotient(const double g[6], const double q[6], double out[6]) {
  // q[0] must not be 0. Example: g = 2u and q = 1 + u*u + v*v at u = 1, v = 0 make g[0], g[1],
  // q[0], q[1] and q[3] all 2 and g[3] 0, so out[0] is 1, out[1] is 2/2 - 4/4 = 0 and out[3] is -2
  // - 1 + 2 = -1.
  const double q2 = q[0] * q[0], q3 = q2 * q[0];
  out[0] = g[0] / q[0];
  out[1] = g[1] / q[0] - g[0] * q[1] / q2;
  out[2] = g[2] / q[0] - g[0] * q[2] / q2;
  out[3] = g[3] / q[0] - 2 * g[1] * q[1] / q2 - g[0] * q[3] / q2 + 2 * g[0] * q[1] * q[1] / q3;
  out[4] = g[4] / q[0] - g[1] * q[2] / q2 - g[2] * q[1] / q2 - g[0] * q[4] / q2 + 2 * g[0] * q[1] * q[2] / q3;
  out[5] = g[5] / q[0] - 2 * g[2] * q[2] / q2 - g[0] * q[5] / q2 + 2 * g[0] * q[2] * q[2] / q3;
}

}  // namespace

void QORSurEvalLocal::Copy(int flag, const double* from, double* to) const {
  // An Eval may compute more than was asked for, but only results named in its flags can be taken
  // out.
  if ((flags_ & flag) == 0) throw QORGeometryError("surface evaluation without this result");
  Copy3(from, to);
}

void QORCrvEvalLocal::Copy(int flag, const double* from, double* to) const {
  if ((flags_ & flag) == 0) throw QORGeometryError("curve evaluation without this result");
  Copy3(from, to);
}

// Only the curve changes; t_ is carried over as it stands, so the p-curve must run on the
// parameter of its reference curve. Both the p-curve and the parameter's own curve have to lead to
// that same reference.
QORCrvParam QORCrvParam::ConvertToPCurve(const QORCurve* reference, const QORPCurve* pcurve, int mode) const {
  if (reference == nullptr || pcurve == nullptr || mode != 1) {
    throw QORGeometryError("curve parameter conversion without a reference curve, a p-curve or mode 1");
  }
  if (pcurve->GetReferenceCurve() != reference) throw QORGeometryError("the p-curve is not on this reference curve");
  const auto* curve = dynamic_cast<const QORCurve*>(curve_);
  short orientation = 1;
  if (curve == nullptr || curve->GetReferenceCurve(orientation) != reference) {
    throw QORGeometryError("the parameter is not on this reference curve");
  }
  return QORCrvParam(pcurve, t_);
}

// u and v need not be unit or perpendicular: Eval uses them as they are, and Project allows for
// it.
QORPlane::QORPlane(const double origin[3], const double u[3], const double v[3]) {
  Copy3(origin, origin_);
  Copy3(u, u_);
  Copy3(v, v_);
}

void QORPlane::Eval(const QORSurParam& param, int flags, QORSurEvalLocal& result) const {
  double u = 0.0, v = 0.0;
  param.GetParams(u, v);
  result = QORSurEvalLocal();
  result.flags_ = flags;
  for (int a = 0; a < 3; ++a) {
    result.point_[a] = origin_[a] + u * u_[a] + v * v_[a];
    result.du_[a] = u_[a];
    result.dv_[a] = v_[a];
  }
}

void QORPlane::Project(const double p[3], double& u, double& v) const {
  // Solve the 2 x 2 normal equations of origin + u U + v V nearest to p.
  double d[3];
  for (int a = 0; a < 3; ++a) d[a] = p[a] - origin_[a];
  // With U = (2,0,0), V = (1,1,0) and d = (3,1,5): uu is 4, uv 2, vv 2, du 6 and dv 4, so det is
  // 4, u = (12 - 8) / 4 = 1 and v = (16 - 12) / 4 = 1. The 5 off the plane has no effect.
  double uu = 0, uv = 0, vv = 0, du = 0, dv = 0;
  for (int a = 0; a < 3; ++a) {
    uu += u_[a] * u_[a];
    uv += u_[a] * v_[a];
    vv += v_[a] * v_[a];
    du += d[a] * u_[a];
    dv += d[a] * v_[a];
  }
  const double det = uu * vv - uv * uv;
  // Zero when U and V are parallel or one of them is null, which leaves no single answer.
  if (det == 0.0) throw QORGeometryError("degenerate plane");
  u = (du * vv - dv * uv) / det;
  v = (dv * uu - du * uv) / det;
}

// U cross V, not scaled to unit length: U = (2,0,0) and V = (1,1,0) give (0,0,2).
void QORPlane::GetNormal(double n[3]) const {
  n[0] = u_[1] * v_[2] - u_[2] * v_[1];
  n[1] = u_[2] * v_[0] - u_[0] * v_[2];
  n[2] = u_[0] * v_[1] - u_[1] * v_[0];
}

void QORPlane::Serialize(QORArchive& a) {
  a.Doubles(origin_, 3);
  a.Doubles(u_, 3);
  a.Doubles(v_, 3);
}

QORCylinder::QORCylinder(const double origin[3], const double x[3], const double y[3], double radius)
    : radius_(radius) {
  Copy3(origin, origin_);
  Copy3(x, x_);
  Copy3(y, y_);
  // The axis is unit, and v a true length along it, only if x and y are unit and perpendicular.
  Cross3(x_, y_, z_);
}

// u is the angle in radians from x towards y, v the position along the axis: radius 2, u = 0 and v
// = 3 give origin + 2x + 3z, with du = 2y.
void QORCylinder::Eval(const QORSurParam& param, int flags, QORSurEvalLocal& result) const {
  double u = 0.0, v = 0.0;
  param.GetParams(u, v);
  result = QORSurEvalLocal();
  result.flags_ = flags;
  const double c = std::cos(u), s = std::sin(u);
  for (int a = 0; a < 3; ++a) {
    const double radial = c * x_[a] + s * y_[a];
    result.point_[a] = origin_[a] + radius_ * radial + v * z_[a];
    result.du_[a] = radius_ * (-s * x_[a] + c * y_[a]);
    result.dv_[a] = z_[a];
    result.duu_[a] = -radius_ * radial;
  }
}

void QORCylinder::Serialize(QORArchive& a) {
  a.Doubles(origin_, 3);
  a.Doubles(x_, 3);
  a.Doubles(y_, 3);
  // Stored as well, so loading does not derive it again from x_ and y_.
  a.Doubles(z_, 3);
  a.Double(radius_);
}

// side is reduced to its sign, 0 counting as 1; it picks the pole where u = v = 0 lies.
QORSphere::QORSphere(const double centre[3], const double x[3], const double y[3], double radius, int side)
    : radius_(radius), side_(side < 0 ? -1 : 1) {
  Copy3(centre, centre_);
  Copy3(x, x_);
  Copy3(y, y_);
  Cross3(x_, y_, z_);
}

// Stereographic parameters: u = v = 0 is the pole centre + side * radius * z, and u = 1, v = 0 is
// centre + radius * x. The opposite pole is only approached as u or v grows without bound. q is at
// least 1, so Quotient does not divide by zero here.
void QORSphere::Eval(const QORSurParam& param, int flags, QORSurEvalLocal& result) const {
  double u = 0.0, v = 0.0;
  param.GetParams(u, v);
  result = QORSurEvalLocal();
  result.flags_ = flags;
  const double s = side_;
  const double q[6] = {1 + u * u + v * v, 2 * u, 2 * v, 2, 0, 2};
  // Numerators along x, y and z, in Quotient's order. Their squares add up to q squared, which
  // keeps the point on the sphere.
  const double gx[6] = {2 * u, 2, 0, 0, 0, 0};
  const double gy[6] = {2 * v, 0, 2, 0, 0, 0};
  const double gz[6] = {s * (1 - u * u - v * v), -2 * s * u, -2 * s * v, -2 * s, 0, -2 * s};
  double fx[6], fy[6], fz[6];
  Quotient(gx, q, fx);
  Quotient(gy, q, fy);
  Quotient(gz, q, fz);
  // Must follow Quotient's index order. The centre goes into the value alone, as a constant has no
  // derivative.
  double* out[6] = {result.point_, result.du_, result.dv_, result.duu_, result.duv_, result.dvv_};
  for (int k = 0; k < 6; ++k) {
    for (int a = 0; a < 3; ++a) {
      out[k][a] = (k == 0 ? centre_[a] : 0.0) + radius_ * (fx[k] * x_[a] + fy[k] * y_[a] + fz[k] * z_[a]);
    }
  }
}

void QORSphere::Serialize(QORArchive& a) {
  a.Doubles(centre_, 3);
  a.Doubles(x_, 3);
  a.Doubles(y_, 3);
  a.Doubles(z_, 3);
  a.Double(radius_);
  a.Int(side_);
}

QORLine::QORLine(const double origin[3], const double direction[3]) {
  Copy3(origin, origin_);
  Copy3(direction, direction_);
}

void QORLine::Eval(const QORCrvParam& param, int flags, QORCrvEvalLocal& result) const {
  const double t = param.GetParam();
  result = QORCrvEvalLocal();
  result.flags_ = flags;
  for (int a = 0; a < 3; ++a) {
    result.point_[a] = origin_[a] + t * direction_[a];
    result.d1_[a] = direction_[a];
  }
}

// Parameter of the foot of the perpendicular from p. With direction (2,0,0) and p - origin =
// (3,5,0), pd is 6 and dd 4, so t is 1.5: it counts lengths of direction_, not units of distance.
double QORLine::Parameter(const double p[3]) const {
  double dd = 0, pd = 0;
  for (int a = 0; a < 3; ++a) {
    dd += direction_[a] * direction_[a];
    pd += (p[a] - origin_[a]) * direction_[a];
  }
  if (dd == 0.0) throw QORGeometryError("degenerate line");
  return pd / dd;
}

void QORLine::Serialize(QORArchive& a) {
  a.Doubles(origin_, 3);
  a.Doubles(direction_, 3);
}

QORCircle::QORCircle(const double centre[3], const double x[3], const double y[3], double radius, double start)
    : radius_(radius), start_(start) {
  Copy3(centre, centre_);
  Copy3(x, x_);
  Copy3(y, y_);
}

void QORCircle::Eval(const QORCrvParam& param, int flags, QORCrvEvalLocal& result) const {
  const double t = param.GetParam();
  result = QORCrvEvalLocal();
  result.flags_ = flags;
  const double c = std::cos(t), s = std::sin(t);
  for (int a = 0; a < 3; ++a) {
    const double radial = c * x_[a] + s * y_[a];
    result.point_[a] = centre_[a] + radius_ * radial;
    result.d1_[a] = radius_ * (-s * x_[a] + c * y_[a]);
    result.d2_[a] = -radius_ * radial;
  }
}

// Angle of p in the plane of x and y, whatever its height or distance from the centre. atan2 gives
// -pi to pi, and the loops shift that by whole turns into the turn beginning at start_: with
// start_ = pi, an angle of -pi/2 becomes 3 pi/2.
double QORCircle::Parameter(const double p[3]) const {
  double x = 0, y = 0;
  for (int a = 0; a < 3; ++a) {
    x += (p[a] - centre_[a]) * x_[a];
    y += (p[a] - centre_[a]) * y_[a];
  }
  if (x == 0.0 && y == 0.0) throw QORGeometryError("parameter of a circle's centre");
  double t = std::atan2(y, x);
  while (t < start_) t += 2 * QORPI;
  while (t >= start_ + 2 * QORPI) t -= 2 * QORPI;
  return t;
}

void QORCircle::Serialize(QORArchive& a) {
  a.Doubles(centre_, 3);
  a.Doubles(x_, 3);
  a.Doubles(y_, 3);
  a.Double(radius_);
  a.Double(start_);
}

QORPCurve::QORPCurve(const QORSurface* surface, const QORCurve* reference, const double uv0[2], const double duv[2])
    : surface_(surface), reference_(reference) {
  uv0_[0] = uv0[0];
  uv0_[1] = uv0[1];
  duv_[0] = duv[0];
  duv_[1] = duv[1];
}

// A straight line in the surface's parameters, so the first derivative is constant and the second
// zero.
void QORPCurve::Eval(double t, double uv[2], double d1[2], double d2[2]) const {
  for (int a = 0; a < 2; ++a) {
    uv[a] = uv0_[a] + t * duv_[a];
    d1[a] = duv_[a];
    d2[a] = 0.0;
  }
}

void QORPCurve::Serialize(QORArchive& a) {
  a.Ref(surface_);
  a.Ref(reference_);
  a.Doubles(uv0_, 2);
  a.Doubles(duv_, 2);
}

// The base's uv0_ holds the centre and duv_ the cosine axis; b_ is the sine axis. t = 0 gives
// centre + a, t = pi/2 centre + b, and perpendicular axes of unequal length make an ellipse.
QORCirclePCurve::QORCirclePCurve(const QORSurface* surface, const QORCurve* reference, const double centre[2],
                                 const double a[2], const double b[2])
    : QORPCurve(surface, reference, centre, a) {
  b_[0] = b[0];
  b_[1] = b[1];
}

void QORCirclePCurve::Eval(double t, double uv[2], double d1[2], double d2[2]) const {
  const double c = std::cos(t), s = std::sin(t);
  for (int a = 0; a < 2; ++a) {
    uv[a] = uv0_[a] + c * duv_[a] + s * b_[a];
    d1[a] = -s * duv_[a] + c * b_[a];
    d2[a] = -c * duv_[a] - s * b_[a];
  }
}

void QORCirclePCurve::Serialize(QORArchive& a) {
  QORPCurve::Serialize(a);
  a.Doubles(b_, 2);
}

void QORCrvEvalCommand::EvalUpToSecondDerivative(const QORCrvParam& param, QORSurParam& uv, QORMathVector2D& first,
                                                 QORMathVector2D& second) const {
  // The parameter must already be on this p-curve; one on the reference curve goes through
  // ConvertToPCurve first.
  if (pcurve_ == nullptr || param.GetCurve() != pcurve_) throw QORGeometryError("parameter of another curve");
  double p[2], d1[2], d2[2];
  pcurve_->Eval(param.GetParam(), p, d1, d2);
  uv = QORSurParam(pcurve_->GetSurface(), p[0], p[1]);
  first = QORMathVector2D(d1[0], d1[1]);
  second = QORMathVector2D(d2[0], d2[1]);
}

void QORPoint::GetParamOnCurve(const QORCurve* curve, QORCrvParam& param) const {
  if (curve == nullptr) throw QORGeometryError("point parameter on no curve");
  double xyz[3];
  GetCoordinates(xyz);
  param = QORCrvParam(curve, curve->Parameter(xyz));
}

QORCartesianPoint::QORCartesianPoint(const double xyz[3]) { Copy3(xyz, xyz_); }
void QORCartesianPoint::GetCoordinates(double xyz[3]) const { Copy3(xyz_, xyz); }
void QORCartesianPoint::Serialize(QORArchive& a) { a.Doubles(xyz_, 3); }

void QORPointOnCurve::GetCoordinates(double xyz[3]) const {
  if (curve_ == nullptr) throw QORGeometryError("point on no curve");
  QORCrvParam param;
  curve_->CreateParam(t_, param);
  QORCrvEvalLocal eval;
  curve_->Eval(param, 0x1, eval);
  eval.GetPoint(xyz);
}

void QORPointOnCurve::GetParamOnCurve(const QORCurve* curve, QORCrvParam& param) const {
  // On its own curve the point gives back the stored t_ exactly. Going through Parameter could
  // change it: on a circle with start_ = 0, t_ = 2 pi lies outside the range returned. A null
  // curve falls through to the base, which throws.
  if (curve != nullptr && curve == curve_) {
    param = QORCrvParam(curve, t_);
    return;
  }
  QORPoint::GetParamOnCurve(curve, param);
}

void QORPointOnCurve::Serialize(QORArchive& a) {
  a.Ref(curve_);
  a.Double(t_);
}

void QORPointOnSurface::GetCoordinates(double xyz[3]) const {
  if (surface_ == nullptr) throw QORGeometryError("point on no surface");
  QORSurParam param;
  surface_->CreateParam(&u_, &v_, param);
  QORSurEvalLocal eval;
  surface_->Eval(param, QOREvalPoint, eval);
  eval.GetPoint(xyz);
}

void QORPointOnSurface::Serialize(QORArchive& a) {
  a.Ref(surface_);
  a.Double(u_);
  a.Double(v_);
}

void QORMacroPoint::GetCoordinates(double xyz[3]) const {
  // The first point stands for all the others.
  if (points_.empty() || points_.front() == nullptr) throw QORGeometryError("macro point without points");
  points_.front()->GetCoordinates(xyz);
}

void QORMacroPoint::Serialize(QORArchive& a) {
  a.Vector(points_, [&a](const QORPoint*& p) { a.Ref(p); });
}

QORPolySurfaceCarrier::QORPolySurfaceCarrier(QORPolyMeshImpl* mesh) : mesh_(mesh) {
  // The carrier holds a reference of its own, given up by the destructor or when a load replaces
  // the mesh.
  if (mesh_ != nullptr) mesh_->AddRef();
}
QORPolySurfaceCarrier::~QORPolySurfaceCarrier() {
  if (mesh_ != nullptr) mesh_->Release();
}

void QORPolySurfaceCarrier::Serialize(QORArchive& a) {
  // A missing mesh is written as two zero counts, so it comes back as an empty mesh, not as null.
  int nv = mesh_ != nullptr ? mesh_->GetNbVertices() : 0;
  int nt = mesh_ != nullptr ? mesh_->GetNbTriangles() : 0;
  if (!a.IsLoading()) {
    a.Count(nv);
    for (int i = 1; i <= nv; ++i) {
      double xyz[3];
      mesh_->GetPosition(i, xyz);
      a.Doubles(xyz, 3);
    }
    // Corners are stored as vertex numbers, which stay valid after loading because the vertices
    // come first and in the same order.
    a.Count(nt);
    for (int t = 1; t <= nt; ++t) {
      int v[3];
      mesh_->GetTriangle(t, v);
      for (int& i : v) a.Int(i);
    }
    return;
  }
  QORPolyMeshImpl* mesh = QORPolyMeshImpl::New(Poly::Double, 0, 0);
  try {
    a.Count(nv);
    for (int i = 0; i < nv; ++i) {
      double xyz[3];
      int index = 0;
      a.Doubles(xyz, 3);
      mesh->AddVertex(xyz[0], xyz[1], xyz[2], index);
    }
    a.Count(nt);
    for (int t = 0; t < nt; ++t) {
      int v[3], index = 0;
      for (int& i : v) a.Int(i);
      // A refused triangle drops the half-built mesh in the catch below; mesh_ is not touched
      // until everything is read.
      if (mesh->AddTriangle(v[0], v[1], v[2], index) != 0) throw QORGeometryError("container triangle of no vertices");
    }
  } catch (...) {
    mesh->Release();
    throw;
  }
  if (mesh_ != nullptr) mesh_->Release();
  mesh_ = mesh;
}

QORPolyCurve::QORPolyCurve(const QORPolySurfaceCarrier* carrier, QORPolyline* polyline)
    : carrier_(carrier), polyline_(polyline) {
  // Takes a reference of its own, which the destructor releases; a load swaps in another polyline
  // through SerializePolyline, which releases the old one.
  if (polyline_ != nullptr) polyline_->AddRef();
}
QORPolyCurve::~QORPolyCurve() {
  if (polyline_ != nullptr) polyline_->Release();
}
void QORPolyCurve::Serialize(QORArchive& a) {
  a.Ref(carrier_);
  SerializePolyline(a, polyline_);
}

QORPolylineCurve::QORPolylineCurve(QORPolyline* polyline) : polyline_(polyline) {
  if (polyline_ != nullptr) polyline_->AddRef();
}
QORPolylineCurve::~QORPolylineCurve() {
  if (polyline_ != nullptr) polyline_->Release();
}
void QORPolylineCurve::Serialize(QORArchive& a) { SerializePolyline(a, polyline_); }

void QORPolyPointOnFace::Serialize(QORArchive& a) {
  a.Ref(carrier_);
  a.Int(index_);
}
