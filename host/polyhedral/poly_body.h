#pragma once
// The host's polyhedral bodies: a cell complex of volumes, faces, edges and vertices
// kept in vectors by the body that owns them.
//
// - A face lies on a surface (a polymesh) and is bounded by orbits (loops); each orbit
//   lists uses of edges, each with the line of surface vertices the edge runs along on
//   that face. A face may also hold isolated vertices on surface vertices.
// - An edge runs from its start vertex to its end vertex along a polyline; the polyline
//   is set by the caller or taken from the first face that adds the edge.
// - A volume lists its faces with an orientation (+1 or -1) and an orbit qualifier; a
//   face knows the volumes it is in.
// - Every cell has a tag (unsigned), numbered by the body as it makes cells (from 1,
//   whatever the kind) unless the caller sets another.
//
// Operations that add return a negative value on failure (-1 a null argument, -2 a cell
// of another body or a bad index); operations that make return null on failure.
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/polyhedral/poly_mesh.h"

class QORPolyBody;
class QORPolyOrbit;
class QORListPtrQORPolyFace;
class QORUnicodeString;
class QORMathTransformation;
class QORPolyStreamRecord;
class QORPolyStreamerRegistry;

// A line of surface vertices (indices of a polymesh's vertices).
class QORPolySurfaceVertexLine : public QORPolyRefCounted {
 public:
  // Null for a null surface. The two flags are the host's, kept only.
  static QORPolySurfaceVertexLine* New(QORPolySurface* surface, unsigned char flag1, unsigned char flag2);
  // 0, or -1 for an index that is not a vertex of the surface.
  int AppendSurfaceVertex(int index);
  int GetNbVertices() const { return static_cast<int>(indices_.size()); }
  // 1-based; 0 outside.
  int GetVertex(int i) const { return i >= 1 && i <= GetNbVertices() ? indices_[i - 1] : 0; }
  QORPolySurface* GetSurface() const { return surface_; }

 private:
  explicit QORPolySurfaceVertexLine(QORPolySurface* surface);
  ~QORPolySurfaceVertexLine() override;
  QORPolySurface* surface_;
  std::vector<int> indices_;
};

// One vertex of a surface.
class QORPolySurfaceVertex : public QORPolyRefCounted {
 public:
  // Null for a null surface or an index that is not one of its vertices.
  static QORPolySurfaceVertex* New(QORPolySurface* surface, int index);
  int GetIndex() const { return index_; }
  QORPolySurface* GetSurface() const { return surface_; }

 private:
  QORPolySurfaceVertex(QORPolySurface* surface, int index);
  ~QORPolySurfaceVertex() override;
  QORPolySurface* surface_;
  int index_;
};

class QORPolyPoint {
 public:
  void GetCoordinates(double xyz[3]) const {
    for (int a = 0; a < 3; ++a) xyz[a] = xyz_[a];
  }

 private:
  friend class QORPolyVertex;
  double xyz_[3] = {};
};

class QORPolyCell {
 public:
  QORPolyCell(const QORPolyCell&) = delete;
  QORPolyCell& operator=(const QORPolyCell&) = delete;
  virtual ~QORPolyCell() = default;
  virtual int GetDimension() const = 0;
  unsigned GetCellTag() const { return tag_; }
  void SetCellTag(unsigned tag) { tag_ = tag; }
  // A face's first orbit; null for a face without edges and for other cells.
  virtual QORPolyOrbit* GetFirstOrbit() const { return nullptr; }
  QORPolyBody* GetBody() const { return body_; }

 protected:
  QORPolyCell() = default;

 private:
  friend class QORPolyBody;
  QORPolyBody* body_ = nullptr;
  unsigned tag_ = 0;
};

class QORPolyVertex : public QORPolyCell {
 public:
  int GetDimension() const override { return 0; }
  void SetPoint(double x, double y, double z);
  bool HasPoint() const { return hasPoint_; }
  const QORPolyPoint& GetPoint() const { return point_; }

 private:
  QORPolyPoint point_;
  bool hasPoint_ = false;
};

