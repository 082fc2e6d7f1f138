#include "host/polyhedral/poly_body.h"

#include <cmath>

#include "host/system/collections.h"

QORPolySurfaceVertexLine* QORPolySurfaceVertexLine::New(QORPolySurface* surface, unsigned char, unsigned char) {
  return surface != nullptr ? new QORPolySurfaceVertexLine(surface) : nullptr;
}
QORPolySurfaceVertexLine::QORPolySurfaceVertexLine(QORPolySurface* surface) : surface_(surface) { surface_->AddRef(); }
QORPolySurfaceVertexLine::~QORPolySurfaceVertexLine() { surface_->Release(); }

int QORPolySurfaceVertexLine::AppendSurfaceVertex(int index) {
  const auto* mesh = dynamic_cast<const QORPolyMesh*>(surface_);
  if (mesh == nullptr || index < 1 || index > mesh->GetNbVertices()) return -1;
  indices_.push_back(index);
  return 0;
}

QORPolySurfaceVertex* QORPolySurfaceVertex::New(QORPolySurface* surface, int index) {
  const auto* mesh = dynamic_cast<const QORPolyMesh*>(surface);
  if (mesh == nullptr || index < 1 || index > mesh->GetNbVertices()) return nullptr;
  return new QORPolySurfaceVertex(surface, index);
}
QORPolySurfaceVertex::QORPolySurfaceVertex(QORPolySurface* surface, int index) : surface_(surface), index_(index) {
  surface_->AddRef();
}
QORPolySurfaceVertex::~QORPolySurfaceVertex() { surface_->Release(); }

void QORPolyVertex::SetPoint(double x, double y, double z) {
  point_.xyz_[0] = x;
  point_.xyz_[1] = y;
  point_.xyz_[2] = z;
  hasPoint_ = true;
}

QORPolyEdge::~QORPolyEdge() {
  if (polyline_ != nullptr) polyline_->Release();
}

void QORPolyEdge::SetPolyline(QORPolyline* polyline) {
  if (polyline != nullptr) polyline->AddRef();
  if (polyline_ != nullptr) polyline_->Release();
  polyline_ = polyline;
}

QORPolyOrbit::~QORPolyOrbit() {
  for (EdgeUse& use : uses_) use.line->Release();
}

QORPolyFace::~QORPolyFace() {
  for (VertexUse& use : vertices_) use.surfaceVertex->Release();
  surface_->Release();
}

const QORPolyVertexCellLayer* QORPolyFace::GetVertexCellConstLayer() const { return new QORPolyVertexCellLayer(this); }

namespace {

bool SamePosition(const double* a, const double* b) {
  return std::fabs(a[0] - b[0]) + std::fabs(a[1] - b[1]) + std::fabs(a[2] - b[2]) <= 1e-12;
}

}  // namespace

QORPolyVertexCellLayer::QORPolyVertexCellLayer(const QORPolyFace* face) : body_(face->GetBody()) {
  body_->AddRef();
  const QORPolyMesh* mesh = face->GetMesh();
  for (const auto& orbit : face->orbits_) {
    for (const QORPolyOrbit::EdgeUse& use : orbit->GetUses()) {
      const QORPolyEdge* edge = use.edge;
      const int n = use.line->GetNbVertices();
      // Whether the line runs along the edge: its first vertex stands where the edge's
      // polyline starts.
      bool along = true;
      const QORPolyline* polyline = edge->GetPolyline();
      double first[3], start[3];
      if (mesh != nullptr && polyline != nullptr && mesh->GetPosition(use.line->GetVertex(1), first) == 0 &&
          polyline->GetPosition(polyline->GetFirstPoint(), start) == 0) {
        along = SamePosition(first, start);
      }
      for (int k = 1; k <= n; ++k) {
        const int sv = use.line->GetVertex(k);
        if (k == 1 || k == n) {
          const bool atStart = (k == 1) == along;
          entries_[sv] = {atStart ? edge->GetStartVertex() : edge->GetEndVertex(), 0};
        } else {
          entries_[sv] = {edge, along ? k : n + 1 - k};
        }
      }
    }
  }
  for (const QORPolyFace::VertexUse& use : face->GetVertices())
    entries_[use.surfaceVertex->GetIndex()] = {use.vertex, 0};
  for (const auto& [sv, entry] : face->overrides_) entries_[sv] = entry;
}

QORPolyVertexCellLayer::~QORPolyVertexCellLayer() { body_->Release(); }

int QORPolyVertexCellLayer::GetCell(int surfaceVertex, const QORPolyCell*& cell, int& index) const {
  const auto found = entries_.find(surfaceVertex);
  cell = found != entries_.end() ? found->second.first : nullptr;
  index = found != entries_.end() ? found->second.second : 0;
  return 0;
}

QORPolyBody* QORPolyBody::NewNative(bool) { return new QORPolyBody; }

void QORPolyBody::GetFaces(QORListPtrQORPolyFace& list) const {
  for (const auto& f : faces_) list.Append(f.get());
}

template <class T>
T* QORPolyBody::Adopt(std::vector<std::unique_ptr<T>>& cells) {
  cells.push_back(std::make_unique<T>());
  T* cell = cells.back().get();
  cell->body_ = this;
  cell->tag_ = ++lastTag_;
  return cell;
}

QORPolyVolume* QORPolyBody::MakeVolume() { return Adopt(volumes_); }

