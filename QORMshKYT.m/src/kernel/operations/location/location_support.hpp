#pragma once
// Small shared pieces of the point-location routines: the orientation determinants of a
// point against a tetrahedron, local vertex and edge codes and the steps around an edge.
// Internal to the location sources.
#include <algorithm>
#include <array>
#include <cstring>

#include "foundation/geometry/orientation.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/mesh/tetra_local_vertices.hpp"

namespace kyt::kernel::location {


// The highest live tetrahedron id, 0 when the mesh has none.
inline int LastLiveTetra(const MeshStore& m) {
  for (int t = m.tetraCount; t >= 1; --t) {
    if (!IsTetraDeleted(m, t)) return t;
  }
  return 0;
}

// Writes Dk(t, q) for k = 1..4 into d[k - 1] (the orientation determinant with q in place
// of local vertex k) and returns D(t). Dk < 0: q lies beyond the face opposite vertex k.
inline double TetraDeterminants(const MeshStore& m, int t, const double* q, double d[4]) {
  const int* tv = TetraVertices(m, t);
  const double* p1 = VertexPoint(m, tv[0]);
  const double* p2 = VertexPoint(m, tv[1]);
  const double* p3 = VertexPoint(m, tv[2]);
  const double* p4 = VertexPoint(m, tv[3]);
  d[0] = OrientedVolume(q, p2, p3, p4);
  d[1] = OrientedVolume(p1, q, p3, p4);
  d[2] = OrientedVolume(p1, p2, q, p4);
  d[3] = OrientedVolume(p1, p2, p3, q);
  return OrientedVolume(p1, p2, p3, p4);
}

// One step of a walk toward a point from t, given the determinants d of the point
// against t: the neighbour across the first face the point lies beyond (d < -threshold)
// that is not marked with `stamp`; 0 when the point lies in t or every such neighbour is
// marked. Only faces the point lies beyond are crossed, so a walk toward a point outside
// the mesh comes to rest on the hull instead of wandering back inside. The hull (id 0) is
// expected to carry the stamp.
inline int WalkStep(const MeshStore& m, int t, const double d[4], double threshold, int stamp) {
  for (int f = 1; f <= 4; ++f) {
    if (!(d[f - 1] < -threshold)) continue;
    const int n = TetraNeighbours(m, t)[f - 1];
    if (TetraMark(m, n) != stamp) return n;
  }
  return 0;
}

// WalkStep over the determinants of TetraDeterminants, taken face by face up to the first
// face crossed (the rest are not needed for the step): d holds all four when it returns 0.
// The threshold comes from `threshold(p1, p2, p3, p4)` on t's corner points.
template <class Threshold>
[[gnu::always_inline]] inline int WalkStepFaceByFace(const MeshStore& m, int t, const double* q, int stamp,
                                                      double d[4], Threshold&& threshold) {
  const int* tv = TetraVertices(m, t);
  // Copies of the corners and of q: a store into d cannot then make them be read again,
  // and the differences and cross products the determinants have in common are taken once
  // (each determinant the same, bit for bit).
  const auto copy = [](const double* x) { return std::array<double, 3>{x[0], x[1], x[2]}; };
  const std::array<double, 3> c1 = copy(VertexPoint(m, tv[0])), c2 = copy(VertexPoint(m, tv[1])),
                              c3 = copy(VertexPoint(m, tv[2])), c4 = copy(VertexPoint(m, tv[3])), cq = copy(q);
  const double *p1 = c1.data(), *p2 = c2.data(), *p3 = c3.data(), *p4 = c4.data();
  q = cq.data();
  const double limit = -threshold(p1, p2, p3, p4);
  const int* around = TetraNeighbours(m, t);
  const auto crosses = [&](int f) { return d[f] < limit && TetraMark(m, around[f]) != stamp; };
  d[0] = OrientedVolume(q, p2, p3, p4);
  if (crosses(0)) return around[0];
  d[1] = OrientedVolume(p1, q, p3, p4);
  if (crosses(1)) return around[1];
  d[2] = OrientedVolume(p1, p2, q, p4);
  if (crosses(2)) return around[2];
  d[3] = OrientedVolume(p1, p2, p3, q);
  return crosses(3) ? around[3] : 0;
}

// Largest extent of the axis-aligned box of t's four vertices.
inline double TetraExtent(const MeshStore& m, int t) {
  const int* tv = TetraVertices(m, t);
  double extent = 0.0;
  for (int axis = 0; axis < 3; ++axis) {
    double lo = VertexPoint(m, tv[0])[axis], hi = lo;
    for (int i = 1; i < 4; ++i) {
      const double c = VertexPoint(m, tv[i])[axis];
      lo = std::min(lo, c);
      hi = std::max(hi, c);
    }
    extent = std::max(extent, hi - lo);
  }
  return extent;
}

using kernel::LocalVertexOf;
using kernel::TetraHoldsVertex;

// +e when x and y sit at positions (a, b) of edge row e, -e when at (b, a), 0 when the
// tetrahedron does not hold both.
inline int LocalEdgeCode(const int* tv, int x, int y) {
  const int px = LocalVertexOf(tv, x), py = LocalVertexOf(tv, y);
  if (px == 0 || py == 0 || px == py) return 0;
  for (int e = 1; e <= 6; ++e) {
    if (kEdgeTable[e][0] == px && kEdgeTable[e][1] == py) return e;
    if (kEdgeTable[e][0] == py && kEdgeTable[e][1] == px) return -e;
  }
  return 0;
}

// The local face crossed by a step around edge (x, y) from a tetrahedron with edge code
// `code`: forward crosses the face opposite c (opposite d for -e), backward the other.
inline int EdgeStepFace(int code, bool forward) {
  const int* row = kEdgeTable[code > 0 ? code : -code];
  return (code > 0) == forward ? row[2] : row[3];
}

// Reserves n consecutive vertex stamps and returns the first; all vertex marks are
// cleared and the stamp restarts when the reservation would pass the stamp limit.
inline int ReserveVertexStamps(MeshStore& m, int n) {
  if (static_cast<long>(m.vertexStamp) + n > kStampLimit) {
    std::memset(m.vertexMarks, 0, sizeof(int) * (static_cast<std::size_t>(m.vertexCount) + 1));
    m.vertexStamp = 0;
  }
  const int first = m.vertexStamp + 1;
  m.vertexStamp += n;
  return first;
}

inline double SquaredDistance(const double* p, const double* q) {
  const double dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
  return dx * dx + dy * dy + dz * dz;
}

}  // namespace kyt::kernel::location