class QORPolyEdge : public QORPolyCell {
 public:
  ~QORPolyEdge() override;
  int GetDimension() const override { return 1; }
  QORPolyVertex* GetStartVertex() const { return start_; }
  QORPolyVertex* GetEndVertex() const { return end_; }
  // The edge's polyline, from its start vertex to its end vertex; null until set.
  QORPolyline* GetPolyline() const { return polyline_; }
  // Takes a reference on the polyline.
  void SetPolyline(QORPolyline* polyline);

 private:
  friend class QORPolyBody;
  QORPolyVertex* start_ = nullptr;
  QORPolyVertex* end_ = nullptr;
  QORPolyline* polyline_ = nullptr;
};

// One loop of a face: uses of edges in order.
class QORPolyOrbit {
 public:
  struct EdgeUse {
    QORPolyEdge* edge = nullptr;
    QORPolySurfaceVertexLine* line = nullptr;  // holds a reference
    int qualifier = Poly::Unknown;             // Poly::OrbitQualifier, or 0 for "false"
  };
  QORPolyOrbit() = default;
  QORPolyOrbit(const QORPolyOrbit&) = delete;
  QORPolyOrbit& operator=(const QORPolyOrbit&) = delete;
  ~QORPolyOrbit();
  QORPolyOrbit* GetNext() const { return next_; }
  const std::vector<EdgeUse>& GetUses() const { return uses_; }

 private:
  friend class QORPolyBody;
  QORPolyOrbit* next_ = nullptr;
  std::vector<EdgeUse> uses_;
};

class QORPolyVertexCellLayer;

class QORPolyFace : public QORPolyCell {
 public:
  struct VolumeUse {
    class QORPolyVolume* volume = nullptr;
    int orientation = 1;
    int qualifier = Poly::Unknown;
  };
  struct VertexUse {
    QORPolyVertex* vertex = nullptr;
    QORPolySurfaceVertex* surfaceVertex = nullptr;  // holds a reference
  };
  ~QORPolyFace() override;
  int GetDimension() const override { return 2; }
  QORPolyOrbit* GetFirstOrbit() const override { return orbits_.empty() ? nullptr : orbits_.front().get(); }
  int GetNbOrbits() const { return static_cast<int>(orbits_.size()); }
  // The surface the face lies on (a QORPolyMesh for every face the stand-in makes); the
  // caller gets no reference.
  QORPolySurface* GetSurface() const { return surface_; }
  QORPolyMesh* GetMesh() const { return dynamic_cast<QORPolyMesh*>(surface_); }
  // Per surface vertex: the cell it stands on and its point index (see
  // QORPolyVertexCellLayer). The caller releases the layer.
  const QORPolyVertexCellLayer* GetVertexCellConstLayer() const;
  const std::vector<VolumeUse>& GetVolumes() const { return volumes_; }
  const std::vector<VertexUse>& GetVertices() const { return vertices_; }
  // Makes the layer report (cell, index) for one surface vertex, whatever the face's
  // cells say: for tests of callers that meet inconsistent layers.
  void OverrideLayerEntry(int surfaceVertex, const QORPolyCell* cell, int index) {
    overrides_[surfaceVertex] = {cell, index};
  }

 private:
  friend class QORPolyBody;
  friend class QORPolyVertexCellLayer;
  QORPolySurface* surface_ = nullptr;  // holds a reference
  std::vector<std::unique_ptr<QORPolyOrbit>> orbits_;
  std::vector<VolumeUse> volumes_;
  std::vector<VertexUse> vertices_;
  std::unordered_map<int, std::pair<const QORPolyCell*, int>> overrides_;
};

class QORPolyVolume : public QORPolyCell {
 public:
  int GetDimension() const override { return 3; }
  struct FaceUse {
    QORPolyFace* face = nullptr;
    int orientation = 1;
    int qualifier = Poly::Unknown;
  };
  const std::vector<FaceUse>& GetFaces() const { return faces_; }

 private:
  friend class QORPolyBody;
  std::vector<FaceUse> faces_;
};

// The cell and point index of each surface vertex of a face: no cell and 0 inside the
// face; the edge and the index of its polyline point on an edge; the vertex and 0 at a
// vertex (an end of an edge or an isolated vertex of the face).
class QORPolyVertexCellLayer : public QORPolyRefCounted {
 public:
  explicit QORPolyVertexCellLayer(const QORPolyFace* face);
  // 0; a surface vertex the face does not mention gets no cell and 0.
  int GetCell(int surfaceVertex, const QORPolyCell*& cell, int& index) const;

