#pragma once
// Small helpers shared by the edge collapse, the vertex move, the edge split, the surface
// edge swap, the surface triangle split and the segment recovery of the local remeshing
// context.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "foundation/containers/key_table.hpp"

#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/geometry/orientation.hpp"
#include "foundation/geometry/triangle_measures.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/quality/surface_complex_measures.hpp"
#include "kernel/operations/location/tetra_lookups.hpp"
#include "kernel/operations/remeshing/local_remesher.hpp"
#include "kernel/operations/shells/shell_swapper.hpp"

namespace kyt::kernel::remeshops {

inline double SquaredDistance(const double* p, const double* q) {
  const double dx = q[0] - p[0], dy = q[1] - p[1], dz = q[2] - p[2];
  return dx * dx + dy * dy + dz * dz;
}


using KernelMesh::TetraHolds;

// The vertex pair of signed local edge k of t in the edge row's direction (the sign is
// ignored). False for k outside +-1..6.
inline bool LocalEdgePair(const Kernel& k, int t, int edge, int* a, int* b) {
  const int row = edge > 0 ? edge : -edge;
  if (row < 1 || row > 6) return false;
  const int* tv = TetraVertices(k.mesh, t);
  *a = tv[kEdgeTable[row][0] - 1];
  *b = tv[kEdgeTable[row][1] - 1];
  return true;
}

// The other end of edge e from v.
inline int OtherEnd(const Kernel& k, int e, int v) {
  const int* ev = EdgeVertices(k.mesh, e);
  return ev[0] == v ? ev[1] : ev[0];
}

// The vertex of triangle tri other than a and b (0 when it has none).
inline int ThirdVertex(const int* tri, int a, int b) {
  for (int s = 0; s < 3; ++s) {
    if (tri[s] != a && tri[s] != b) return tri[s];
  }
  return 0;
}

// The first side (x, y), in the triangle's order, of triangle tri that avoids v: the side
// opposite v, or (tri[0], tri[1]) when v is not a vertex of tri; (0, 0) only when v
// repeats in tri.
inline void SideAvoiding(const int* tri, int v, int* x, int* y) {
  *x = 0;
  *y = 0;
  for (int s = 0; s < 3; ++s) {
    if (tri[s] != v && tri[(s + 1) % 3] != v) {
      *x = tri[s];
      *y = tri[(s + 1) % 3];
      return;
    }
  }
}

// The shell options the edge split, the surface edge swap and the triangle split hand
// over: a surface edge may flip with its two triangles, a work-set edge is refused.
inline ShellSwapOptions OperatorShellOptions(const LocalRemesher& r) {
  ShellSwapOptions o{};
  o.volumeFloor = r.minVolume;
  o.qualityFloor = r.ballQualityFloor;
  o.qualityFactor = r.ballQualityFactor;
  o.minRing = 3;
  o.maxRing = 6;
  o.flags = kShellFlipSurfaceEdge | kShellRefuseWorkSetEdge;
  if (r.keepSurfaceComplexes) o.flags |= kShellKeepSurfaceComplexes;
  return o;
}

// Empties `shell` and gives it the pair, the seed and the context's filter and tetra
// label; the triangle and edge labels too unless `surfaceLabels` is false.
inline void PrepareShell(const LocalRemesher& r, ShellSwapper& shell, int a, int b, int seed,
                         bool surfaceLabels = true) {
  shell.Reset();
  shell.a = a;
  shell.b = b;
  shell.seedTetra = seed;
  shell.tagFilter = r.tagFilter;
  shell.tetraLabel = r.tetraLabel;
  if (surfaceLabels) {
    shell.triangleLabel = r.triangleLabel;
    shell.edgeLabel = r.edgeLabel;
  }
}

// The reference results of a manifold surface edge whose two triangles, oriented alike,
// are t1 and t2: the unit normal and longest side of the larger (t2 on equal areas),
// then the given point and vertex.
inline void SetReference(LocalRemesher& r, const int* t1, const int* t2, const double* point, int vertex) {
  const Kernel& k = *r.kernel;
  const double area1 = TriangleArea(VertexPoint(k.mesh, t1[0]), VertexPoint(k.mesh, t1[1]), VertexPoint(k.mesh, t1[2]));
  const double area2 = TriangleArea(VertexPoint(k.mesh, t2[0]), VertexPoint(k.mesh, t2[1]), VertexPoint(k.mesh, t2[2]));
  const int* larger = area1 <= area2 ? t2 : t1;
  TriangleUnitNormal(VertexPoint(k.mesh, larger[0]), VertexPoint(k.mesh, larger[1]), VertexPoint(k.mesh, larger[2]),
                     r.referenceNormal);
  double longest = 0.0;
  for (int s = 0; s < 3; ++s) {
    longest =
        std::max(longest, SquaredDistance(VertexPoint(k.mesh, larger[s]), VertexPoint(k.mesh, larger[(s + 1) % 3])));
  }
  r.referenceLength = std::sqrt(longest);
  for (int c = 0; c < 3; ++c) r.referencePoint[c] = point[c];
  r.referenceVertex = vertex;
}

// After a failed attempt on edge (a, b): the two surface triangles of the edge (oriented
// alike; none when tri1 is null) become tried ones, and both ends touched ones. 0, -5, or
// the code of RegisterTriedTriangle.
inline int RecordTriedEdge(LocalRemesher& r, const int* tri1, const int* tri2, int a, int b) {
  if (tri1 != nullptr) {
    const int rc1 = r.RegisterTriedTriangle(tri1[0], tri1[1], tri1[2]);
    if (rc1 != 0) return rc1;
    const int rc2 = r.RegisterTriedTriangle(tri2[0], tri2[1], tri2[2]);
    if (rc2 != 0) return rc2;
  }
  if (KeyTable1::FindOrInsert(r.touchedVertices, &a) == 0 || KeyTable1::FindOrInsert(r.touchedVertices, &b) == 0) {
    return kNoMemory;
  }
  return 0;
}

// The byte mark of triangle t, 0 without the array.
inline int TriangleByteMarkOrZero(const Kernel& k, int t) {
  return k.mesh.triangleByteMarks != nullptr ? TriangleByteMark(k.mesh, t) : 0;
}

// The surface complex of triangle t, 0 when it lies in none.
inline int TriangleComplexOrZero(const Kernel& k, int t) {
  return k.mesh.triangleSurfaceComplex != nullptr ? TriangleSurfaceComplex(k.mesh, t) : 0;
}

// Walks the surface around v as the collapse and the move judge it, through the edges of
// v: locked edges go to `locked`, the first unlocked two-triangle edge that is not nearly
// coplanar clears *coplanar, and each triangle on an edge of v goes once to `visited`
// (in walk order) with its shape folded into *oldMin. A frozen triangle, one of another
// topological face or of a kept surface complex, or one whose complex does not hold the
// side from v, sets *refused and stops the walk. When centroidSum is given the visited
// triangles' centroids are summed into it. 0, or -5 when a table cannot grow.
inline int ScanVertexSurface(const LocalRemesher& r, int v, KeyTable1* visited, KeyTable1* locked, bool* coplanar,
                             double* oldMin, double* centroidSum, bool* refused) {
  const Kernel& k = *r.kernel;
  const MeshStore& m = k.mesh;
  *coplanar = true;
  *oldMin = std::numeric_limits<double>::infinity();
  *refused = false;
  if (m.vertexEdges.heads == nullptr) return 0;
  for (int entry = m.vertexEdges.heads[v]; entry != 0; entry = m.vertexEdges.next[entry - 1]) {
    const int edge = m.vertexEdges.values[entry - 1];
    const int n = KernelMesh::CountEdgeTriangles(k, edge);
    if (r.IsLockedEdge(edge)) {
      if (KeyTable1::FindOrInsert(locked, &edge) == 0) return kNoMemory;
    } else if (*coplanar && n == 2) {
      *coplanar = r.IsNearlyCoplanar(KernelMesh::GetEdgeTriangle(k, edge, 1), KernelMesh::GetEdgeTriangle(k, edge, 2));
    }
    for (int i = 1; i <= n; ++i) {
      const int tri = KernelMesh::GetEdgeTriangle(k, edge, i);
      if (KeyTable1::Find(visited, &tri) != 0) continue;
      const int complex = TriangleComplexOrZero(k, tri);
      bool refuse = (TriangleFlags(m, tri) & kTriangleFrozen) != 0;
      refuse = refuse || (r.topoFace != 0 && KernelMesh::GetTriangleTopoFace(k, tri) != r.topoFace);
      refuse = refuse || (r.keepSurfaceComplexes && complex != 0);
      if (!refuse && r.complexSidesOnly && complex != 0) {
        const int side[2] = {v, OtherEnd(k, edge, v)};
        refuse = KernelMesh::SurfaceComplexEdgeOrientation(k, complex, side) == 0;
      }
      if (refuse) {
        *refused = true;
        return 0;
      }
      if (KeyTable1::FindOrInsert(visited, &tri) == 0) return kNoMemory;
      *oldMin = std::min(*oldMin, r.SurfaceShape(tri));
      if (centroidSum != nullptr) {
        const int* tv = TriangleVertices(k.mesh, tri);
        for (int c = 0; c < 3; ++c) {
          centroidSum[c] +=
              (VertexPoint(k.mesh, tv[0])[c] + VertexPoint(k.mesh, tv[1])[c] + VertexPoint(k.mesh, tv[2])[c]) / 3.0;
        }
      }
    }
  }
  return 0;
}

// Prepares a ball bundle for the ball of v with the context's filter and labels; failing
// tetrahedra are recorded and the ball must be closed.
inline void PrepareClosedBall(const LocalRemesher& r, KernelWorkLists& bundle, int v) {
  KernelWorkLists::Clear(bundle);
  bundle.vertex = v;
  bundle.startTetra = r.kernel->mesh.vertexTetra != nullptr ? VertexTetra(r.kernel->mesh, v) : 0;
  bundle.stampFilter = r.tagFilter;
  bundle.tetraLabel = r.tetraLabel;
  bundle.triangleLabel = r.triangleLabel;
  bundle.edgeLabel = r.edgeLabel;
  bundle.flags = static_cast<std::uint8_t>((bundle.flags | kBallRecordFailures) & ~kBallMayBeOpen);
}

// The ball criteria of the collapse and the move: the context's volume and quality
// floors, the given options, and kept surface complexes when the context keeps them.
inline BallOperatorCriteria RemesherBallCriteria(const LocalRemesher& r, std::uint32_t options) {
  BallOperatorCriteria criteria{};
  criteria.minVolume = r.minVolume;
  criteria.qualityFloor = r.ballQualityFloor;
  criteria.qualityFactor = r.ballQualityFactor;
  criteria.options = options;
  if (r.keepSurfaceComplexes) criteria.options |= kBallKeepSurfaceComplexes;
  return criteria;
}

}  // namespace kyt::kernel::remeshops
