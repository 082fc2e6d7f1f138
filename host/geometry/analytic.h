#pragma once
// Geometry of the modeler: planes, cylinders, spheres, lines, circles, p-curves and points, evaluated exactly, and the
// carriers through which discrete (polyhedral) faces, edges and points reach their
// polyhedral meshes and polylines.
//
// A p-curve shares the parameter of its reference curve: the point of the surface at the
// p-curve's (u, v) for t is the reference curve's point at t.
#include "host/geometry/object.h"

class QORPolyMeshImpl;
class QORPolyline;

constexpr double QORPI = 3.14159265358979323846;

class QORSurface;
class QORCurve;
class QORPCurve;

// A point (u, v) of a surface's parameter plane.
class QORSurParam {
 public:
  QORSurParam() = default;
  QORSurParam(const QORSurface* surface, double u, double v) : surface_(surface), u_(u), v_(v) {}
  void GetParams(double& u, double& v) const {
    u = u_;
    v = v_;
  }
  const QORSurface* GetSurface() const { return surface_; }

 private:
  const QORSurface* surface_ = nullptr;
  double u_ = 0.0, v_ = 0.0;
};

// The low and high corners of a face's box in its surface's parameter plane.
class QORSurLimits {
 public:
  QORSurLimits() = default;
  QORSurLimits(const QORSurParam& low, const QORSurParam& high) : low_(low), high_(high) {}
  void GetLow(QORSurParam& low) const { low = low_; }
  void GetHigh(QORSurParam& high) const { high = high_; }

 private:
  QORSurParam low_, high_;
};

// Evaluation flags: 0x1 the point, 0x2 the first derivatives, 0x8 the second ones.
enum : int { QOREvalPoint = 0x1, QOREvalFirst = 0x2, QOREvalSecond = 0x8 };

// What a surface evaluation computed; asking for a part that was not requested throws
// QORGeometryError.
class QORSurEvalLocal {
 public:
  void GetPoint(double p[3]) const { Copy(QOREvalPoint, point_, p); }
  void GetFirstDerivU(double d[3]) const { Copy(QOREvalFirst, du_, d); }
  void GetFirstDerivV(double d[3]) const { Copy(QOREvalFirst, dv_, d); }
  void GetSecondDerivU2(double d[3]) const { Copy(QOREvalSecond, duu_, d); }
  void GetSecondDerivUV(double d[3]) const { Copy(QOREvalSecond, duv_, d); }
  void GetSecondDerivV2(double d[3]) const { Copy(QOREvalSecond, dvv_, d); }
  int GetFlags() const { return flags_; }

 private:
  friend class QORPlane;
  friend class QORCylinder;
  friend class QORSphere;
  void Copy(int flag, const double* from, double* to) const;
  int flags_ = 0;
  double point_[3] = {}, du_[3] = {}, dv_[3] = {}, duu_[3] = {}, duv_[3] = {}, dvv_[3] = {};
};

// A parameter value t on a curve or a p-curve.
class QORCrvParam {
 public:
  QORCrvParam() = default;
  QORCrvParam(const QORObject* curve, double t) : curve_(curve), t_(t) {}
  double GetParam() const { return t_; }
  const QORObject* GetCurve() const { return curve_; }
  // The same point as a parameter of `pcurve`, whose reference curve must be `reference`
  // (the curve this parameter is on, or that curve's own reference). Mode 1 is the only
  // one: the parameter is carried over unchanged. Throws QORGeometryError otherwise.
  QORCrvParam ConvertToPCurve(const QORCurve* reference, const QORPCurve* pcurve, int mode) const;

 private:
  const QORObject* curve_ = nullptr;
  double t_ = 0.0;
};

// Curve evaluation flags: 0x1 the point, 0x2 the first derivative, 0x4 the second.
class QORCrvEvalLocal {
 public:
  void GetPoint(double p[3]) const { Copy(0x1, point_, p); }
  void GetFirstDeriv(double d[3]) const { Copy(0x2, d1_, d); }
  void GetSecondDeriv(double d[3]) const { Copy(0x4, d2_, d); }

 private:
  friend class QORLine;
  friend class QORCircle;
  void Copy(int flag, const double* from, double* to) const;
  int flags_ = 0;
  double point_[3] = {}, d1_[3] = {}, d2_[3] = {};
};

class QORMathVector2D {
 public:
  QORMathVector2D() = default;
  QORMathVector2D(double x, double y) : x_(x), y_(y) {}
  void GetCoord(double c[2]) const {
    c[0] = x_;
    c[1] = y_;
  }