 private:
  ~QORPolyVertexCellLayer() override;
  const QORPolyBody* body_;
  std::unordered_map<int, std::pair<const QORPolyCell*, int>> entries_;
};

class QORPolyBody : public QORPolyRefCounted {
 public:
  // A new empty body holding the caller's reference. `native` is the host's; kept only.
  static QORPolyBody* NewNative(bool native);

  // ---- reading ----
  int GetNbVertices() const { return static_cast<int>(vertices_.size()); }
  int GetNbEdges() const { return static_cast<int>(edges_.size()); }
  int GetNbFaces() const { return static_cast<int>(faces_.size()); }
  int GetNbVolumes() const { return static_cast<int>(volumes_.size()); }
  // 1-based, in the order made; null outside.
  QORPolyVertex* GetVertex(int i) const { return At(vertices_, i); }
  QORPolyEdge* GetEdge(int i) const { return At(edges_, i); }
  QORPolyFace* GetFace(int i) const { return At(faces_, i); }
  QORPolyVolume* GetVolume(int i) const { return At(volumes_, i); }
  // Appends the faces, in order.
  void GetFaces(QORListPtrQORPolyFace& list) const;
  bool IsSolid() const { return solid_; }

  // ---- making ----
  QORPolyVolume* MakeVolume();
  // On a surface (the face takes a reference); null for a null surface.
  QORPolyFace* MakeFace(QORPolySurface* surface);
  // From `start` to `end`, both of this body; null otherwise.
  QORPolyEdge* MakeEdge(QORPolyVertex* start, QORPolyVertex* end);
  QORPolyVertex* MakeVertex();
  int VolumeAddFace(QORPolyVolume* volume, QORPolyFace* face, int orientation, Poly::OrbitQualifier qualifier);
  // Adds an edge use to the face's last orbit (its first when it has none). The line
  // must lie on the face's surface. When the edge has no polyline yet, its polyline is
  // made from the line's vertices (positions of the surface, vertex indices of the
  // line), and its vertices without a point take the line's ends.
  int FaceAddEdge(QORPolyFace* face, QORPolyEdge* edge, QORPolySurfaceVertexLine* line, Poly::OrbitQualifier qualifier);
  int FaceAddEdge(QORPolyFace* face, QORPolyEdge* edge, QORPolySurfaceVertexLine* line, bool flag);
  // Starts a new orbit on the face: the next edges go to it.
  int FaceNewOrbit(QORPolyFace* face);
  int FaceAddVertex(QORPolyFace* face, QORPolyVertex* vertex, QORPolySurfaceVertex* surfaceVertex);
  void SetSolid(bool solid) { solid_ = solid; }

 private:
  QORPolyBody() = default;
  ~QORPolyBody() override = default;
  template <class T>
  static T* At(const std::vector<std::unique_ptr<T>>& cells, int i) {
    return i >= 1 && i <= static_cast<int>(cells.size()) ? cells[static_cast<std::size_t>(i - 1)].get() : nullptr;
  }
  template <class T>
  T* Adopt(std::vector<std::unique_ptr<T>>& cells);
  bool Owns(const QORPolyCell* cell) const { return cell != nullptr && cell->GetBody() == this; }
  int AddEdgeUse(QORPolyFace* face, QORPolyEdge* edge, QORPolySurfaceVertexLine* line, int qualifier);

  unsigned lastTag_ = 0;
  bool solid_ = false;
  std::vector<std::unique_ptr<QORPolyVertex>> vertices_;
  std::vector<std::unique_ptr<QORPolyEdge>> edges_;
  std::vector<std::unique_ptr<QORPolyFace>> faces_;
  std::vector<std::unique_ptr<QORPolyVolume>> volumes_;
};

// Walks the volumes of a face with the face's orientation in each.
class QORPolyFaceVolumeIterator {
 public:
  explicit QORPolyFaceVolumeIterator(const QORPolyFace* face) : face_(face) {}
  void Begin() { i_ = 0; }
  bool End() const { return face_ == nullptr || i_ >= face_->GetVolumes().size(); }
  void Next() { ++i_; }
  QORPolyVolume* GetVolume() const { return face_->GetVolumes()[i_].volume; }
  int GetFaceOrientation() const { return face_->GetVolumes()[i_].orientation; }

