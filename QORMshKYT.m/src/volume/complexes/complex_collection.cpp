// Strategy 0 of the complex insertion: the search for tetrahedra of the mesh that fill
// the current complex exactly, and the recording of such a set as its tetra list.
#include "foundation/complexes/complex_ops.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "kernel/operations/location/tetra_lookups.hpp"
#include "volume/complexes/complex_inserter.hpp"

namespace kyt::volume {

using kernel::IntList;
using kernel::Kernel;
using kernel::KeyTable1;
using kernel::TopoModel;
namespace KernelMesh = kernel::KernelMesh;

namespace {

// Tetrahedra the flood may add beyond those seen from the faces.
constexpr int kMaxFloodAdditions = 9;

// A tetrahedron the complex may take: live, of a finite domain and of no complex.
bool Takeable(const Kernel& k, int t) {
  return t != 0 && !TopoModel::IsTetraInInfiniteDomain(k, t) && KernelMesh::GetTetraComplex(k, t) == 0;
}

// Adds t to the set (repeats ignored); 0 or -5.
int AddToSet(KeyTable1* set, int t) { return KeyTable1::FindOrInsert(set, &t) != 0 ? 0 : kNoMemory; }

// Looks up the tetrahedra holding the triangles of one triangulation of a face on the
// complex's side; they join the set until the first triangle that fails. `passed` 1 when
// every triangle passed.
int CollectTriangulation(ComplexWork& w, const int (*triangles)[3], int n, int* passed) {
  Kernel& k = *w.kernel;
  *passed = 0;
  for (int i = 0; i < n; ++i) {
    int t = 0;
    KYT_CHECK(KernelMesh::FindTetraWithTriangle(k, triangles[i][0], triangles[i][1], triangles[i][2], 0, &t));
    if (!Takeable(k, t)) return 0;
    KYT_CHECK(AddToSet(w.tetraSet, t));
  }
  *passed = 1;
  return 0;
}

// Collects the tetrahedra on the complex's faces: a face is present when one of its
// triangulations (both tried for a quadrilateral) has a takeable tetrahedron on every
// triangle; present faces go into the face set.
int CollectFaceTetras(ComplexWork& w) {
  Kernel& k = *w.kernel;
  const int faces = KernelMesh::ComplexFaceCount(k, w.complex);
  for (int f = 1; f <= faces; ++f) {
    KYT_CHECK(KernelMesh::GetComplexFaceVertices(k, w.complex, f, w.faceVertices));
    const int* q = w.faceVertices->data;
    int present = 0;
    if (w.faceVertices->count == 3) {
      const int single[1][3] = {{q[0], q[1], q[2]}};
      KYT_CHECK(CollectTriangulation(w, single, 1, &present));
    } else if (w.faceVertices->count == 4) {
      const int diagonal1[2][3] = {{q[0], q[1], q[2]}, {q[2], q[3], q[0]}};
      const int diagonal2[2][3] = {{q[3], q[0], q[1]}, {q[1], q[2], q[3]}};
      int second = 0;
      KYT_CHECK(CollectTriangulation(w, diagonal1, 2, &present));
      KYT_CHECK(CollectTriangulation(w, diagonal2, 2, &second));
      present |= second;
    }
    if (present) KYT_CHECK(AddToSet(w.faceSet, f));
  }
  return 0;
}

// Grows the set across every face of its tetrahedra that is not a complex face, until
// no such face leads outside the set. `closed` 0 when the growth meets the mesh
// boundary, another complex, an infinite domain or the addition cap.
int FloodInside(ComplexWork& w, int* closed) {
  Kernel& k = *w.kernel;
  const kernel::MeshStore& m = k.mesh;
  *closed = 0;
  int added = 0;
  bool grown = true;
  while (grown) {
    grown = false;
    for (int i = 1; i <= w.tetraSet->count && !grown; ++i) {
      const int t = w.tetraSet->keys[i];
      const int* tv = TetraVertices(m, t);
      for (int f = 1; f <= 4; ++f) {
        const int n = TetraNeighbours(m, t)[f - 1];
        if (n != 0 && KeyTable1::Find(w.tetraSet, &n) != 0) continue;
        const int face[3] = {tv[kernel::kFaceTableA[f][0] - 1], tv[kernel::kFaceTableA[f][1] - 1],
                             tv[kernel::kFaceTableA[f][2] - 1]};
        int complexFace = 0;
        KYT_CHECK(KernelMesh::FindComplexFace(k, w.complex, face, w.scratch, &complexFace));
        if (complexFace != 0) continue;
        if (!Takeable(k, n) || ++added > kMaxFloodAdditions) return 0;
        KYT_CHECK(AddToSet(w.tetraSet, n));
        grown = true;  // restart from the first member
        break;
      }
    }
  }
  *closed = 1;
  return 0;
}

}  // namespace

int ComplexInserter::CollectComplexTetras(ComplexWork& w, int* found) {
  *found = 0;
  KeyTable1::Clear(w.tetraSet);
  KeyTable1::Clear(w.faceSet);
  KYT_CHECK(CollectFaceTetras(w));
  if (w.faceSet->count != KernelMesh::ComplexFaceCount(*w.kernel, w.complex) || w.tetraSet->count == 0) return 0;
  return FloodInside(w, found);
}

int ComplexInserter::TakeComplex(ComplexWork& w, int* taken) {
  *taken = 0;
  int found = 0;
  KYT_CHECK(CollectComplexTetras(w, &found));
  if (!found) return 0;
  IntList::Clear(w.tetras);
  for (int i = 1; i <= w.tetraSet->count; ++i) {
    if (IntList::Append(w.tetras, w.tetraSet->keys[i]) == 0) return kNoMemory;
  }
  KYT_CHECK(KernelMesh::SetComplexTetras(*w.kernel, w.complex, w.tetras->data, w.tetras->count));
  *taken = 1;
  return 0;
}

}  // namespace kyt::volume