 private:
  double x_ = 0.0, y_ = 0.0;
};

class QORGeometry : public QORObject {};

class QORSurface : public QORGeometry {
 public:
  // The surface parameter of (u, v).
  void CreateParam(const double* u, const double* v, QORSurParam& param) const { param = QORSurParam(this, *u, *v); }
  virtual void Eval(const QORSurParam& param, int flags, QORSurEvalLocal& result) const = 0;
};

// origin + u U + v V.
class QORPlane : public QORSurface {
 public:
  QORPlane() = default;
  QORPlane(const double origin[3], const double u[3], const double v[3]);
  unsigned GetTypeCode() const override { return QORTypePlane; }
  const char* ClassName() const override { return "QORPlane"; }
  void Eval(const QORSurParam& param, int flags, QORSurEvalLocal& result) const override;
  void Serialize(QORArchive& a) override;
  // The (u, v) whose point is nearest to p (exact for points of the plane when U and V
  // are orthogonal).
  void Project(const double p[3], double& u, double& v) const;
  // U x V.
  void GetNormal(double n[3]) const;

 private:
  double origin_[3] = {}, u_[3] = {1, 0, 0}, v_[3] = {0, 1, 0};
};

// origin + R cos(u) X + R sin(u) Y + v Z, for orthonormal X, Y and Z = X x Y: u is the
// angle about the axis, v the height along it; the u x v normal points away from the axis.
class QORCylinder : public QORSurface {
 public:
  QORCylinder() = default;
  QORCylinder(const double origin[3], const double x[3], const double y[3], double radius);
  unsigned GetTypeCode() const override { return QORTypeCylinder; }
  const char* ClassName() const override { return "QORCylinder"; }
  void Eval(const QORSurParam& param, int flags, QORSurEvalLocal& result) const override;
  void Serialize(QORArchive& a) override;

 private:
  double origin_[3] = {}, x_[3] = {1, 0, 0}, y_[3] = {0, 1, 0}, z_[3] = {0, 0, 1};
  double radius_ = 1.0;
};

// The sphere of centre C and radius R seen from one pole: the inverse stereographic
// projection from the opposite pole over the (u, v) plane,
//   C + R (2u X + 2v Y + s (1 - u^2 - v^2) Z) / (1 + u^2 + v^2),
// with s = 1 for the hemisphere about +Z (from the -Z pole) and s = -1 for the other.
// The unit disk of (u, v) is the hemisphere; its circle is the equator. The u x v
// normal points outward for s = 1 and inward for s = -1.
class QORSphere : public QORSurface {
 public:
  QORSphere() = default;
  QORSphere(const double centre[3], const double x[3], const double y[3], double radius, int side);
  unsigned GetTypeCode() const override { return QORTypeSphere; }
  const char* ClassName() const override { return "QORSphere"; }
  void Eval(const QORSurParam& param, int flags, QORSurEvalLocal& result) const override;
  void Serialize(QORArchive& a) override;

 private:
  double centre_[3] = {}, x_[3] = {1, 0, 0}, y_[3] = {0, 1, 0}, z_[3] = {0, 0, 1};
  double radius_ = 1.0;
  int side_ = 1;
};

class QORCurve : public QORGeometry {
 public:
  void CreateParam(double t, QORCrvParam& param) const { param = QORCrvParam(this, t); }
  virtual void Eval(const QORCrvParam& param, int flags, QORCrvEvalLocal& result) const = 0;
  // The curve this one is a use of, with this curve's orientation relative to it. An
  // analytic curve is its own reference, with orientation 1.
  virtual const QORCurve* GetReferenceCurve(short& orientation) const {
    orientation = 1;
    return this;
  }
  // The parameter of a point of the curve (the nearest point for one off it).
  virtual double Parameter(const double p[3]) const = 0;
};

// origin + t direction.
class QORLine : public QORCurve {
 public:
  QORLine() = default;
  QORLine(const double origin[3], const double direction[3]);
  unsigned GetTypeCode() const override { return QORTypeLine; }
  const char* ClassName() const override { return "QORLine"; }
  void Eval(const QORCrvParam& param, int flags, QORCrvEvalLocal& result) const override;
  double Parameter(const double p[3]) const override;
  void Serialize(QORArchive& a) override;

 private:
  double origin_[3] = {}, direction_[3] = {1, 0, 0};
};

