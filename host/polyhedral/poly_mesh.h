#pragma once
// The host's polyhedral meshes and polylines: triangle meshes that serve as the surfaces
// of polyhedral faces and as the carriers of discrete faces, polylines that carry
// polyhedral and discrete edges, and the layers and iterators through which callers read
// them.
//
// Vertex indices of a mesh and point indices of a polyline run from 1 to the count, in
// the order the vertices or points were added; 0 is never a valid index. Every object
// handed out by a New... function or operation carries one reference for the caller, who
// gives it back with Release. Operations that add return a negative value on failure.
#include <vector>

namespace Poly {
// Precision of a polymesh's coordinates. The stand-in keeps doubles for both.
enum Precision { Single = 0, Double = 1 };
// How a face is seen from a volume or an edge from a face: the host's three qualifiers.
enum OrbitQualifier { Unknown = 0, Outer = 1, Other = 2, Inner = 3 };
}  // namespace Poly

// A reference count that starts at 1 for the creator; the last Release deletes.
class QORPolyRefCounted {
 public:
  QORPolyRefCounted(const QORPolyRefCounted&) = delete;
  QORPolyRefCounted& operator=(const QORPolyRefCounted&) = delete;
  void AddRef() const { ++refs_; }
  void Release() const {
    if (--refs_ == 0) delete this;
  }
  int GetRefCount() const { return refs_; }

 protected:
  QORPolyRefCounted() = default;
  virtual ~QORPolyRefCounted() = default;

 private:
  mutable int refs_ = 1;
};

// Positions by index (1-based) of a mesh's vertices or a polyline's points. It holds a
// reference on its owner.
class QORPolyPositionLayer : public QORPolyRefCounted {
 public:
  QORPolyPositionLayer(const QORPolyRefCounted* owner, const std::vector<double>* xyz);
  // 0, or -1 for an index outside 1 .. count.
  int GetPosition(int index, double xyz[3]) const;
  int GetCount() const { return static_cast<int>(xyz_->size() / 3); }

 private:
  ~QORPolyPositionLayer() override;
  const QORPolyRefCounted* owner_;
  const std::vector<double>* xyz_;
};

// Walks indices 1 .. count of a mesh's vertices or a polyline's points:
// for (it->Begin(); !it->End(); it->Next()) it->GetIndex().
class QORPolyVertexIterator : public QORPolyRefCounted {
 public:
  QORPolyVertexIterator(const QORPolyRefCounted* owner, const std::vector<double>* xyz);
  int Begin() {
    current_ = 1;
    return 0;
  }
  bool End() const { return current_ > static_cast<int>(xyz_->size() / 3); }
  void Next() { ++current_; }
  int GetIndex() const { return current_; }

 private:
  ~QORPolyVertexIterator() override;
  const QORPolyRefCounted* owner_;
  const std::vector<double>* xyz_;
  int current_ = 1;
};

class QORPolyMesh;

// Walks a mesh's triangles in the order they were added.
class QORPolyTriangleIterator : public QORPolyRefCounted {
 public:
  explicit QORPolyTriangleIterator(const QORPolyMesh* mesh);
  int Begin() {
    current_ = 1;
    return 0;
  }
  bool End() const;
  void Next() { ++current_; }
  int GetIndex() const { return current_; }
  // The current triangle's three vertex indices, in its own order.
  void GetVertices(int v[3]) const;

 private:
  ~QORPolyTriangleIterator() override;
  const QORPolyMesh* mesh_;
  int current_ = 1;
};

// Anything that can carry a polyhedral face. A surface that is no mesh has no vertices
// or triangles and gives no layers or iterators (null).
class QORPolySurface : public QORPolyRefCounted {
 public:
  virtual int GetNbVertices() const { return 0; }
  virtual int GetNbTriangles() const { return 0; }
  virtual QORPolyVertexIterator* NewVertexIterator() const { return nullptr; }
  virtual QORPolyPositionLayer* NewPositionLayer() const { return nullptr; }
  virtual QORPolyTriangleIterator* NewTriangleIterator() const { return nullptr; }

 protected:
  QORPolySurface() = default;
};

