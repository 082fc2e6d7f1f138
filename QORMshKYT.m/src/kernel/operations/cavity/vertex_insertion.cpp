// Vertex insertion (build, then star), the queries on a built cavity and two small
// lookups shared with the other operators.
#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/cavity/cavity_support.hpp"

namespace kyt::kernel {


// Success takes both steps: the star runs only after a build that returned 0 and left *ok
// non-zero, and it reports through the same ok. A caller must therefore read both the code and ok.
int KernelMesh::InsertVertexWithInitialCavity(Kernel& k, IndexMap& map, const IntList* initial,
                                                 const BallOperatorCriteria* criteria, int* ok) {
  if (ok == nullptr) return kFailed;
  // Nothing asks the map between the two steps: the boundary may be paired locally.
  map.pairLocally = true;
  const int rc = BuildCavity(k, map, initial, criteria, ok);
  // Switched off before the result is looked at, so a refused or failed build does not leave local
  // pairing on for later users of the map.
  map.pairLocally = false;
  if (rc != 0 || *ok == 0) return rc;
  return StarCavity(k, map, ok);
}

int KernelMesh::InsertVertex(Kernel& k, IndexMap& map, const BallOperatorCriteria* criteria, int* ok) {
  return InsertVertexWithInitialCavity(k, map, nullptr, criteria, ok);
}

// Marks at or above the stamp count as current: with cavityStamp 40, marks 40 and 41 pass and 39
// does not. Without the mark array the answer is false.
bool KernelMesh::IsTetraStampCurrent(const Kernel& k, const IndexMap& map, int t) {
  return k.mesh.tetraMarks != nullptr && TetraMark(k.mesh, t) >= map.cavityStamp;
}

bool KernelMesh::IsVertexStampCurrent(const Kernel& k, const IndexMap& map, int w) {
  return k.mesh.vertexMarks != nullptr && VertexMark(k.mesh, w) >= map.boundaryVertexStamp;
}

bool KernelMesh::HasEdgeWithinStamp(const Kernel& k, const IndexMap& map, int a, int b) {
  return IsVertexStampCurrent(k, map, a) && IsVertexStampCurrent(k, map, b) &&
         IndexMap::FindBoundaryEdge(map, a, b) != 0;
}

bool KernelMesh::HasTriangleWithinStamp(const Kernel& k, const IndexMap& map, int a, int b, int c) {
  if (!IsVertexStampCurrent(k, map, a) || !IsVertexStampCurrent(k, map, b) || !IsVertexStampCurrent(k, map, c)) {
    return false;
  }
  const MeshStore& m = k.mesh;
  const IntList* list = map.cavity;
  for (int i = 0; i < list->count; ++i) {
    const int t = list->data[i];
    const int* tv = TetraVertices(m, t);
    for (int f = 1; f <= 4; ++f) {
      const int n = TetraNeighbours(m, t)[f - 1];
      // A neighbour of 0 is the hull, so that face belongs to the boundary and no mark is read for
      // slot 0.
      if (n != 0 && TetraMark(m, n) == map.cavityStamp) continue;  // interior face
      int ids[3];
      cavity::FaceIds(tv, f, ids);
      int matched = 0;
      for (int x : ids) matched += (x == a || x == b || x == c) ? 1 : 0;
      // Order does not matter: face (5, 7, 9) answers a query for (9, 5, 7). A query that repeats
      // a vertex is refused.
      if (matched == 3 && a != b && b != c && a != c) return true;
    }
  }
  return false;
}

int KernelMesh::FindFlaggedEdgeOfSurfaceVertices(const Kernel& k, int a, int b) {
  const MeshStore& m = k.mesh;
  if (m.edgeSplitVertex == nullptr) return 0;
  // The range test comes before the kind lookups, which take the ids as indices.
  if (a < 1 || b < 1 || a > m.vertexCount || b > m.vertexCount) return 0;
  if (KernelMesh::VertexKind(k, a) != kKindSurface || KernelMesh::VertexKind(k, b) != kKindSurface) return 0;
  const int e = KernelMesh::FindEdgeByIds(k, a, b);
  return e != 0 && EdgeSplitVertex(m, e) != 0 ? e : 0;
}

}  // namespace kyt::kernel
