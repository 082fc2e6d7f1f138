/*
 * Finds triangles and edges by their corners, tells whether a triangle separates the infinite
 * domain from the rest, and snaps a point to a nearby corner or side of a triangle. The lookups
 * walk the vertex -> edge and edge -> triangle lists, which must be up to date, and give 0 when
 * nothing is found. FindTriangle writes triangle marks and SnapToVertex can move a vertex through
 * the morph context, so neither is a pure query.
 */
#include "volume/morphing/tracing/morph_lookups.hpp"

#include <limits>

#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/geometry/point_segment_distance.hpp"
#include "foundation/geometry/vector3.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/location/tetra_lookups.hpp"
#include "volume/morphing/vertex_morph_context.hpp"

namespace kyt::volume::MorphMesh {

using kernel::Kernel;
namespace KernelMesh = kernel::KernelMesh;

namespace {

bool IsVertexId(const Kernel& k, int v) { return v >= 1 && v <= k.mesh.vertexCount; }
bool IsTriangleId(const Kernel& k, int t) { return t >= 1 && t <= k.mesh.triangleCount; }

bool EdgeHolds(const Kernel& k, int e, int v) {
  const int* ev = kernel::EdgeVertices(k.mesh, e);
  return ev[0] == v || ev[1] == v;
}

bool TriangleHolds(const Kernel& k, int t, int v) {
  const int* tv = kernel::TriangleVertices(k.mesh, t);
  return tv[0] == v || tv[1] == v || tv[2] == v;
}

}  // namespace

// Walks the edges of a: one that ends in b is searched for a triangle with c, one that ends in c
// for a triangle with b. It overwrites triangle marks with a new stamp, so it must not run inside
// another walk that relies on them.
int FindTriangle(Kernel& k, int a, int b, int c) {
  kernel::MeshStore& m = k.mesh;
  if (!IsVertexId(k, a) || m.triangleMarks == nullptr) return 0;
  const int stamp = KernelMesh::NextTriangleStamp(k);
  const int edges = KernelMesh::CountVertexEdges(k, a);
  for (int i = 1; i <= edges; ++i) {
    const int e = KernelMesh::GetVertexEdge(k, a, i);
    if (e < 1) continue;
    int third = 0;
    if (EdgeHolds(k, e, b)) {
      third = c;
    } else if (EdgeHolds(k, e, c)) {
      third = b;
    } else {
      continue;
    }
    const int triangles = KernelMesh::CountEdgeTriangles(k, e);
    for (int j = 1; j <= triangles; ++j) {
      const int t = KernelMesh::GetEdgeTriangle(k, e, j);
      if (!IsTriangleId(k, t) || kernel::TriangleMark(m, t) == stamp) continue;
      kernel::TriangleMark(m, t) = stamp;
      if (TriangleHolds(k, t, third)) return t;
    }
  }
  return 0;
}

int FindEdgeOfPair(const Kernel& k, int a, int b) {
  if (!IsVertexId(k, a)) return 0;
  const int edges = KernelMesh::CountVertexEdges(k, a);
  for (int i = 1; i <= edges; ++i) {
    const int e = KernelMesh::GetVertexEdge(k, a, i);
    if (e >= 1 && EdgeHolds(k, e, b)) return e;
  }
  return 0;
}

int SharedEdge(const Kernel& k, int t1, int t2) {
  if (!IsTriangleId(k, t1) || !IsTriangleId(k, t2)) return 0;
  const int* tv = kernel::TriangleVertices(k.mesh, t1);
  // Each side of t1 touches one of its first two corners, so the edges of those two are enough.
  for (int i = 0; i < 2; ++i) {
    const int edges = KernelMesh::CountVertexEdges(k, tv[i]);
    for (int j = 1; j <= edges; ++j) {
      const int e = KernelMesh::GetVertexEdge(k, tv[i], j);
      if (e < 1) continue;
      int count = 0;
      const int triangles = KernelMesh::CountEdgeTriangles(k, e);
      for (int l = 1; l <= triangles; ++l) {
        const int t = KernelMesh::GetEdgeTriangle(k, e, l);
        if (t == t1 || t == t2) ++count;
      }
      if (count == 2) return e;
    }
  }
  return 0;
}

bool IsOuterBoundaryTriangle(Kernel& k, int t) {
  if (!IsTriangleId(k, t)) return false;
  const int* tv = kernel::TriangleVertices(k.mesh, t);
  int positive = 0, negative = 0;
  if (KernelMesh::FindTetrasOfTriangle(k, tv[0], tv[1], tv[2], 0, &positive, &negative) != 0) return false;
  if (positive == 0 || negative == 0) return false;
  // True when exactly one side is in the infinite domain; a triangle between two finite regions
  // gives false.
  return kernel::TopoModel::IsTetraInInfiniteDomain(k, positive) !=
         kernel::TopoModel::IsTetraInInfiniteDomain(k, negative);
}

// Takes the nearest allowed corner within f1 * referenceLength and, if asked, tries to move it
// onto p when it is farther than f2 * referenceLength. With length 2, f1 0.1 and f2 0.01, a corner
// 0.15 away is moved and one 0.01 away stays. True means that a corner was chosen, not that it
// reached p.
bool SnapToVertex(Kernel& k, const double* p, int excluded, int a, int b, int c, VertexMorphContext* context,
                  double referenceLength, bool move, double f1, double f2, int& vertex) {
  vertex = 0;
  const double tol = f1 * referenceLength;
  double best = std::numeric_limits<double>::infinity();
  for (const int v : {a, b, c}) {
    if (v == excluded || !IsVertexId(k, v)) continue;
    const double d = kernel::SquaredDistance3(p, kernel::VertexPoint(k.mesh, v));
    if (d < tol * tol && d < best) {
      best = d;
      vertex = v;
    }
  }
  if (vertex == 0) return false;
  if (!move || context == nullptr) return true;
  const double reach = f2 * referenceLength;
  if (best <= reach * reach) return true;
  const double* x = kernel::VertexPoint(k.mesh, vertex);
  context->vertex = static_cast<std::uint32_t>(vertex);
  for (int i = 0; i < 3; ++i) {
    context->origin[i] = x[i];
    context->target[i] = p[i];
  }
  const std::uint8_t slide = kernel::VertexKind(k.mesh, vertex) == kernel::kKindSurface ? 1 : 0;
  context->slideOnSurface[0] = context->slideOnSurface[1] = slide;
  context->surfaceSwapCleanup = 0;
  std::uint8_t failed = 0, notConverged = 0;
  std::uint32_t moved = 0;
  context->MorphVertex(failed, notConverged, moved);
  // The morph may hand back another id for the vertex; after a failure the corner chosen above
  // stands.
  if (failed == 0 && moved != 0) vertex = static_cast<int>(moved);
  return true;
}

bool SnapToEdge(const Kernel& k, const double* p, int a, int b, int c, int x1, int x2, double referenceLength,
                double factor, double* projection, int& e1, int& e2) {
  e1 = e2 = 0;
  const double tol = factor * referenceLength;
  double best = 10.0 * tol * tol;
  const int pairs[3][2] = {{a, b}, {a, c}, {b, c}};
  for (const auto& pair : pairs) {
    const int u = pair[0], w = pair[1];
    // Skips the side x1-x2 in either order: with 4 and 7, side 7-4 is left out and 4-9 is not.
    // Zeros exclude nothing, as ids start at 1.
    if ((u == x1 || u == x2) && (w == x1 || w == x2)) continue;
    if (!IsVertexId(k, u) || !IsVertexId(k, w)) continue;
    double t = 0.0, closest[3];
    const double d =
        kernel::PointSegmentDistance(p, kernel::VertexPoint(k.mesh, u), kernel::VertexPoint(k.mesh, w), &t, closest);
    // The closest point must belong to the side itself, and `projection` is written only for a
    // side that passes.
    if (t < 0.0 || t > 1.0 || !(d < tol * tol) || !(d < best)) continue;
    best = d;
    for (int i = 0; i < 3; ++i) projection[i] = closest[i];
    e1 = u;
    e2 = w;
  }
  return e1 != 0;
}

}  // namespace kyt::volume::MorphMesh