// centre + R cos(t) X + R sin(t) Y, for orthonormal X and Y. The parameter of a point is
// its angle in [start, start + 2 pi): an arc's range lies inside that window.
class QORCircle : public QORCurve {
 public:
  QORCircle() = default;
  QORCircle(const double centre[3], const double x[3], const double y[3], double radius, double start);
  unsigned GetTypeCode() const override { return QORTypeCircle; }
  const char* ClassName() const override { return "QORCircle"; }
  void Eval(const QORCrvParam& param, int flags, QORCrvEvalLocal& result) const override;
  double Parameter(const double p[3]) const override;
  void Serialize(QORArchive& a) override;

 private:
  double centre_[3] = {}, x_[3] = {1, 0, 0}, y_[3] = {0, 1, 0};
  double radius_ = 1.0, start_ = 0.0;
};

// A curve of a surface's parameter plane, (u, v)(t) = uv0 + t duv, parametrised like its
// reference curve.
class QORPCurve : public QORGeometry {
 public:
  QORPCurve() = default;
  QORPCurve(const QORSurface* surface, const QORCurve* reference, const double uv0[2], const double duv[2]);
  unsigned GetTypeCode() const override { return QORTypePCurve; }
  const char* ClassName() const override { return "QORPCurve"; }
  void Serialize(QORArchive& a) override;
  const QORSurface* GetSurface() const { return surface_; }
  const QORCurve* GetReferenceCurve() const { return reference_; }
  virtual void Eval(double t, double uv[2], double d1[2], double d2[2]) const;

 protected:
  const QORSurface* surface_ = nullptr;
  const QORCurve* reference_ = nullptr;
  double uv0_[2] = {}, duv_[2] = {};
};

// A circle of a surface's parameter plane, (u, v)(t) = centre + cos(t) a + sin(t) b,
// parametrised like its reference curve (a circle of the same angle).
class QORCirclePCurve : public QORPCurve {
 public:
  QORCirclePCurve() = default;
  QORCirclePCurve(const QORSurface* surface, const QORCurve* reference, const double centre[2], const double a[2],
                  const double b[2]);
  unsigned GetTypeCode() const override { return QORTypeCirclePCurve; }
  const char* ClassName() const override { return "QORCirclePCurve"; }
  void Serialize(QORArchive& a) override;
  void Eval(double t, double uv[2], double d1[2], double d2[2]) const override;

 private:
  double b_[2] = {};  // centre in uv0_, a in duv_
};

class QORCrvEvalCommand {
 public:
  explicit QORCrvEvalCommand(const QORPCurve* pcurve) : pcurve_(pcurve) {}
  // (u, v) and its first and second derivatives in t; the parameter must be one of this
  // p-curve (QORCrvParam::ConvertToPCurve). Throws QORGeometryError otherwise.
  void EvalUpToSecondDerivative(const QORCrvParam& param, QORSurParam& uv, QORMathVector2D& first,
                                QORMathVector2D& second) const;

 private:
  const QORPCurve* pcurve_;
};

// ---- points ----

class QORPoint : public QORGeometry {
 public:
  virtual void GetCoordinates(double xyz[3]) const = 0;
  // The parameter of this point on `curve`.
  virtual void GetParamOnCurve(const QORCurve* curve, QORCrvParam& param) const;
};

class QORCartesianPoint : public QORPoint {
 public:
  QORCartesianPoint() = default;
  explicit QORCartesianPoint(const double xyz[3]);
  unsigned GetTypeCode() const override { return QORTypeCartesianPoint; }
  const char* ClassName() const override { return "QORCartesianPoint"; }
  void GetCoordinates(double xyz[3]) const override;
  void Serialize(QORArchive& a) override;

 private:
  double xyz_[3] = {};
};

// The point of a curve at t: the extremity points of exact edges.
class QORPointOnCurve : public QORPoint {
 public:
  QORPointOnCurve() = default;
  QORPointOnCurve(const QORCurve* curve, double t) : curve_(curve), t_(t) {}
  unsigned GetTypeCode() const override { return QORTypePointOnCurve; }
  const char* ClassName() const override { return "QORPointOnCurve"; }
  void GetCoordinates(double xyz[3]) const override;
  void GetParamOnCurve(const QORCurve* curve, QORCrvParam& param) const override;
  void Serialize(QORArchive& a) override;

 private:
  const QORCurve* curve_ = nullptr;
  double t_ = 0.0;
};

