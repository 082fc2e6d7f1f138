#pragma once
// Routines of the two complex tables of the kernel mesh (layout in
// foundation/mesh/complex_table.hpp): building and growth, creation and deletion,
// attachment of tetrahedra or triangles, reading, vertex-list edits and the quality of a
// volume complex. Routines of the namespace KernelMesh: `KernelMesh::NewComplex(kernel, ...)`.
//
// Complex ids are 1-based and not checked unless stated: c must lie in 1..count of its
// table, and the table must exist, for every routine that takes a complex id.
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {

struct IntList;

namespace KernelMesh {
// --- building and growth: 0 or -5 (a failed build leaves no table).
int BuildComplexes(Kernel& k);
int BuildSurfaceComplexes(Kernel& k);
bool HasComplexes(const Kernel& k);
// Volume complexes in the table (deleted ones included), 0 without the table.
int ComplexCount(const Kernel& k);
int SurfaceComplexCount(const Kernel& k);
// The surface table exists and holds at least one element.
bool HasSurfaceComplexes(const Kernel& k);
// Room for n more elements or n more storage ints (the table is built when absent). A
// failed growth keeps the old arrays and capacity.
int ReserveComplexes(Kernel& k, int n);
int ReserveSurfaceComplexes(Kernel& k, int n);
int ReserveComplexVertexStorage(Kernel& k, int n);
int ReserveComplexTetraStorage(Kernel& k, int n);
int ReserveSurfaceComplexVertexStorage(Kernel& k, int n);
int ReserveSurfaceComplexTriangleStorage(Kernel& k, int n);

// --- creating, deleting, attaching.
// Appends an element of `kind` over n vertex ids (a polyhedron or polygon stores n
// first); builds the table when absent. The new id, 0 on failure.
int NewComplex(Kernel& k, int kind, const int* vertices, int n);
int NewSurfaceComplex(Kernel& k, int kind, const int* vertices, int n);
// Detaches the element's tetrahedra, zeroes its storage entries (counted as freed) and
// marks it deleted; the last element is dropped from the count. The surface twin is
// KernelMesh::DeleteSurfaceComplex.
void DeleteComplex(Kernel& k, int c);
// Replaces the attached list; n = 0 or null ids detaches. A detached tetrahedron gets
// complex 0 (unless it has been attached to another complex since), an attached one c;
// both lose their cached quality. 0, -5, or -1 for an id outside 1..count or a list for
// a deleted complex (nothing changed then). A replacement that runs out of memory keeps
// the old list; a plain detach reports a failed compaction of the freed storage.
int SetComplexTetras(Kernel& k, int c, const int* tetras, int n);
int SetSurfaceComplexTriangles(Kernel& k, int c, const int* triangles, int n);

// --- reading.
int GetComplexKind(const Kernel& k, int c);
int GetSurfaceComplexKind(const Kernel& k, int c);
int GetComplexReference(const Kernel& k, int c);
void SetComplexReference(Kernel& k, int c, int value);
int GetSurfaceComplexReference(const Kernel& k, int c);
void SetSurfaceComplexReference(Kernel& k, int c, int value);
bool IsComplexDeleted(const Kernel& k, int c);
bool IsSurfaceComplexDeleted(const Kernel& k, int c);
int ComplexFaceCount(const Kernel& k, int c);  // 0 for a polyhedron
int ComplexEdgeCount(const Kernel& k, int c);  // 0 for a polyhedron
// Lists are cleared first; 0, or -5 for a null list or a failed append.
int GetComplexVertices(const Kernel& k, int c, IntList* out);
int GetSurfaceComplexVertices(const Kernel& k, int c, IntList* out);
// Local face f (1-based) in the local order of the kind; a polyhedron has none.
int GetComplexFaceVertices(const Kernel& k, int c, int f, IntList* out);
// Local edge e's two vertices, (0, 0) for a polyhedron or an edge outside the kind.
int GetComplexEdge(const Kernel& k, int c, int e, int* pair);
// The local face holding the three vertices in the face's own orientation (an even
// permutation of their positions on it): its number in *face, with its vertices in
// `scratch`; 0 and an empty list when none matches.
int FindComplexFace(const Kernel& k, int c, const int* triple, IntList* scratch, int* face);
int GetComplexTetras(const Kernel& k, int c, IntList* out);
int GetSurfaceComplexTriangles(const Kernel& k, int c, IntList* out);
// The first attached tetrahedron (triangle), 0 when none.
int GetFirstTetraOfComplex(const Kernel& k, int c);
int GetFirstTriangleOfSurfaceComplex(const Kernel& k, int c);
// The first tetrahedron of t's complex: t itself outside complexes (or without the
// table), 0 when the complex has no attached list. The twin for triangles.
int GetComplexFirstTetra(const Kernel& k, int t);
int GetSurfaceComplexFirstTriangle(const Kernel& k, int t);
// t's complex, 0 for none or without the table.
int GetTetraComplex(const Kernel& k, int t);
int GetTetraComplexOut(const Kernel& k, int t, int* out);
int GetTriangleSurfaceComplex(const Kernel& k, int t);
bool ComplexHasVertex(const Kernel& k, int c, int v);
bool ComplexHasEdge(const Kernel& k, int c, const int* pair);

// --- vertex-list edits.
void ReplaceComplexVertex(Kernel& k, int c, int oldVertex, int newVertex);
// 1 when a triangle or quadrangle element repeats a vertex; always 0 for a polygon.
int SurfaceComplexHasRepeatedVertex(const Kernel& k, int c);
inline int IsSurfaceComplexDegenerate(const Kernel& k, int c) { return SurfaceComplexHasRepeatedVertex(k, c); }
// Every vertex id x becomes map[x].
void RenumberSurfaceComplexVertices(Kernel& k, int c, const int* map);
inline void RemapSurfaceComplexVertices(Kernel& k, int c, const int* map) { RenumberSurfaceComplexVertices(k, c, map); }
// Reverses the vertex list, which flips the element's orientation.
void ReverseSurfaceComplex(Kernel& k, int c);

// --- quality.
// Volume slot, then tetrahedron-quality slot of the installed measure set.
double EvaluateTetraQuality(Kernel& k, int a, int b, int c, int d);
// By kind on the stored vertices: tetrahedron, pyramid, prism and hexahedron through
// the installed measure set; 0.0 for any other kind or a missing slot.
double EvaluateComplexQuality(Kernel& k, int c);
// Cached in the quality cache entry of the first attached tetrahedron.
double GetComplexQuality(Kernel& k, int c);

// --- id storage compaction: drops the zeroed storage entries once at least a share
// `threshold` of the used ints is freed, and moves the offsets. 0 or -5.
int CompactComplexTetraIds(Kernel& k, double threshold);
int CompactSurfaceComplexTriangleIds(Kernel& k, double threshold);
}  // namespace KernelMesh

}  // namespace kyt::kernel