QORPolyFace* QORPolyBody::MakeFace(QORPolySurface* surface) {
  if (surface == nullptr) return nullptr;
  QORPolyFace* face = Adopt(faces_);
  surface->AddRef();
  face->surface_ = surface;
  return face;
}

QORPolyEdge* QORPolyBody::MakeEdge(QORPolyVertex* start, QORPolyVertex* end) {
  if (!Owns(start) || !Owns(end)) return nullptr;
  QORPolyEdge* edge = Adopt(edges_);
  edge->start_ = start;
  edge->end_ = end;
  return edge;
}

QORPolyVertex* QORPolyBody::MakeVertex() { return Adopt(vertices_); }

int QORPolyBody::VolumeAddFace(QORPolyVolume* volume, QORPolyFace* face, int orientation,
                               Poly::OrbitQualifier qualifier) {
  if (volume == nullptr || face == nullptr) return -1;
  if (!Owns(volume) || !Owns(face) || (orientation != 1 && orientation != -1)) return -2;
  volume->faces_.push_back({face, orientation, qualifier});
  face->volumes_.push_back({volume, orientation, qualifier});
  return 0;
}

int QORPolyBody::AddEdgeUse(QORPolyFace* face, QORPolyEdge* edge, QORPolySurfaceVertexLine* line, int qualifier) {
  if (face == nullptr || edge == nullptr || line == nullptr) return -1;
  if (!Owns(face) || !Owns(edge) || line->GetSurface() != face->surface_ || line->GetNbVertices() < 2) return -2;
  const QORPolyMesh* mesh = face->GetMesh();
  if (edge->GetPolyline() == nullptr && mesh != nullptr) {
    QORPolyline* polyline = QORPolyline::New();
    for (int k = 1; k <= line->GetNbVertices(); ++k) {
      double xyz[3];
      mesh->GetPosition(line->GetVertex(k), xyz);
      polyline->AppendPoint(xyz[0], xyz[1], xyz[2], line->GetVertex(k));
    }
    edge->SetPolyline(polyline);
    polyline->Release();
  }
  if (mesh != nullptr) {
    double xyz[3];
    if (!edge->start_->HasPoint() && mesh->GetPosition(line->GetVertex(1), xyz) == 0) {
      edge->start_->SetPoint(xyz[0], xyz[1], xyz[2]);
    }
    if (!edge->end_->HasPoint() && mesh->GetPosition(line->GetVertex(line->GetNbVertices()), xyz) == 0) {
      edge->end_->SetPoint(xyz[0], xyz[1], xyz[2]);
    }
  }
  if (face->orbits_.empty()) face->orbits_.push_back(std::make_unique<QORPolyOrbit>());
  line->AddRef();
  face->orbits_.back()->uses_.push_back({edge, line, qualifier});
  return 0;
}

int QORPolyBody::FaceAddEdge(QORPolyFace* face, QORPolyEdge* edge, QORPolySurfaceVertexLine* line,
                             Poly::OrbitQualifier qualifier) {
  return AddEdgeUse(face, edge, line, qualifier);
}

int QORPolyBody::FaceAddEdge(QORPolyFace* face, QORPolyEdge* edge, QORPolySurfaceVertexLine* line, bool flag) {
  return AddEdgeUse(face, edge, line, flag ? Poly::Outer : Poly::Unknown);
}

int QORPolyBody::FaceNewOrbit(QORPolyFace* face) {
  if (face == nullptr) return -1;
  if (!Owns(face)) return -2;
  auto orbit = std::make_unique<QORPolyOrbit>();
  if (!face->orbits_.empty()) face->orbits_.back()->next_ = orbit.get();
  face->orbits_.push_back(std::move(orbit));
  return 0;
}

int QORPolyBody::FaceAddVertex(QORPolyFace* face, QORPolyVertex* vertex, QORPolySurfaceVertex* surfaceVertex) {
  if (face == nullptr || vertex == nullptr || surfaceVertex == nullptr) return -1;
  if (!Owns(face) || !Owns(vertex) || surfaceVertex->GetSurface() != face->surface_) return -2;
  surfaceVertex->AddRef();
  face->vertices_.push_back({vertex, surfaceVertex});
  if (!vertex->HasPoint()) {
    if (const QORPolyMesh* mesh = face->GetMesh()) {
      double xyz[3];
      if (mesh->GetPosition(surfaceVertex->GetIndex(), xyz) == 0) vertex->SetPoint(xyz[0], xyz[1], xyz[2]);
    }
  }
  return 0;
}

void QORPolyFaceOrbitEdgeIterator::BeginPrivate() {
  orbit_ = face_ != nullptr ? face_->GetFirstOrbit() : nullptr;
  i_ = 0;
  Settle();
}

void QORPolyFaceOrbitEdgeIterator::Next() {
  ++i_;
  Settle();
}

// Moves past orbits that have no edge left.
void QORPolyFaceOrbitEdgeIterator::Settle() {
  while (orbit_ != nullptr && i_ >= orbit_->GetUses().size()) {
    orbit_ = orbit_->GetNext();
    i_ = 0;
  }
}

const QORPolyPoint* Poly::GetPoint(const QORPolyVertex* vertex) {
  return vertex != nullptr && vertex->HasPoint() ? &vertex->GetPoint() : nullptr;
}

QORPolyline* Poly::GetCurve(const QORPolyEdge* edge) { return edge != nullptr ? edge->GetPolyline() : nullptr; }

int Poly::SetSolidType(QORPolyBody* body) {
  if (body == nullptr) return -1;
  body->SetSolid(true);
  return 0;
}
