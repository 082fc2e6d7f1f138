#pragma once
// Region growth over tetra neighbours, the wrap steps' component flood and inside/outside
// byte stamping.
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {

struct IntList;

// The required class of a flood that takes every class.
inline constexpr int kAnyTetraClass = -1;

namespace KernelMesh {
// Grows the seed list in place across faces that carry no stored triangle, staying in
// the first seed's domain label. Needs the neighbours. 0, -1 (null list, seed out of
// range, no neighbours), -5.
int GrowTetraRegion(Kernel& k, IntList* seeds);
// The flood of one tetrahedral component for the wrap steps. The seed list grows in
// place, walked in order while it grows, with every tetrahedron reachable from the seeds
// through faces without a live stored triangle (face cache when kept, else the surface
// lookup), and with `crossArtificial` also through a face whose live triangle is stored
// under its three vertices and valid (KernelMesh::IsTriangleValid: its named side domains
// all entirely artificial). Never entered: a free slot, a tetrahedron of `stop` and, with
// `classes` (one int per tetrahedron, indexed by id: classes[t]), one of another class
// than `requiredClass` (unless kAnyTetraClass), of class 4 to 7 under `skipNonDomain`, 2
// or 3 under `skipDomain`, 5 or 6 under `skipGap`. Needs the neighbours; takes two
// tetrahedron stamps (the marks requested first). An empty list gives 0 at once; -1
// without a seed list, without neighbours or for an id of the seed or stop list outside
// 1..count, else 0; std::bad_alloc when the list or the marks cannot be had (what was
// appended stays).
int FloodTetraComponent(Kernel& k, IntList* seeds, const IntList* stop, const int* classes, int requiredClass,
                        bool skipNonDomain, bool skipDomain, bool skipGap, bool crossArtificial);
// Whether local face `face` of tetrahedron t is open to the wrap floods: it carries no
// live stored triangle, or, with `crossArtificial`, a valid one (KernelMesh::IsTriangleValid).
bool IsTetraFaceOpen(Kernel& k, int t, int face, bool crossArtificial);
// The older engine's form: FloodTetraComponent(k, list, none, classes, kAnyTetraClass,
// skipClasses, false, false, crossArtificial).
int GrowWrapRegion(Kernel& k, IntList* list, const int* classes, bool skipClasses, bool crossArtificial);
// Stamps every live tetra with the outside byte stamp when its domain is infinite,
// else the inside one; done once until ResetByteStamps. Needs the byte stamps and the
// domain labels: -1 without them, else 0.
int MarkInsideTetras(Kernel& k);
}  // namespace KernelMesh

}  // namespace kyt::kernel
