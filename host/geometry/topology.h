#pragma once
// Topology of the modeler: a body is made of domains (volumes of dimension 3, free faces
// of dimension 2, wires of dimension 1); a domain lists its cells with their
// orientations; a volume is bounded by faces, a face by edges and isolated vertices, an
// edge by its two vertices. Orientations are shorts: 1, -1, and 0 where the relation has
// none (an edge seen from a face it only touches).
//
// An exact cell carries analytic geometry; any other one is discrete and carries
// polyhedral geometry (QORPGMTopTools::IsAVDNExactTopology tells them apart).
#include <utility>
#include <vector>

#include "host/geometry/analytic.h"

class QORListPtrQORDomain;
class QORListPtrQORCell;
class QORFace;
class QORVertex;
class QORPolyline;

// A cell with its orientation.
struct QOROrientedCell {
  class QORCell* cell = nullptr;
  short orientation = 1;
};

// Walks a cell's bounding cells: Next yields each (cell, orientation) in order, then
// null. The caller releases the iterator.
class QORBoundingCellIterator {
 public:
  explicit QORBoundingCellIterator(const std::vector<QOROrientedCell>* cells) : cells_(cells) {}
  QORCell* Next(short& orientation);
  void Release() { delete this; }

 private:
  ~QORBoundingCellIterator() = default;
  const std::vector<QOROrientedCell>* cells_;
  std::size_t next_ = 0;
};

class QORCell : public QORObject {
 public:
  virtual int GetDimension() const = 0;
  bool IsExact() const { return exact_; }
  void SetExact(bool exact) { exact_ = exact; }
  QORBoundingCellIterator* NewBoundingCellIterator() const { return new QORBoundingCellIterator(&bounding_); }
  const std::vector<QOROrientedCell>& GetBoundingCells() const { return bounding_; }
  void AddBoundingCell(QORCell* cell, short orientation) { bounding_.push_back({cell, orientation}); }
  void Serialize(QORArchive& a) override;

 private:
  bool exact_ = true;
  std::vector<QOROrientedCell> bounding_;
};

class QORVolume : public QORCell {
 public:
  unsigned GetTypeCode() const override { return QORTypeVolume; }
  const char* ClassName() const override { return "QORVolume"; }
  int GetDimension() const override { return 3; }
};

class QORFace : public QORCell {
 public:
  unsigned GetTypeCode() const override { return QORTypeFace; }
  const char* ClassName() const override { return "QORFace"; }
  int GetDimension() const override { return 2; }
  // The surface of an exact face or the polyhedral carrier of a discrete one, with the
  // face's orientation relative to it.
  QORGeometry* GetGeometry(short& orientation) const {
    orientation = orientation_;
    return geometry_;
  }
  short GetSurfaceOrientation() const { return orientation_; }
  void GetLimits(QORSurLimits& limits) const;
  void SetGeometry(QORGeometry* geometry, short orientation) {
    geometry_ = geometry;
    orientation_ = orientation;
  }
  // (u low, u high, v low, v high).
  void SetLimits(double uLow, double uHigh, double vLow, double vHigh);
  void Serialize(QORArchive& a) override;

 private:
  QORGeometry* geometry_ = nullptr;
  short orientation_ = 1;
  double limits_[4] = {};
};

class QOREdge : public QORCell {
 public:
  unsigned GetTypeCode() const override { return QORTypeEdge; }
  const char* ClassName() const override { return "QOREdge"; }
  int GetDimension() const override { return 1; }

  void GetVertices(QORVertex*& start, QORVertex*& end) const {
    start = start_;
    end = end_;
  }
  // The orientation with which `face` lists this edge among its bounding cells; 0 when
  // it does not list it.
  short GetOrientationOnFace(const QORFace* face) const;
  // The analytic curve of an exact edge with its orientation relative to the edge; null
  // for a discrete edge.
  QORCurve* GetCurve(short& orientation) const;
  // The edge's own geometry: its curve, or the polyline curve of a discrete wire edge.
  QORGeometry* GetGeometry() const { return geometry_; }
  // The points of the start and end vertices on the curve, in the edge's order.
  void GetExtremityPoints(QORPoint*& start, QORPoint*& end) const {
    start = points_[0];
    end = points_[1];
  }
  // The p-curve (exact) or polyhedral curve (discrete) of the edge's use on `face` with
  // orientation `orientation`; null when there is none.
  QORGeometry* GetPCurve(const QORFace* face, short orientation) const;
  // 1 when the polyline runs from the start vertex to the end vertex, -1 when it runs
  // back, 0 when its ends are neither (compared by position).
  short GetOrientationOnPolyline(const QORPolyline* polyline) const;

