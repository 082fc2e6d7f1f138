#pragma once
// Kernel-mesh queries and the one size writer and reader shared by the crack-front step,
// its vertex morph routine and the morph engine. Free functions of the open namespace
// kyt::volume::MorphMesh over the kernel (KernelMesh codes: 0, -1, -5).
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {
struct IntList;
}

namespace kyt::volume::MorphMesh {

// A free edge: its list of surface triangles holds exactly one triangle. The crack front
// is a chain of free edges. Needs the edge -> triangle lists.
bool IsFreeEdge(const kernel::Kernel& k, int e);
// Some incident edge of v holds exactly one surface triangle (a free edge); some holds a
// number other than two (v lies on a free or non-manifold edge: it is not plain). Need the
// vertex -> edge and edge -> triangle lists.
bool HasFreeEdge(const kernel::Kernel& k, int v);
bool HasOddEdge(const kernel::Kernel& k, int v);

// Appends to `out`, with a fresh triangle stamp, every triangle of the triangle lists of
// v's incident edges once, in the order of v's edge list and of each edge's list. Needs the
// vertex -> edge and edge -> triangle lists and the triangle marks. -1 for a null list or
// missing triangle marks, -5 when an append fails, else 0.
int CollectVertexTriangles(kernel::Kernel& k, int v, kernel::IntList* out);

// A triangle of the crack surface: a tetrahedron lies on each side of it and neither is in
// an infinite domain. A failed lookup counts as not interior.
bool IsInteriorTriangle(kernel::Kernel& k, int t);

// The isotropic target size of a vertex in kernel units. With one metric value per vertex
// it is that value; with six (a tensor) the writer stores the isotropic tensor of the size
// and the reader gives 1 / sqrt(m11), so that an anisotropic kernel gets a valid tensor
// rather than a size in its first slot. SetVertexSize passes SetVertexMetric's -1 up (no
// metric array, a bad id, a metric size other than 1 and 6); VertexSize gives -1.0 then.
int SetVertexSize(kernel::Kernel& k, int v, double size);
double VertexSize(kernel::Kernel& k, int v);

}  // namespace kyt::volume::MorphMesh
