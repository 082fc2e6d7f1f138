// The key-table and stored-triangle lookups of the face and edge operators.
#include "foundation/connectivity/entity_creation.hpp"
#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "kernel/operations/faces/face_ops.hpp"
#include "kernel/operations/faces/face_support.hpp"

namespace kyt::kernel {

int KernelMesh::HasEdgeKey(const Kernel& k, int a, int b) {
  if (k.mesh.edgeKeys == nullptr) return 0;
  const int pair[2] = {a, b};
  return KeyTable2::Find(k.mesh.edgeKeys, pair);
}

int KernelMesh::HasTriangleKey(const Kernel& k, int a, int b, int c) {
  if (k.mesh.triangleKeys == nullptr) return 0;
  const int triple[3] = {a, b, c};
  return KeyTable3::Find(k.mesh.triangleKeys, triple);
}

// Each side is looked up as a stored edge. A side with no stored edge does not disqualify the
// triangle; one recorded split vertex on any side does. Without the split array there is nothing
// to test and the stored triangle is returned as found.
int KernelMesh::FindUnsplitTriangle(const Kernel& k, int a, int b, int c) {
  const int t = KernelMesh::FindTriangleOfSurfaceVertices(k, a, b, c);
  if (t == 0 || k.mesh.edgeSplitVertex == nullptr) return t;
  const int sides[3][2] = {{a, b}, {b, c}, {c, a}};
  for (const auto& s : sides) {
    const int e = KernelMesh::FindEdgeOfSurfaceVertices(k, s[0], s[1]);
    if (e != 0 && KernelMesh::GetEdgeSplitVertex(k, e) != 0) return 0;
  }
  return t;
}

// The whole flag byte is copied, lock bit included. The face split calls this before it clears the
// old tetrahedron, and a missing array is skipped without an error.
int KernelMesh::CopyTetraFlagsAndLabel(Kernel& k, int source, int target) {
  MeshStore& m = k.mesh;
  if (m.tetraFlags) TetraFlags(m, target) = TetraFlags(m, source);
  if (m.tetraDomains) TetraDomain(m, target) = TetraDomain(m, source);
  return 0;
}

}  // namespace kyt::kernel
