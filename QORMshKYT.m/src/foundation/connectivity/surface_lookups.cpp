/*
 * Answers which stored edge or triangle lies on given vertices or on a tetrahedron's face, with 0
 * for none. The vertex lookups first require every vertex to be a surface vertex and only then ask
 * the general edge or triangle search. The face lookup turns a local face into three vertices,
 * goes through the same path and remembers the answer when the cache exists. The remaining
 * functions build on these or work directly on a tetrahedron's or triangle's vertices.
 */
#include "foundation/connectivity/surface_lookups.hpp"

#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/entity_creation.hpp"
#include "foundation/connectivity/work_sets.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"

namespace kyt::kernel {
namespace {

bool IsSurfaceVertex(const Kernel& k, int v) {
  // The range is tested before the kind is read, so a 0 or stale id is simply "not a surface
  // vertex".
  return v >= 1 && v <= k.mesh.vertexCount && KernelMesh::VertexKind(k, v) == kKindSurface;
}

void FaceVertices(const Kernel& k, int t, int face, int out[3]) {
  const int* tv = TetraVertices(k.mesh, t);
  // The face table holds corner numbers from 1 to 4, hence the - 1.
  for (int i = 0; i < 3; ++i) out[i] = tv[kFaceTableB[face][i] - 1];
}

}  // namespace

int KernelMesh::FindEdgeOfSurfaceVertices(const Kernel& k, int a, int b) {
  if (!IsSurfaceVertex(k, a) || !IsSurfaceVertex(k, b)) return 0;
  return KernelMesh::FindEdgeByIds(k, a, b);
}

int KernelMesh::FindEdgeOfSurfaceVertexArray(const Kernel& k, const int* pair) {
  return pair == nullptr ? 0 : FindEdgeOfSurfaceVertices(k, pair[0], pair[1]);
}

int KernelMesh::FindTriangleOfSurfaceVertices(const Kernel& k, int a, int b, int c) {
  if (!IsSurfaceVertex(k, a) || !IsSurfaceVertex(k, b) || !IsSurfaceVertex(k, c)) return 0;
  const int triple[3] = {a, b, c};
  return KernelMesh::FindTriangle(k, triple);
}

int KernelMesh::FindTriangleOfSurfaceVertexArray(const Kernel& k, const int* triple) {
  return triple == nullptr ? 0 : FindTriangleOfSurfaceVertices(k, triple[0], triple[1], triple[2]);
}

int KernelMesh::FindUnmarkedEdgeOfSurfaceVertices(const Kernel& k, const int* pair) {
  const int e = FindEdgeOfSurfaceVertexArray(k, pair);
  if (e == 0) return 0;
  return KernelMesh::GetEdgeSplitVertex(k, e) == 0 ? e : 0;
}

bool KernelMesh::HasTetraFaceCache(const Kernel& k) { return k.mesh.tetraFaceTriangles != nullptr; }

int KernelMesh::GetTetraFaceTriangle(Kernel& k, int t, int face) {
  MeshStore& m = k.mesh;
  int fv[3];
  if (m.tetraFaceTriangles == nullptr) {
    FaceVertices(k, t, face, fv);
    return FindTriangleOfSurfaceVertexArray(k, fv);
  }
  if (m.faceCacheReady == 0) {
    // A cache entry of -1 means not looked up yet, 0 means known to have no triangle, and a
    // positive value is the triangle's id.
    for (long i = 0; i < 4L * m.tetraCount; ++i) m.tetraFaceTriangles[i] = -1;
    m.faceCacheReady = 1;
  }
  // A cached answer needs no face vertices.
  int& entry = TetraFaceTriangles(m, t)[face - 1];
  if (entry == -1) {
    FaceVertices(k, t, face, fv);
    // A 0 is stored too, so free faces are not searched again. A triangle created later stays
    // unseen here until the entry is changed or faceCacheReady returns to 0.
    entry = FindTriangleOfSurfaceVertexArray(k, fv);
  }
  return entry;
}

bool KernelMesh::IsTetraFaceFree(Kernel& k, int t, int face) {
  return GetTetraFaceTriangle(k, t, face) == 0 && KernelMesh::FindTetraFaceInHashTable(k, t, face) == 0;
}

int KernelMesh::TetraLocalPermutation(const Kernel& k, int t, int a, int b, int c) {
  const int* tv = TetraVertices(k.mesh, t);
  int pos[4] = {0, 0, 0, 0};
  const int wanted[3] = {a, b, c};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 4; ++j) {
      if (tv[j] == wanted[i]) pos[i] = j + 1;
    }
    if (pos[i] == 0) return 0;
  }
  // Repeated ids land on the same position and give 0, since they name no face.
  if (pos[0] == pos[1] || pos[0] == pos[2] || pos[1] == pos[2]) return 0;
  // The four positions add up to 10, which yields the fourth. For vertices {10, 20, 30, 40} and
  // the triple 20, 10, 30 the positions are 2, 1, 3 and 4: one inversion, so -1.
  pos[3] = 10 - pos[0] - pos[1] - pos[2];
  int inversions = 0;
  for (int i = 0; i < 4; ++i) {
    for (int j = i + 1; j < 4; ++j) inversions += pos[i] > pos[j] ? 1 : 0;
  }
  return inversions % 2 == 0 ? 1 : -1;
}

// Works from the triangle's current vertices and topological face, so it must run while they are
// still in place.
void KernelMesh::UnmarkTriangleTopology(Kernel& k, int t) {
  if (t < 1 || t > k.mesh.triangleCount) return;
  const int face = GetTriangleTopoFace(k, t);
  if (TopoModel::IsValidTopoFaceIndex(k, face)) k.topology.topoFaces[face - 1].inserted = false;
  const int* v = TriangleVertices(k.mesh, t);
  for (int s = 0; s < 3; ++s) {
    const int a = v[s], b = v[(s + 1) % 3];
    if (VertexKind(k, a) != kKindSurface || VertexKind(k, b) != kKindSurface) continue;
    const int edge = FindEdgeByIds(k, a, b);
    if (edge == 0) continue;
    const int topoEdge = GetEdgeTopoEdge(k, edge);
    if (TopoModel::IsValidTopoEdgeIndex(k, topoEdge)) k.topology.topoEdges[topoEdge - 1].inserted = false;
  }
}

}  // namespace kyt::kernel
