#pragma once
// The elementary operations on one face shared by two tetrahedra: the 2-3 face swap and
// its acceptance test, the split of a face at a vertex (two tetrahedra become six, one
// becomes three on the hull), and the repair that moves the five vertices of a face pair
// until its swap is valid and then swaps. Also the small lookups the edge and face
// operators share. Routines of the namespace KernelMesh: `KernelMesh::SwapTetraFace(&ref, ...)`.
//
// Local face k (1..4) of a tetrahedron is opposite its local vertex k; its vertices are
// row k of kFaceTableA (normal into the tetrahedron), so that (x, y, z, vertex k) is
// positive. Its neighbour is neighbour slot k.
//
// Preconditions: tetra neighbours exist (-1 otherwise). Vertex links, incident counts,
// measure caches, flags, labels, byte stamps and marks are kept up to date when present.
// A volume and a quality function must be installed (KernelMesh::UseDefaultMeasures).
//
// Codes: 0 (the out-value says whether the mesh changed), -1 bad argument or missing
// array, -5 out of memory, or the code of a failing callee. Refusals return 0 with the
// out-value 0 and the mesh untouched.
#include "foundation/kernel/kernel_fwd.hpp"
#include "kernel/operations/kernel_ref.hpp"

namespace kyt::kernel {

struct ShellSwapOptions;

// Classifies segment [p, q] against triangle (a, b, c): 0 no crossing (both ends strictly
// on one side, or passing beside the triangle); 1.0 a clean crossing of its interior; 0.5
// a touch of its plane, a crossing exactly on a side, or a segment in its plane; 0.75 v,
// 0.5 v and 0.25 v (v = 1.0 for a crossing, 0.5 for a touch) for crossings within the
// numerical tolerance just inside, on, or just outside the triangle's border. `context`
// is not read.
double SegmentTriangleIntersection(const void* context, const double* p, const double* q, const double* a,
                                   const double* b, const double* c);

namespace KernelMesh {
// --- lookups
// Entry of the pair (either order) in the kernel's edge key table; 0 when absent or
// when the table does not exist.
int HasEdgeKey(const Kernel& k, int a, int b);
// Entry of the triple (any order) in the kernel's triangle key table; 0 likewise.
int HasTriangleKey(const Kernel& k, int a, int b, int c);
// The stored triangle of three surface vertices, but 0 when one of its sides is a
// stored edge with a recorded split vertex.
int FindUnsplitTriangle(const Kernel& k, int a, int b, int c);
// Copies the tetra flag byte and the domain label of `source` to `target` (each when
// its array exists). 0.
int CopyTetraFlagsAndLabel(Kernel& k, int source, int target);

// --- the 2-3 swap
// Acceptance of replacing (a, b, c, d) and (c, b, a, e), with face = (a, b, c) and
// apexes = (d, e), by N1 = (a, d, b, e), N2 = (b, d, c, e), N3 = (c, d, a, e). t1 and t2
// are the two old tetrahedra, or 0 when not given (then the old measures are computed
// from the vertices and the test that edge (d, e) exists elsewhere is skipped). That
// test walks the tetrahedra around the five vertices only when the smallest new volume
// is within the vertices' volume tolerance; it needs the vertex and tetra marks, and a
// nearly flat swap is refused without them.
// `volumes` and `qualities` receive the measures of N1, N2, N3 (qualities -2.0 when no
// quality bar applies). 1 when acceptable; 0 otherwise, also for a null pointer or
// when memory runs out.
int FindFaceSwap(KernelRef* ref, const int* face, const int* apexes, int t1, int t2,
                 const ShellSwapOptions* options, double* volumes, double* qualities);
int FindFaceSwapDefault(KernelRef* ref, const int* face, const int* apexes,
                        const ShellSwapOptions* options);

// Swaps local face k of t1 with its neighbour t2: with (x, y, z) row k of the face table,
// a = y, b = z, c = x and d = t1's vertex k, e = t2's apex, t1 becomes (a, d, b, e), t2
// (b, d, c, e) and a new slot (c, d, a, e). Counts one "tetra face swapped" attempt and,
// when done, one success. `tagFilter` (non-zero): both tetrahedra must carry it as byte
// stamp, and the new one receives it. `tetraLabel` (non-zero): written as byte mark of
// the three tetrahedra's complex representatives. Refuses locked tetrahedra, tetrahedra
// of complexes, different domain labels or infinite-domain membership, a face in the
// triangle work set and, with kShellRefuseSurfaceFace, a stored unsplit surface
// triangle.
int SwapTetraFace(KernelRef* ref, int t1, int k, int tagFilter, int tetraLabel,
                  const ShellSwapOptions* options, int* swapped);
int SwapTetraFaceWithTag(KernelRef* ref, int t1, int k, int tagFilter, const ShellSwapOptions* options,
                         int* swapped);
int SwapTetraFaceDefault(KernelRef* ref, int t1, int k, const ShellSwapOptions* options, int* swapped);

// --- the face split
// Splits local face k of t1 at vertex p (normally just added on the face; it must not
// belong to any tetrahedron yet): t1 gives way to three tetrahedra on p and, when the
// face has a neighbour t2, t2 to three more. The new tetrahedra copy the flags and
// domain label of the one they replace; both old slots become free. Each new volume
// must reach min(smallest old volume, max(volume floor, 0)), raised to volume factor x
// smallest old volume when the factor is positive. With a tag filter both tetrahedra
// must carry it as byte stamp (a hull face is then refused). A stored surface triangle
// on the face is refused when frozen or with kShellRefuseSurfaceFace. On -5 nothing
// has changed.
int SplitTetraFace(KernelRef* ref, int t1, int k, int p, int tagFilter, const ShellSwapOptions* options,
                   int* split);

// --- the repair
// Moves the non-surface vertices among the five of the face pair (local face k of t1
// and its neighbour) by small randomised steps until the three tetrahedra of the swap
// are no thinner than the required volume, then swaps. With both segment ends p and q
// given, no move may lower the face's classification against [p, q]. `done` is 1 when
// the swap was reached and returned 0, `swapped` 1 when it was made. Returns the code
// of the last failing move when the deficit remains, else the swap's code. The name
// other steps call it by is SwapFacesAlongSegment.
int RepairAndSwapFace(KernelRef* ref, int t1, int k, const double* p, const double* q,
                      const ShellSwapOptions* options, int* done, int* swapped);
inline int SwapFacesAlongSegment(KernelRef* ref, int t1, int k, const double* p, const double* q,
                                 const ShellSwapOptions* options, int* done, int* swapped) {
  return RepairAndSwapFace(ref, t1, k, p, q, options, done, swapped);
}
}  // namespace KernelMesh

}  // namespace kyt::kernel
