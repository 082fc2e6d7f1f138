/*
 * Replaces the diagonal of a quadrilateral made of two surface triangles when the tetrahedra hold
 * only the other diagonal. The single pass takes each complex that is not deleted, reads its
 * triangles into one reused list, and rejects it at the first test that fails. All tests come
 * before the first write, so a rejected complex is left untouched. An accepted one has its
 * triangles, and its edge if any, unhashed, rewritten and hashed again.
 */
#include "surface/insertion/preinsertion/complex_pre_insertion.hpp"

#include <memory>
#include <new>

#include "foundation/complexes/complex_ops.hpp"
#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/geometry/mesh_geometry_ops.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/complex_table.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/location/tetra_lookups.hpp"

namespace kyt::surface {

namespace {

using kernel::IntList;
using kernel::Kernel;
namespace KernelMesh = kernel::KernelMesh;

struct ListFree {
  void operator()(IntList* l) const { IntList::Free(l); }
};

// Whether a tetrahedron holds the three vertices.
bool HeldByTetra(Kernel& k, const int* v) {
  // t stays 0 when the search finds no tetrahedron around the three vertices; an error code from
  // it becomes an exception, not a "no".
  int t = 0;
  kernel::CheckLegacyError(k, KernelMesh::CollectVertexBall(k, v[0], v[1], v[2], 0, &t));
  return t != 0;
}

// The vertex of t that is neither p nor q.
int ThirdVertex(const int* t, int p, int q) {
  for (int i = 0; i < 3; ++i) {
    if (t[i] != p && t[i] != q) return t[i];
  }
  return 0;
}

// Whether t runs p -> o -> q when read cyclically.
bool Runs(const int* t, int p, int o, int q) {
  for (int i = 0; i < 3; ++i) {
    if (t[i] == p && t[(i + 1) % 3] == o && t[(i + 2) % 3] == q) return true;
  }
  return false;
}

}  // namespace

void ComplexPreInsertion::ReverseSurfaceComplexes(Kernel& k) {
  std::unique_ptr<IntList, ListFree> scratch(IntList::Create(10));
  if (!scratch) throw std::bad_alloc();
  int candidates = 0, reversed = 0;
  const kernel::ComplexTable* table = k.mesh.surfaceComplexes;
  const int count = table != nullptr ? table->count : 0;
  for (int c = 1; c <= count; ++c) {
    if (KernelMesh::IsSurfaceComplexDeleted(k, c)) continue;
    IntList::Clear(scratch.get());
    kernel::CheckLegacyError(k, KernelMesh::GetSurfaceComplexTriangles(k, c, scratch.get()));
    if (scratch->count < 2) continue;
    const int t1 = scratch->data[0], t2 = scratch->data[1];
    int* v1 = TriangleVertices(k.mesh, t1);
    int* v2 = TriangleVertices(k.mesh, t2);
    // One triangle already present is enough to leave the complex alone, since a flip would lose
    // it.
    if (HeldByTetra(k, v1) || HeldByTetra(k, v2)) continue;
    ++candidates;
    // Only two triangles that share exactly one side make a quadrilateral to flip.
    int pair[2] = {0, 0};
    if (KernelMesh::CompareTriangleVertices(v1, v2, pair) != 1) continue;
    const int p = pair[0], q = pair[1];
    const int o1 = ThirdVertex(v1, p, q), o2 = ThirdVertex(v2, p, q);
    if (o1 == 0 || o2 == 0 || o1 == o2) continue;
    // The direction of the first triangle decides the order of x and y, so the new pair keeps the
    // orientation. With (1, 2, 3) and (1, 3, 4), p = 1 and q = 3 give x = 2, y = 4, hence (2, 4,
    // 1) and (4, 2, 3).
    const bool forward = Runs(v1, p, o1, q);
    const int x = forward ? o1 : o2, y = forward ? o2 : o1;
    const int a[3] = {x, y, p}, b[3] = {y, x, q};
    if (!HeldByTetra(k, a) || !HeldByTetra(k, b)) continue;
    int e = 0;
    if (KernelMesh::VertexKind(k, p) == kernel::kKindSurface && KernelMesh::VertexKind(k, q) == kernel::kKindSurface) {
      const int pq[2] = {p, q};
      e = KernelMesh::FindEdge(k, pq);
    }
    // v1 and v2 point into the mesh, so the old entries must go while the old vertices are still
    // there.
    KernelMesh::UnhashTriangle(k, t1);
    KernelMesh::UnhashTriangle(k, t2);
    if (e != 0) KernelMesh::UnhashEdge(k, e);
    for (int i = 0; i < 3; ++i) {
      v1[i] = a[i];
      v2[i] = b[i];
    }
    if (e != 0) {
      EdgeVertices(k.mesh, e)[0] = x;
      EdgeVertices(k.mesh, e)[1] = y;
      KernelMesh::HashEdge(k, e);
    }
    KernelMesh::HashTriangle(k, t1);
    KernelMesh::HashTriangle(k, t2);
    ++reversed;
  }
  kernel::LogLine(k, 1, "Reversing : ", reversed, " / ", candidates, " surface complex");
}

}  // namespace kyt::surface
