#include "host/geometry/topology.h"

#include <cmath>

#include "host/polyhedral/poly_mesh.h"
#include "host/system/collections.h"

QORCell* QORBoundingCellIterator::Next(short& orientation) {
  if (next_ >= cells_->size()) return nullptr;
  const QOROrientedCell& c = (*cells_)[next_++];
  orientation = c.orientation;
  return c.cell;
}

namespace {

void SerializeOriented(QORArchive& a, std::vector<QOROrientedCell>& cells) {
  a.Vector(cells, [&a](QOROrientedCell& c) {
    a.Ref(c.cell);
    a.Short(c.orientation);
  });
}

}  // namespace

void QORCell::Serialize(QORArchive& a) {
  a.Bool(exact_);
  SerializeOriented(a, bounding_);
}

void QORFace::GetLimits(QORSurLimits& limits) const {
  const auto* surface = dynamic_cast<const QORSurface*>(geometry_);
  limits = QORSurLimits(QORSurParam(surface, limits_[0], limits_[2]), QORSurParam(surface, limits_[1], limits_[3]));
}

void QORFace::SetLimits(double uLow, double uHigh, double vLow, double vHigh) {
  limits_[0] = uLow;
  limits_[1] = uHigh;
  limits_[2] = vLow;
  limits_[3] = vHigh;
}

void QORFace::Serialize(QORArchive& a) {
  QORCell::Serialize(a);
  a.Ref(geometry_);
  a.Short(orientation_);
  a.Doubles(limits_, 4);
}

short QOREdge::GetOrientationOnFace(const QORFace* face) const {
  if (face == nullptr) return 0;
  for (const QOROrientedCell& c : face->GetBoundingCells()) {
    if (c.cell == this) return c.orientation;
  }
  return 0;
}

QORCurve* QOREdge::GetCurve(short& orientation) const {
  orientation = orientation_;
  return dynamic_cast<QORCurve*>(geometry_);
}

QORGeometry* QOREdge::GetPCurve(const QORFace* face, short orientation) const {
  for (const FaceUse& use : pcurves_) {
    if (use.face == face && use.orientation == orientation) return use.pcurve;
  }
  return nullptr;
}

short QOREdge::GetOrientationOnPolyline(const QORPolyline* polyline) const {
  const QORPoint* startPoint = start_ != nullptr ? start_->GetPoint() : nullptr;
  const QORPoint* endPoint = end_ != nullptr ? end_->GetPoint() : nullptr;
  if (polyline == nullptr || polyline->GetNbPoints() < 1 || startPoint == nullptr || endPoint == nullptr) return 0;
  double s[3], e[3], first[3], last[3];
  startPoint->GetCoordinates(s);
  endPoint->GetCoordinates(e);
  polyline->GetPosition(polyline->GetFirstPoint(), first);
  polyline->GetPosition(polyline->GetLastPoint(), last);
  auto same = [](const double* p, const double* q) {
    return std::fabs(p[0] - q[0]) + std::fabs(p[1] - q[1]) + std::fabs(p[2] - q[2]) <= 1e-9;
  };
  if (same(s, first) && same(e, last)) return 1;
  if (same(s, last) && same(e, first)) return -1;
  return 0;
}

void QOREdge::Serialize(QORArchive& a) {
  QORCell::Serialize(a);
  a.Ref(start_);
  a.Ref(end_);
  a.Ref(geometry_);
  a.Short(orientation_);
  a.Ref(points_[0]);
  a.Ref(points_[1]);
  a.Vector(pcurves_, [&a](FaceUse& use) {
    a.Ref(use.face);
    a.Short(use.orientation);
    a.Ref(use.pcurve);
  });
}

QORGeometry* QORVertex::GetPolyPointOnFace(const QORFace* face, int mode, int flags) const {
  if (mode != 2 || flags != 0) return nullptr;
  for (const auto& [f, point] : polyPoints_) {
    if (f == face) return point;
  }
  return nullptr;
}

void QORVertex::Serialize(QORArchive& a) {
  QORCell::Serialize(a);
  a.Ref(geometry_);
  a.Vector(polyPoints_, [&a](std::pair<const QORFace*, QORGeometry*>& p) {
    a.Ref(p.first);
    a.Ref(p.second);
  });
}

QORCell* QORDomain::GetCell(int i, short& orientation) const {
  if (i < 1 || i > GetNbCells()) return nullptr;
  orientation = cells_[i - 1].orientation;
  return cells_[i - 1].cell;
}

void QORDomain::Serialize(QORArchive& a) {
  a.Int(dimension_);
  SerializeOriented(a, cells_);
}

void QORBody::Serialize(QORArchive& a) {
  a.Vector(domains_, [&a](QORDomain*& d) { a.Ref(d); });
}

void QORDomain::GetCells(int dimension, QORListPtrQORCell& list) const {
  for (const QOROrientedCell& c : cells_) {
    if (c.cell != nullptr && c.cell->GetDimension() == dimension) list.Append(c.cell);
  }
}

void QORBody::GetDomains(int dimension, QORListPtrQORDomain& list, int selector) const {
  if (selector != 3) return;
  for (QORDomain* d : domains_) {
    if (d != nullptr && d->GetDimension() == dimension) list.Append(d);
  }
}