class QORPointOnSurface : public QORPoint {
 public:
  QORPointOnSurface() = default;
  QORPointOnSurface(const QORSurface* surface, double u, double v) : surface_(surface), u_(u), v_(v) {}
  unsigned GetTypeCode() const override { return QORTypePointOnSurface; }
  const char* ClassName() const override { return "QORPointOnSurface"; }
  void GetCoordinates(double xyz[3]) const override;
  void GetParams(double& u, double& v) const {
    u = u_;
    v = v_;
  }
  const QORSurface* GetSurface() const { return surface_; }
  void Serialize(QORArchive& a) override;

 private:
  const QORSurface* surface_ = nullptr;
  double u_ = 0.0, v_ = 0.0;
};

// One point seen as several (a cartesian point, points on the surfaces it lies on); its
// coordinates are those of its first point.
class QORMacroPoint : public QORPoint {
 public:
  QORMacroPoint() = default;
  explicit QORMacroPoint(std::vector<const QORPoint*> points) : points_(std::move(points)) {}
  unsigned GetTypeCode() const override { return QORTypeMacroPoint; }
  const char* ClassName() const override { return "QORMacroPoint"; }
  void GetCoordinates(double xyz[3]) const override;
  int GetNbPoints() const { return static_cast<int>(points_.size()); }
  // 1-based; null outside.
  const QORPoint* GetPoint(int i) const { return i >= 1 && i <= GetNbPoints() ? points_[i - 1] : nullptr; }
  void Serialize(QORArchive& a) override;

 private:
  std::vector<const QORPoint*> points_;
};

// ---- discrete (polyhedral) geometry ----

// The polyhedral mesh that carries a discrete face. It holds one reference on the mesh.
class QORPolySurfaceCarrier : public QORGeometry {
 public:
  QORPolySurfaceCarrier() = default;
  explicit QORPolySurfaceCarrier(QORPolyMeshImpl* mesh);  // takes a reference
  ~QORPolySurfaceCarrier() override;
  unsigned GetTypeCode() const override { return QORTypePolySurfaceCarrier; }
  const char* ClassName() const override { return "QORPolySurfaceCarrier"; }
  QORPolyMeshImpl* GetPolyMesh() const { return mesh_; }
  void Serialize(QORArchive& a) override;

 private:
  QORPolyMeshImpl* mesh_ = nullptr;
};

// A discrete edge's curve on a discrete face: a polyline whose points name vertices of
// the face's carrier mesh. It holds one reference on the polyline.
class QORPolyCurve : public QORGeometry {
 public:
  QORPolyCurve() = default;
  QORPolyCurve(const QORPolySurfaceCarrier* carrier, QORPolyline* polyline);
  ~QORPolyCurve() override;
  unsigned GetTypeCode() const override { return QORTypePolyCurve; }
  const char* ClassName() const override { return "QORPolyCurve"; }
  const QORPolySurfaceCarrier* GetCarrier() const { return carrier_; }
  QORPolyline* GetPolyline() const { return polyline_; }
  void Serialize(QORArchive& a) override;

 private:
  const QORPolySurfaceCarrier* carrier_ = nullptr;
  QORPolyline* polyline_ = nullptr;
};

// A discrete wire edge's geometry: a polyline in space.
class QORPolylineCurve : public QORGeometry {
 public:
  QORPolylineCurve() = default;
  explicit QORPolylineCurve(QORPolyline* polyline);
  ~QORPolylineCurve() override;
  unsigned GetTypeCode() const override { return QORTypePolylineCurve; }
  const char* ClassName() const override { return "QORPolylineCurve"; }
  QORPolyline* GetPolyline() const { return polyline_; }
  void Serialize(QORArchive& a) override;

 private:
  QORPolyline* polyline_ = nullptr;
};

// A discrete vertex on a discrete face: a vertex of the face's carrier mesh.
class QORPolyPointOnFace : public QORGeometry {
 public:
  QORPolyPointOnFace() = default;
  QORPolyPointOnFace(const QORPolySurfaceCarrier* carrier, int vertexIndex) : carrier_(carrier), index_(vertexIndex) {}
  unsigned GetTypeCode() const override { return QORTypePolyPointOnFace; }
  const char* ClassName() const override { return "QORPolyPointOnFace"; }
  const QORPolySurfaceCarrier* GetCarrier() const { return carrier_; }
  int GetVertexIndex() const { return index_; }
  void Serialize(QORArchive& a) override;

 private:
  const QORPolySurfaceCarrier* carrier_ = nullptr;
  int index_ = 0;
};
