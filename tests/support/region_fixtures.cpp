/*
 * Picks faces, triangles and tetrahedra of a kernel mesh by their position relative to an
 * axis-aligned box, then registers or labels them. Faces and triangles are tested by their corners
 * against the closed box, tetrahedra by their centroid against the open one. A test can register
 * the sides of a box first and then label the tetrahedra within it.
 */
#include "support/region_fixtures.hpp"

#include <stdexcept>

#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/entity_creation.hpp"
#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"

namespace kyt::test {

using kernel::Kernel;
namespace KernelMesh = kernel::KernelMesh;

namespace {

const double* Point(const Kernel& k, int v) { return VertexPoint(k.mesh, v); }

bool InBox(const double* p, const Box& box) {
  for (int c = 0; c < 3; ++c) {
    if (p[c] < box[c] || p[c] > box[c + 3]) return false;
  }
  return true;
}

// The three points lie in the box and share one side plane of it.
bool OnOneSide(const Kernel& k, const int* face, const Box& box) {
  for (int i = 0; i < 3; ++i) {
    if (!InBox(Point(k, face[i]), box)) return false;
  }
  for (int c = 0; c < 3; ++c) {
    // The comparison is exact, so the box must be given with the very doubles of the lattice
    // planes. In a flat box both planes of one axis coincide.
    for (const double plane : {box[c], box[c + 3]}) {
      bool all = true;
      for (int i = 0; i < 3 && all; ++i) all = Point(k, face[i])[c] == plane;
      if (all) return true;
    }
  }
  return false;
}

}  // namespace

std::vector<int> RegisterBoxFaces(Kernel& k, const Box& box) {
  if (KernelMesh::BuildEdgeFaceHashes(k) != 0) throw std::bad_alloc();
  std::vector<int> made;
  const kernel::MeshStore& m = k.mesh;
  for (int t = 1; t <= m.tetraCount; ++t) {
    if (KernelMesh::IsTetraDeleted(k, t)) continue;
    const int* tv = TetraVertices(m, t);
    for (int f = 1; f <= 4; ++f) {
      const int face[3] = {tv[kernel::kFaceTableA[f][0] - 1], tv[kernel::kFaceTableA[f][1] - 1],
                           tv[kernel::kFaceTableA[f][2] - 1]};
      if (!OnOneSide(k, face, box)) continue;
      // Only the kind bits change and the other flags stay. This comes before the lookup, so
      // vertices of a triangle registered earlier get the surface kind too.
      for (const int v : face) k.mesh.vertexFlags[v - 1] = (k.mesh.vertexFlags[v - 1] & ~kernel::kVertexKindMask) | kernel::kKindSurface;
      // A face between two tetrahedra is met once from each, and the second visit finds the
      // triangle and stops here.
      if (KernelMesh::FindTriangle(k, face) != 0) continue;
      int id = 0;
      if (KernelMesh::NewTriangle(k, face, &id) != 0) throw std::bad_alloc();
      made.push_back(id);
    }
  }
  return made;
}

std::vector<int> TrianglesInside(const Kernel& k, const Box& box) {
  std::vector<int> out;
  for (int f = 1; f <= k.mesh.triangleCount; ++f) {
    if (KernelMesh::IsTriangleDeleted(k, f)) continue;
    const int* tv = TriangleVertices(k.mesh, f);
    if (InBox(Point(k, tv[0]), box) && InBox(Point(k, tv[1]), box) && InBox(Point(k, tv[2]), box)) out.push_back(f);
  }
  return out;
}

// A centroid exactly on a side counts as outside. The negated test also rejects a NaN coordinate.
bool TetraInside(const Kernel& k, int t, const Box& box) {
  const int* tv = TetraVertices(k.mesh, t);
  for (int c = 0; c < 3; ++c) {
    double s = 0;
    for (int i = 0; i < 4; ++i) s += Point(k, tv[i])[c];
    s /= 4;
    if (!(s > box[c] && s < box[c + 3])) return false;
  }
  return true;
}

std::vector<int> TetrahedraInside(const Kernel& k, const Box& box) {
  std::vector<int> out;
  for (int t = 1; t <= k.mesh.tetraCount; ++t) {
    if (!KernelMesh::IsTetraDeleted(k, t) && TetraInside(k, t, box)) out.push_back(t);
  }
  return out;
}

// Writes straight into tetraDomains, which must be allocated. Where boxes overlap, the last call
// wins.
void LabelInside(Kernel& k, const Box& box, int label) {
  for (const int t : TetrahedraInside(k, box)) k.mesh.tetraDomains[t - 1] = label;
}

// Tetrahedron t should hold all three vertices of f, since the side is read from their order in t.
int SideTowards(const Kernel& k, int t, int f) {
  const int* tv = TriangleVertices(k.mesh, f);
  return KernelMesh::TetraLocalPermutation(k, t, tv[0], tv[1], tv[2]) == 1 ? 0 : 1;
}

}  // namespace kyt::test
