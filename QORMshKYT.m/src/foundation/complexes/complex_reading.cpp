// Reading the complex tables (kinds, vertices, local faces and edges, attached lists,
// back-links) and editing the vertex lists.
#include <algorithm>

#include "foundation/complexes/complex_layout.hpp"
#include "foundation/complexes/complex_ops.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"

namespace kyt::kernel {
namespace {

using complexes::AttachedSpan;
using complexes::IdSpan;
using complexes::StoredKind;
using complexes::VertexSpan;

// Neither accessor tests the pointer, so the table must exist before a routine built on them is
// called. The back-link readers further down test it themselves.
const ComplexTable& Volume(const Kernel& k) { return *k.mesh.volumeComplexes; }
const ComplexTable& Surface(const Kernel& k) { return *k.mesh.surfaceComplexes; }

// Clears before copying, so a failed append leaves the entries copied so far in the list. An
// element without storage gives a null span of count 0 and thus an empty list with code 0.
int CopySpan(IdSpan span, IntList* out) {
  if (out == nullptr) return kNoMemory;
  IntList::Clear(out);
  for (int i = 0; i < span.count; ++i) {
    if (IntList::Append(out, span.first[i]) == 0) return kNoMemory;
  }
  return 0;
}

// For an empty span both ends are the same null pointer, so the search gives false without reading
// memory.
bool SpanHas(IdSpan span, int v) { return std::find(span.first, span.first + span.count, v) != span.first + span.count; }

// Position (1-based) of v in the list, 0 when absent.
int PositionIn(const IntList* list, int v) {
  for (int i = 0; i < list->count; ++i) {
    if (list->data[i] == v) return i + 1;
  }
  return 0;
}

}  // namespace

int KernelMesh::GetComplexKind(const Kernel& k, int c) { return StoredKind(Volume(k), c); }
int KernelMesh::GetSurfaceComplexKind(const Kernel& k, int c) { return StoredKind(Surface(k), c); }
int KernelMesh::GetComplexReference(const Kernel& k, int c) { return Volume(k).references[c - 1]; }
void KernelMesh::SetComplexReference(Kernel& k, int c, int value) { k.mesh.volumeComplexes->references[c - 1] = value; }
int KernelMesh::GetSurfaceComplexReference(const Kernel& k, int c) { return Surface(k).references[c - 1]; }
void KernelMesh::SetSurfaceComplexReference(Kernel& k, int c, int value) {
  k.mesh.surfaceComplexes->references[c - 1] = value;
}
// The deleted mark shares its entry with the kind, which is why kinds are read through the mask of
// StoredKind and this bit is tested separately.
bool KernelMesh::IsComplexDeleted(const Kernel& k, int c) { return (Volume(k).kinds[c - 1] & kComplexDeleted) != 0; }
bool KernelMesh::IsSurfaceComplexDeleted(const Kernel& k, int c) {
  return (Surface(k).kinds[c - 1] & kComplexDeleted) != 0;
}

// The kind indexes a table of five entries, so it must lie in 0..4.
int KernelMesh::ComplexFaceCount(const Kernel& k, int c) { return kComplexFaceCount[GetComplexKind(k, c)]; }
int KernelMesh::ComplexEdgeCount(const Kernel& k, int c) { return kComplexEdgeCount[GetComplexKind(k, c)]; }

int KernelMesh::GetComplexVertices(const Kernel& k, int c, IntList* out) {
  return CopySpan(VertexSpan(Volume(k), c, false), out);
}
int KernelMesh::GetSurfaceComplexVertices(const Kernel& k, int c, IntList* out) {
  return CopySpan(VertexSpan(Surface(k), c, true), out);
}

// Maps local positions to stored ids. For a prism storing 10 11 12 13 14 15, face 3 is (1, 4, 5,
// 2) and yields 10, 13, 14, 11.
int KernelMesh::GetComplexFaceVertices(const Kernel& k, int c, int f, IntList* out) {
  if (out == nullptr) return kNoMemory;
  IntList::Clear(out);
  const ComplexLocalFace* face = ComplexLocalFaceOf(GetComplexKind(k, c), f);
  const IdSpan v = VertexSpan(Volume(k), c, false);
  // A face outside the kind also returns 0, so callers tell it from a real face by the empty list,
  // not by the code.
  if (face == nullptr || v.first == nullptr) return 0;
  for (int i = 0; i < face->size; ++i) {
    if (IntList::Append(out, v.first[face->v[i] - 1]) == 0) return kNoMemory;
  }
  return 0;
}

// The pair is zeroed before any lookup, so (0, 0) is what remains when there is no such edge. For
// a hexahedron storing 20..27, edge 5 is (8, 7) and yields 27, 26.
int KernelMesh::GetComplexEdge(const Kernel& k, int c, int e, int* pair) {
  if (pair == nullptr) return kFailed;
  pair[0] = pair[1] = 0;
  const int* edge = ComplexLocalEdgeOf(GetComplexKind(k, c), e);
  const IdSpan v = VertexSpan(Volume(k), c, false);
  if (edge == nullptr || v.first == nullptr) return 0;
  pair[0] = v.first[edge[0] - 1];
  pair[1] = v.first[edge[1] - 1];
  return 0;
}

// The scratch list doubles as a result: on a match it still holds the face just tested.
int KernelMesh::FindComplexFace(const Kernel& k, int c, const int* triple, IntList* scratch, int* face) {
  if (scratch == nullptr || triple == nullptr || face == nullptr) return kNoMemory;
  *face = 0;
  const int faces = ComplexFaceCount(k, c);
  for (int f = 1; f <= faces; ++f) {
    const int code = GetComplexFaceVertices(k, c, f, scratch);
    if (code != 0) return code;
    const int p[3] = {PositionIn(scratch, triple[0]), PositionIn(scratch, triple[1]), PositionIn(scratch, triple[2])};
    // A vertex missing from this face rules the face out, whatever the order of the other two.
    if (p[0] == 0 || p[1] == 0 || p[2] == 0) continue;
    // An even number of inversions: the triple runs the way the face does.
    const int inversions = (p[0] > p[1]) + (p[0] > p[2]) + (p[1] > p[2]);
    // Positions 2, 3, 1 have two inversions and match, as a rotation should; 2, 1, 3 have one and
    // run the other way, so the search moves on to the next face.
    if (inversions % 2 == 0) {
      *face = f;
      return 0;
    }
  }
  // Without this the list would still hold the last face tried and look like a match.
  IntList::Clear(scratch);
  return 0;
}

int KernelMesh::GetComplexTetras(const Kernel& k, int c, IntList* out) {
  return CopySpan(AttachedSpan(Volume(k), c), out);
}
int KernelMesh::GetSurfaceComplexTriangles(const Kernel& k, int c, IntList* out) {
  return CopySpan(AttachedSpan(Surface(k), c), out);
}

int KernelMesh::GetFirstTetraOfComplex(const Kernel& k, int c) {
  const IdSpan s = AttachedSpan(Volume(k), c);
  return s.count > 0 ? s.first[0] : 0;
}
int KernelMesh::GetFirstTriangleOfSurfaceComplex(const Kernel& k, int c) {
  const IdSpan s = AttachedSpan(Surface(k), c);
  return s.count > 0 ? s.first[0] : 0;
}

// An id that GetTetraComplex finds out of range also counts as outside complexes and comes back
// unchanged.
int KernelMesh::GetComplexFirstTetra(const Kernel& k, int t) {
  const int c = GetTetraComplex(k, t);
  return c == 0 ? t : GetFirstTetraOfComplex(k, c);
}
int KernelMesh::GetSurfaceComplexFirstTriangle(const Kernel& k, int t) {
  const int c = GetTriangleSurfaceComplex(k, t);
  return c == 0 ? t : GetFirstTriangleOfSurfaceComplex(k, c);
}

int KernelMesh::GetTetraComplex(const Kernel& k, int t) {
  const ComplexTable* table = k.mesh.volumeComplexes;
  // The bound is the capacity, not the number of tetrahedra in use. The back-link array is indexed
  // by t itself, unlike the per-complex arrays, which use c - 1.
  if (table == nullptr || table->elementComplex == nullptr || t < 1 || t > k.mesh.tetraCapacity) return 0;
  return table->elementComplex[t];
}
int KernelMesh::GetTetraComplexOut(const Kernel& k, int t, int* out) {
  if (out == nullptr) return kFailed;
  *out = GetTetraComplex(k, t);
  return 0;
}
int KernelMesh::GetTriangleSurfaceComplex(const Kernel& k, int t) {
  const MeshStore& m = k.mesh;
  // Triangle back-links live in the mesh store rather than in the complex table, so both pointers
  // are tested.
  if (m.surfaceComplexes == nullptr || m.triangleSurfaceComplex == nullptr || t < 1 || t > m.triangleCapacity) return 0;
  return TriangleSurfaceComplex(m, t);
}

bool KernelMesh::ComplexHasVertex(const Kernel& k, int c, int v) { return SpanHas(VertexSpan(Volume(k), c, false), v); }
// True when both ends are among the element's vertices, whether or not a local edge joins them.
bool KernelMesh::ComplexHasEdge(const Kernel& k, int c, const int* pair) {
  const IdSpan s = VertexSpan(Volume(k), c, false);
  return pair != nullptr && SpanHas(s, pair[0]) && SpanHas(s, pair[1]);
}

// Replaces every occurrence in place, so the list keeps its length; the attached tetrahedra are
// not touched.
void KernelMesh::ReplaceComplexVertex(Kernel& k, int c, int oldVertex, int newVertex) {
  const IdSpan s = VertexSpan(Volume(k), c, false);
  std::replace(s.first, s.first + s.count, oldVertex, newVertex);
}

int KernelMesh::SurfaceComplexHasRepeatedVertex(const Kernel& k, int c) {
  if (GetSurfaceComplexKind(k, c) == kSurfaceComplexPolygon) return 0;
  const IdSpan s = VertexSpan(Surface(k), c, true);
  // Polygons have left by now, so at most four vertices remain and the scan compares six pairs at
  // most. The list 7, 9, 7 is caught at i = 0, j = 2.
  for (int i = 0; i < s.count; ++i) {
    for (int j = i + 1; j < s.count; ++j) {
      if (s.first[i] == s.first[j]) return 1;
    }
  }
  return 0;
}

void KernelMesh::RenumberSurfaceComplexVertices(Kernel& k, int c, const int* map) {
  if (map == nullptr) return;
  const IdSpan s = VertexSpan(Surface(k), c, true);
  // The map is indexed by the old vertex id and must cover each id stored here. Every entry is
  // mapped once from its old value, so a map that swaps 5 and 8 turns 5, 8 into 8, 5.
  for (int i = 0; i < s.count; ++i) s.first[i] = map[s.first[i]];
}

// The span leaves out a polygon's count entry, so the stored size stays in place while 1, 2, 3, 4
// becomes 4, 3, 2, 1. A second call restores the list.
void KernelMesh::ReverseSurfaceComplex(Kernel& k, int c) {
  const IdSpan s = VertexSpan(Surface(k), c, true);
  std::reverse(s.first, s.first + s.count);
}

}  // namespace kyt::kernel