  void SetVertices(QORVertex* start, QORVertex* end) {
    start_ = start;
    end_ = end;
  }
  void SetGeometry(QORGeometry* geometry, short orientation) {
    geometry_ = geometry;
    orientation_ = orientation;
  }
  void SetExtremityPoints(QORPoint* start, QORPoint* end) {
    points_[0] = start;
    points_[1] = end;
  }
  void AddPCurve(const QORFace* face, short orientation, QORGeometry* pcurve) {
    pcurves_.push_back({face, orientation, pcurve});
  }
  void Serialize(QORArchive& a) override;

 private:
  struct FaceUse {
    const QORFace* face = nullptr;
    short orientation = 1;
    QORGeometry* pcurve = nullptr;
  };
  QORVertex* start_ = nullptr;
  QORVertex* end_ = nullptr;
  QORGeometry* geometry_ = nullptr;
  short orientation_ = 1;
  QORPoint* points_[2] = {nullptr, nullptr};
  std::vector<FaceUse> pcurves_;
};

class QORVertex : public QORCell {
 public:
  unsigned GetTypeCode() const override { return QORTypeVertex; }
  const char* ClassName() const override { return "QORVertex"; }
  int GetDimension() const override { return 0; }
  // An exact vertex's geometry (usually a QORMacroPoint); a discrete vertex's own point.
  QORGeometry* GetGeometry() const { return geometry_; }
  // The geometric point of the vertex: its geometry when that is a point.
  QORPoint* GetPoint() const { return dynamic_cast<QORPoint*>(geometry_); }
  // The polyhedral point of a discrete vertex on `face`; `mode` 2 and `flags` 0 are the
  // only values the stand-in knows. Null when there is none.
  QORGeometry* GetPolyPointOnFace(const QORFace* face, int mode, int flags) const;

  void SetGeometry(QORGeometry* geometry) { geometry_ = geometry; }
  void AddPolyPoint(const QORFace* face, QORGeometry* point) { polyPoints_.push_back({face, point}); }
  void Serialize(QORArchive& a) override;

 private:
  QORGeometry* geometry_ = nullptr;
  std::vector<std::pair<const QORFace*, QORGeometry*>> polyPoints_;
};

class QORDomain : public QORObject {
 public:
  QORDomain() = default;
  explicit QORDomain(int dimension) : dimension_(dimension) {}
  unsigned GetTypeCode() const override { return QORTypeDomain; }
  const char* ClassName() const override { return "QORDomain"; }
  int GetDimension() const { return dimension_; }
  int GetNbCells() const { return static_cast<int>(cells_.size()); }
  // The i-th cell (1-based) with its orientation; null outside.
  QORCell* GetCell(int i, short& orientation) const;
  // Appends the cells of dimension `dimension` to `list`, in order.
  void GetCells(int dimension, QORListPtrQORCell& list) const;
  void AddCell(QORCell* cell, short orientation) { cells_.push_back({cell, orientation}); }
  void Serialize(QORArchive& a) override;

 private:
  int dimension_ = 3;
  std::vector<QOROrientedCell> cells_;
};

class QORBody : public QORObject {
 public:
  unsigned GetTypeCode() const override { return QORTypeBody; }
  const char* ClassName() const override { return "QORBody"; }
  // Appends the domains of dimension `dimension` to `list`. The selector 3 (every
  // domain) is the only one the stand-in knows; others append nothing.
  void GetDomains(int dimension, QORListPtrQORDomain& list, int selector) const;
  const std::vector<QORDomain*>& GetAllDomains() const { return domains_; }
  void AddDomain(QORDomain* domain) { domains_.push_back(domain); }
  void Serialize(QORArchive& a) override;

 private:
  std::vector<QORDomain*> domains_;
};

struct QORPGMTopTools {
  // True for a cell that carries analytic geometry, false for a discrete one or none.
  static bool IsAVDNExactTopology(const QORCell* cell) { return cell != nullptr && cell->IsExact(); }
};