 private:
  const QORPolyFace* face_;
  std::size_t i_ = 0;
};

// Walks the edges of one orbit.
class QORPolyCellOrbitEdgeIterator {
 public:
  explicit QORPolyCellOrbitEdgeIterator(const QORPolyOrbit* orbit) : orbit_(orbit) {}
  void BeginPrivate() { i_ = 0; }
  bool End() const { return orbit_ == nullptr || i_ >= orbit_->GetUses().size(); }
  void Next() { ++i_; }
  QORPolyEdge* GetEdge() const { return orbit_->GetUses()[i_].edge; }

 private:
  const QORPolyOrbit* orbit_;
  std::size_t i_ = 0;
};

// Walks the edges of every orbit of a face, orbit after orbit.
class QORPolyFaceOrbitEdgeIterator {
 public:
  explicit QORPolyFaceOrbitEdgeIterator(const QORPolyFace* face) : face_(face) {}
  void BeginPrivate();
  bool End() const { return orbit_ == nullptr; }
  void Next();
  QORPolyEdge* GetEdge() const { return orbit_->GetUses()[i_].edge; }

 private:
  void Settle();
  const QORPolyFace* face_;
  const QORPolyOrbit* orbit_ = nullptr;
  std::size_t i_ = 0;
};

namespace Poly {
// A vertex's point; null when it has none.
const QORPolyPoint* GetPoint(const QORPolyVertex* vertex);
// An edge's polyline; null when it has none. The caller gets no reference.
QORPolyline* GetCurve(const QORPolyEdge* edge);
// Marks the body as a solid. -1 for a null body.
int SetSolidType(QORPolyBody* body);
// Writes the body to the file `name` as text (the ".poly" dump, our own format):
//   "POLY body <version>", "Solid <0|1>", the surfaces, vertices, edges, faces and
//   volumes, each as a count line followed by one line per element, and "End".
// No transformation, record or registry is supported: each must be null (else -2).
// -1 for a null body, -3 when the file cannot be written.
int Stream(const QORUnicodeString& name, const QORPolyBody* body, const QORMathTransformation* transformation,
           const QORPolyStreamRecord* record, const QORPolyStreamerRegistry* registry, int flags);
// Reads a file written by Stream: a new body with the caller's reference, or null when
// the file cannot be read or is not a whole dump of a known version.
QORPolyBody* ReadStream(const QORUnicodeString& name);
constexpr int StreamFormatVersion = 1;
}  // namespace Poly

// The base of the iterators over the input cells that a new cell comes from, in slot
// order after the destructor.
class QORPolyBodyOperandCellIterator {
 public:
  virtual ~QORPolyBodyOperandCellIterator() = default;
  virtual void Begin() = 0;
  virtual bool IsDone() const = 0;
  virtual void Next() = 0;
  virtual QORPolyBody* GetOperandBody() const = 0;
  virtual QORPolyCell* GetOperandCell() const = 0;
  virtual int GetOperandValue() const = 0;
  virtual void* GetOperandData() const = 0;
};

// Told about the cells a polyhedral operation makes. Slots in order after the
// destructor (slot 0); the operations of slots 1 to 6, 9, 12 and 13 are the host's and
// unused here. Every body is empty.
class QORPolyBodyNaryObserver {
 public:
  virtual ~QORPolyBodyNaryObserver() = default;
  virtual void Reserved1() {}
  virtual void Reserved2() {}
  virtual void Reserved3() {}
  virtual void Reserved4() {}
  virtual void Reserved5() {}
  virtual void Reserved6() {}
  virtual void VertexCreated(QORPolyVertex*, QORPolyBodyOperandCellIterator*) {}  // 7
  virtual void BeginEdges() {}                                                    // 8
  virtual void Reserved9() {}
  virtual void EdgeCreated(QORPolyEdge*, QORPolyBodyOperandCellIterator*) {}  // 10
  virtual void BeginFaces() {}                                                // 11
  virtual void Reserved12() {}
  virtual void Reserved13() {}
  virtual void FaceCreated(QORPolyFace*, QORPolyBodyOperandCellIterator*) {}      // 14
  virtual void BeginVolumes() {}                                                  // 15
  virtual void VolumeCreated(QORPolyVolume*, QORPolyBodyOperandCellIterator*) {}  // 16
};
