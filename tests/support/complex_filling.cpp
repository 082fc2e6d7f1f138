#include "support/complex_filling.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <set>
#include <sstream>
#include <vector>

#include "foundation/complexes/complex_local_tables.hpp"
#include "foundation/complexes/complex_ops.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/geometry/orientation.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"

namespace kyt::test {
namespace {

using kernel::IntList;
using kernel::Kernel;
namespace KernelMesh = kernel::KernelMesh;

template <class... Parts>
void Fail(ValidationReport& r, const Parts&... parts) {
  std::ostringstream out;
  (out << ... << parts);
  r.problems.push_back(out.str());
}

std::vector<int> ListOf(IntList* list) {
  std::vector<int> out(list->data, list->data + list->count);
  IntList::Free(list);
  return out;
}

// Position (0-based) of v on the face, -1 when absent.
int PositionOn(const std::vector<int>& face, int v) {
  const auto it = std::find(face.begin(), face.end(), v);
  return it == face.end() ? -1 : static_cast<int>(it - face.begin());
}

// 1 or 2 when the oriented triple is a triangle of that diagonal of the quadrilateral
// (diagonal 1: (q1,q2,q3), (q3,q4,q1); diagonal 2: (q4,q1,q2), (q2,q3,q4)), 0 otherwise;
// for a triangle face, 1 when it is the face.
int TriangleOfFace(const std::vector<int>& face, const int* triple) {
  int p[3];
  for (int i = 0; i < 3; ++i) {
    p[i] = PositionOn(face, triple[i]);
    if (p[i] < 0) return 0;
  }
  const int n = static_cast<int>(face.size());
  // The triple must run the way the face does: a cyclic rotation of increasing positions
  // modulo n, read through the one position the triple skips.
  int missing = 0;
  if (n == 4) {
    missing = 6 - p[0] - p[1] - p[2];
  } else if (n != 3) {
    return 0;
  }
  int order[3] = {p[0], p[1], p[2]};
  // Rotate so that the smallest comes first, then require increasing order.
  std::rotate(order, std::min_element(order, order + 3), order + 3);
  if (!(order[0] < order[1] && order[1] < order[2])) return 0;
  if (n == 3) return 1;
  return missing == 3 || missing == 1 ? 1 : 2;  // diagonal 1 skips q4 or q2
}

void Sub(const double* a, const double* b, double* out) {
  for (int j = 0; j < 3; ++j) out[j] = a[j] - b[j];
}
double Dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
void Cross(const double* a, const double* b, double* out) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

// The signed solid angle of triangle (a, b, c) seen from p (Van Oosterom and Strackee).
double SolidAngle(const double* a, const double* b, const double* c, const double* p) {
  double x[3], y[3], z[3], yz[3];
  Sub(a, p, x);
  Sub(b, p, y);
  Sub(c, p, z);
  Cross(y, z, yz);
  const double lx = std::sqrt(Dot(x, x)), ly = std::sqrt(Dot(y, y)), lz = std::sqrt(Dot(z, z));
  const double denominator = lx * ly * lz + Dot(x, y) * lz + Dot(x, z) * ly + Dot(y, z) * lx;
  return 2.0 * std::atan2(Dot(x, yz), denominator);
}

// p within `tolerance` of the plane of (a, b, c) and inside the triangle.
bool OnTriangle(const double* a, const double* b, const double* c, const double* p, double tolerance) {
  double ab[3], ac[3], ap[3], n[3];
  Sub(b, a, ab);
  Sub(c, a, ac);
  Sub(p, a, ap);
  Cross(ab, ac, n);
  const double area2 = std::sqrt(Dot(n, n));
  if (area2 == 0.0 || std::fabs(Dot(ap, n)) > tolerance * area2) return false;
  // Barycentric coordinates in the plane.
  const double d00 = Dot(ab, ab), d01 = Dot(ab, ac), d11 = Dot(ac, ac), d20 = Dot(ap, ab), d21 = Dot(ap, ac);
  const double det = d00 * d11 - d01 * d01;
  const double v = (d11 * d20 - d01 * d21) / det, w = (d00 * d21 - d01 * d20) / det;
  const double eps = 1e-9;
  return v >= -eps && w >= -eps && v + w <= 1.0 + eps;
}

}  // namespace

ValidationReport CheckComplexFilling(const Kernel& k, int c) {
  ValidationReport r;
  const kernel::MeshStore& m = k.mesh;
  if (c < 1 || c > KernelMesh::ComplexCount(k) || KernelMesh::IsComplexDeleted(k, c)) {
    Fail(r, "no live complex ", c);
    return r;
  }
  const int kind = KernelMesh::GetComplexKind(k, c);
  IntList* list = IntList::Create(16);
  if (KernelMesh::GetComplexVertices(k, c, list) != 0) Fail(r, "vertices unreadable");
  const std::vector<int> vertices = ListOf(list);
  list = IntList::Create(16);
  if (KernelMesh::GetComplexTetras(k, c, list) != 0) Fail(r, "tetrahedra unreadable");
  const std::vector<int> tetras = ListOf(list);
  if (!r.ok()) return r;
  if (tetras.empty()) {
    Fail(r, "no tetrahedra");
    return r;
  }
  const int faceCount = kernel::kComplexFaceCount[kind];
  std::vector<std::vector<int>> faces(faceCount);
  for (int f = 1; f <= faceCount; ++f) {
    const kernel::ComplexLocalFace* local = kernel::ComplexLocalFaceOf(kind, f);
    for (int i = 0; i < local->size; ++i) faces[f - 1].push_back(vertices[local->v[i] - 1]);
  }

  // The unshared faces of the tetrahedra, each on a face of the complex.
  const std::set<int> members(tetras.begin(), tetras.end());
  std::vector<std::vector<std::array<int, 3>>> onFace(faceCount);
  std::vector<std::set<int>> diagonals(faceCount);
  double tetraVolume = 0.0;
  for (const int t : tetras) {
    if (!IsLiveTetra(m, t)) {
      Fail(r, "tetrahedron ", t, " is not live");
      continue;
    }
    const int* tv = TetraVertices(m, t);
    tetraVolume += kernel::OrientedVolume(VertexPoint(m, tv[0]), VertexPoint(m, tv[1]), VertexPoint(m, tv[2]),
                                          VertexPoint(m, tv[3]));
    for (int j = 1; j <= 4; ++j) {
      if (members.count(TetraNeighbours(m, t)[j - 1]) != 0) continue;
      const int triple[3] = {tv[kernel::kFaceTableA[j][0] - 1], tv[kernel::kFaceTableA[j][1] - 1],
                             tv[kernel::kFaceTableA[j][2] - 1]};
      int hit = 0;
      for (int f = 0; f < faceCount && hit == 0; ++f) {
        const int d = TriangleOfFace(faces[f], triple);
        if (d == 0) continue;
        hit = f + 1;
        onFace[f].push_back({triple[0], triple[1], triple[2]});
        diagonals[f].insert(d);
      }
      if (hit == 0) Fail(r, "face (", triple[0], ",", triple[1], ",", triple[2], ") of tetrahedron ", t,
                         " lies on no face of the complex");
    }
  }
  for (int f = 0; f < faceCount; ++f) {
    const std::size_t want = faces[f].size() - 2;
    if (onFace[f].size() != want || diagonals[f].size() > 1) {
      Fail(r, "face ", f + 1, " is covered by ", onFace[f].size(), " triangles of ", diagonals[f].size(),
           " diagonals (want ", want, " of one)");
    }
  }
  if (!r.ok()) return r;

  // The complex's volume and its bounding triangles (the diagonal found on each
  // quadrilateral), seen from the centroid of its vertices.
  double ref[3] = {0.0, 0.0, 0.0};
  for (const int v : vertices) {
    for (int j = 0; j < 3; ++j) ref[j] += VertexPoint(m, v)[j] / static_cast<double>(vertices.size());
  }
  double complexVolume = 0.0;
  std::vector<std::array<int, 3>> bounding;
  for (int f = 0; f < faceCount; ++f) {
    for (const auto& tri : onFace[f]) {
      bounding.push_back(tri);
      complexVolume += kernel::OrientedVolume(VertexPoint(m, tri[0]), VertexPoint(m, tri[1]),
                                              VertexPoint(m, tri[2]), ref);
    }
  }
  if (!(complexVolume > 0.0) || std::fabs(tetraVolume - complexVolume) > 1e-9 * complexVolume) {
    Fail(r, "tetrahedra volume ", tetraVolume, " against complex volume ", complexVolume);
  }
  // Inside: the winding number of the bounding triangles around the centroid (the solid
  // angles over 4 pi) is 1, outside 0; a centroid on a bounding triangle counts as inside.
  double extent = 0.0;
  for (const int v : vertices) {
    for (int j = 0; j < 3; ++j) extent = std::max(extent, std::fabs(VertexPoint(m, v)[j] - ref[j]));
  }
  const double tolerance = 1e-9 * std::max(extent, 1e-300);
  for (const int t : tetras) {
    const int* tv = TetraVertices(m, t);
    double g[3] = {0.0, 0.0, 0.0};
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 3; ++j) g[j] += VertexPoint(m, tv[i])[j] / 4.0;
    }
    bool onBoundary = false;
    double winding = 0.0;
    for (const auto& tri : bounding) {
      if (OnTriangle(VertexPoint(m, tri[0]), VertexPoint(m, tri[1]), VertexPoint(m, tri[2]), g, tolerance)) {
        onBoundary = true;
        break;
      }
      winding += SolidAngle(VertexPoint(m, tri[0]), VertexPoint(m, tri[1]), VertexPoint(m, tri[2]), g);
    }
    // Bounding triangles face inward, so an inside point sees them at a total of -4 pi.
    if (!onBoundary && std::fabs(winding / (4.0 * std::numbers::pi) + 1.0) > 1e-6) {
      Fail(r, "centroid of tetrahedron ", t, " lies outside the complex (winding ", -winding / (4.0 * std::numbers::pi), ")");
    }
  }
  return r;
}

}  // namespace kyt::test