// A triangle mesh: vertices with positions (and normals once computed), triangles of
// three vertex indices.
class QORPolyMesh : public QORPolySurface {
 public:
  int GetNbVertices() const override { return static_cast<int>(xyz_.size() / 3); }
  int GetNbTriangles() const override { return static_cast<int>(triangles_.size() / 3); }
  QORPolyVertexIterator* NewVertexIterator() const override { return new QORPolyVertexIterator(this, &xyz_); }
  QORPolyPositionLayer* NewPositionLayer() const override { return new QORPolyPositionLayer(this, &xyz_); }
  QORPolyTriangleIterator* NewTriangleIterator() const override { return new QORPolyTriangleIterator(this); }
  // 0, or -1 for an index outside 1 .. count.
  int GetTriangle(int index, int v[3]) const;
  int GetPosition(int index, double xyz[3]) const;
  // Empty until QORPolyMeshNormalComputer ran: three doubles per vertex.
  const std::vector<double>& GetNormals() const { return normals_; }

 protected:
  QORPolyMesh() = default;
  friend class QORPolyMeshNormalComputer;
  std::vector<double> xyz_;
  std::vector<int> triangles_;
  std::vector<double> normals_;
};

class QORPolyMeshImpl : public QORPolyMesh {
 public:
  // The two flags are the host's; the stand-in keeps them only.
  static QORPolyMeshImpl* New(Poly::Precision precision, unsigned char flag1, unsigned char flag2);
  // 0 with the new index in `index`.
  int AddVertex(double x, double y, double z, int& index);
  // 0 with the new index in `index`; -1 when a vertex index is not in the mesh or two are
  // equal.
  int AddTriangle(int a, int b, int c, int& index);
  Poly::Precision GetPrecision() const { return precision_; }

 private:
  QORPolyMeshImpl() = default;
  Poly::Precision precision_ = Poly::Double;
};

struct QORPolyMeshNormalComputer {
  // Area-weighted unit normals per vertex, following each triangle's order. -1 for a null
  // mesh; a vertex that no triangle uses gets a zero normal.
  static int ComputeVertexNormals(QORPolyMesh* mesh, unsigned char mode);
};

// A polyline: points 1 .. n with positions, each also naming the polyhedral vertex it
// stands on (the index of a vertex of the carrying mesh, or 0 for none).
class QORPolyline : public QORPolyRefCounted {
 public:
  static QORPolyline* New() { return new QORPolyline; }
  // The new point's index.
  int AppendPoint(double x, double y, double z, int vertexIndex = 0);
  int GetNbPoints() const { return static_cast<int>(vertexIndices_.size()); }
  int GetFirstPoint() const { return GetNbPoints() > 0 ? 1 : 0; }
  int GetLastPoint() const { return GetNbPoints(); }
  // The point after `index`, 0 after the last.
  int GetNextPoint(int index) const { return index >= 1 && index < GetNbPoints() ? index + 1 : 0; }
  // The polyhedral vertex index of point `i` (1-based), 0 outside the polyline.
  int GetVertexIndex(int i) const { return i >= 1 && i <= GetNbPoints() ? vertexIndices_[i - 1] : 0; }
  int GetPosition(int index, double xyz[3]) const;
  QORPolyVertexIterator* NewVertexIterator() const { return new QORPolyVertexIterator(this, &xyz_); }
  QORPolyPositionLayer* NewPositionLayer() const { return new QORPolyPositionLayer(this, &xyz_); }

 private:
  QORPolyline() = default;
  std::vector<double> xyz_;
  std::vector<int> vertexIndices_;
};

// Per vertex of a tessellated mesh: the surface parameters (u, v) it was made at.
class QORTessPolyMeshVertexAttributeLayer : public QORPolyRefCounted {
 public:
  static QORTessPolyMeshVertexAttributeLayer* New() { return new QORTessPolyMeshVertexAttributeLayer; }
  void Clear() { uv_.clear(); }
  void Append(double u, double v) {
    uv_.push_back(u);
    uv_.push_back(v);
  }
  int GetCount() const { return static_cast<int>(uv_.size() / 2); }
  // 0, or -1 for an index outside 1 .. count.
  int GetUV(int index, double uv[2]) const;

 private:
  QORTessPolyMeshVertexAttributeLayer() = default;
  std::vector<double> uv_;
};
