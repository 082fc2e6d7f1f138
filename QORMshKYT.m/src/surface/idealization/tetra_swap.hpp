#pragma once
// Handing selected tetrahedra over to the subdomain beyond their surface triangles, front
// by front from the selection's boundary inward, with the triangles following the labels.
//
// A face is a vertex triple. A selection S is a KeyTable1 of tetrahedron ids; a handed
// over tetrahedron leaves S, so what is left in S at the end was reached by no front.
// Every routine returns 0, -1 for a missing argument, -5 when memory runs out, else the
// failing call's code; a failure leaves the labels and triangles changed before it.
// The triangle removals throw as RemoveTriangleWithMarks does.
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {

struct KeyTable1;
struct KeyTable3;

namespace KernelMesh {
// Hands the tetrahedra of S (all of label `label`) over. The boundary faces F of S (faces
// of members whose neighbour is missing or not in S, in S order and faces 1 to 4) are
// collected first, and G, those of F without a stored surface triangle. The first front
// swaps across the triangle faces of F, every later front across the faces the previous
// one produced, while S is not empty. At the end a face of G that gained a triangle with
// one label on both sides loses it. The handover regularizes the internal surfaces when
// the kernel's idealizationRegularizeInternalSurfaces option is set, else keeps them.
// `tolerance` is the caller's geometric tolerance; the handover is purely topological.
int SwapSelectedTetras(Kernel& k, double tolerance, KeyTable1* selection, int label);

// One handover of tetrahedron s across its face f (which must be a face of s), its new
// boundary faces added to `front`. Regularizing: s takes the label beyond f, faces toward
// that label lose their triangles, every other face gets one (in f's topological face).
int SwapTetraRegularized(Kernel& k, const int* face, int s, KeyTable1* selection, KeyTable3* front);
// Keeping the surface: the triangles of s are kept unless the triangle counts around the
// edges between f and the other triangle faces show a lone fold (see the .cpp); every face
// without a triangle gets one, whatever lies beyond it.
int SwapTetraKeepingSurface(Kernel& k, const int* face, int s, KeyTable1* selection, KeyTable3* front);

// Removes triangle t: a side edge of two surface vertices that held only t is marked
// kEdgeImplicit (and goes with the removal), a vertex left with no edge gets kind 5.
// Needs the edge -> triangle lists. Throws std::bad_alloc when the removal runs out of
// memory and KernelException "A KYT Legacy kernel error occurred" on any other failure.
void RemoveTriangleWithMarks(Kernel& k, int t);
// The same, then the surface complex that held t is deleted (the removal already does it
// when the complex is live). Returns 0.
int RemoveTriangleAndComplex(Kernel& k, int t);
}  // namespace KernelMesh

}  // namespace kyt::kernel
