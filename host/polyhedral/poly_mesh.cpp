/*
 * Stores meshes and polylines as flat arrays, three numbers per point or triangle, and reads them
 * through 1-based indices that are checked on access. Layers and iterators copy nothing: they
 * point into their owner's arrays and hold a reference that keeps it alive. Changing a mesh
 * discards its normals, which must then be computed again.
 */
#include "host/polyhedral/poly_mesh.h"

#include <cmath>

namespace {

// Index 2 reads elements 3 to 5. On failure out is left untouched, so callers must check the
// result.
int PositionAt(const std::vector<double>& xyz, int index, double out[3]) {
  if (index < 1 || index > static_cast<int>(xyz.size() / 3)) return -1;
  for (int a = 0; a < 3; ++a) out[a] = xyz[3 * (index - 1) + a];
  return 0;
}

}  // namespace

// The vector is a member of the owner, so the reference is what keeps xyz_ valid; points added
// later show up through the layer too.
QORPolyPositionLayer::QORPolyPositionLayer(const QORPolyRefCounted* owner, const std::vector<double>* xyz)
    : owner_(owner), xyz_(xyz) {
  owner_->AddRef();
}
QORPolyPositionLayer::~QORPolyPositionLayer() { owner_->Release(); }
int QORPolyPositionLayer::GetPosition(int index, double xyz[3]) const { return PositionAt(*xyz_, index, xyz); }

QORPolyVertexIterator::QORPolyVertexIterator(const QORPolyRefCounted* owner, const std::vector<double>* xyz)
    : owner_(owner), xyz_(xyz) {
  owner_->AddRef();
}
QORPolyVertexIterator::~QORPolyVertexIterator() { owner_->Release(); }

QORPolyTriangleIterator::QORPolyTriangleIterator(const QORPolyMesh* mesh) : mesh_(mesh) { mesh_->AddRef(); }
QORPolyTriangleIterator::~QORPolyTriangleIterator() { mesh_->Release(); }
// The count is read on each call, so an empty mesh ends at once, as 1 > 0.
bool QORPolyTriangleIterator::End() const { return current_ > mesh_->GetNbTriangles(); }
void QORPolyTriangleIterator::GetVertices(int v[3]) const {
  // Past the end the vertices become 0, which is no valid index, instead of staying unset.
  if (mesh_->GetTriangle(current_, v) != 0) v[0] = v[1] = v[2] = 0;
}

int QORPolyMesh::GetTriangle(int index, int v[3]) const {
  if (index < 1 || index > GetNbTriangles()) return -1;
  for (int a = 0; a < 3; ++a) v[a] = triangles_[3 * (index - 1) + a];
  return 0;
}
int QORPolyMesh::GetPosition(int index, double xyz[3]) const { return PositionAt(xyz_, index, xyz); }

// The two flags are unnamed and have no effect on the mesh.
QORPolyMeshImpl* QORPolyMeshImpl::New(Poly::Precision precision, unsigned char, unsigned char) {
  auto* mesh = new QORPolyMeshImpl;
  mesh->precision_ = precision;
  return mesh;
}

int QORPolyMeshImpl::AddVertex(double x, double y, double z, int& index) {
  xyz_.insert(xyz_.end(), {x, y, z});
  // Normals run parallel to xyz_, so a new vertex would leave them too short.
  normals_.clear();
  index = GetNbVertices();
  return 0;
}

int QORPolyMeshImpl::AddTriangle(int a, int b, int c, int& index) {
  const int n = GetNbVertices();
  // Vertices must be added before the triangles using them; a refused triangle changes neither the
  // mesh nor index.
  for (int v : {a, b, c}) {
    if (v < 1 || v > n) return -1;
  }
  if (a == b || b == c || a == c) return -1;
  triangles_.insert(triangles_.end(), {a, b, c});
  normals_.clear();
  index = GetNbTriangles();
  return 0;
}

int QORPolyMeshNormalComputer::ComputeVertexNormals(QORPolyMesh* mesh, unsigned char) {
  if (mesh == nullptr) return -1;
  std::vector<double> normals(mesh->xyz_.size(), 0.0);
  for (int t = 1; t <= mesh->GetNbTriangles(); ++t) {
    int v[3];
    mesh->GetTriangle(t, v);
    double p[3][3];
    for (int i = 0; i < 3; ++i) mesh->GetPosition(v[i], p[i]);
    const double e1[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
    const double e2[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
    // The cross product is twice the triangle's area long, so adding it unnormalized gives larger
    // triangles more weight. A triangle without area adds nothing.
    const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    for (int i = 0; i < 3; ++i) {
      for (int a = 0; a < 3; ++a) normals[3 * (v[i] - 1) + a] += n[a];
    }
  }
  // Written as i + 2 < size so that an empty mesh does not wrap the unsigned size below zero.
  for (std::size_t i = 0; i + 2 < normals.size(); i += 3) {
    const double len =
        std::sqrt(normals[i] * normals[i] + normals[i + 1] * normals[i + 1] + normals[i + 2] * normals[i + 2]);
    // Unused vertices, or ones whose contributions cancel, keep a zero normal rather than being
    // divided by zero.
    if (len > 0.0) {
      for (int a = 0; a < 3; ++a) normals[i + a] /= len;
    }
  }
  mesh->normals_ = std::move(normals);
  return 0;
}

int QORPolyline::AppendPoint(double x, double y, double z, int vertexIndex) {
  xyz_.insert(xyz_.end(), {x, y, z});
  // Both arrays must grow together: the point count comes from vertexIndices_, while positions and
  // iterators go by xyz_.
  vertexIndices_.push_back(vertexIndex);
  return GetNbPoints();
}
int QORPolyline::GetPosition(int index, double xyz[3]) const { return PositionAt(xyz_, index, xyz); }

int QORTessPolyMeshVertexAttributeLayer::GetUV(int index, double uv[2]) const {
  if (index < 1 || index > GetCount()) return -1;
  // Pairs are stored flat, so index 2 reads elements 2 and 3.
  uv[0] = uv_[2 * (index - 1)];
  uv[1] = uv_[2 * (index - 1) + 1];
  return 0;
}
