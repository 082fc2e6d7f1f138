#pragma once
// Removal of undesired wrap components. After the precise wrap, the tetrahedron classes of
// a mode run may still describe pockets that would give useless surface pieces: bubbles of
// one class group enclosed in the other with no input surface around them, tiny domain
// pieces of an internal wrap touching no lid face, and, in the external wrap, non-domain
// pockets that are openings larger than the allowed hole. Components grow through open
// faces (no live triangle, or an artificial one) and an undesired one is reclassified as a
// whole. The class arrays must cover every tetrahedron slot of the kernel.
#include "foundation/kernel/kernel_fwd.hpp"
#include "surface/wrapping/model/wrap_classes.hpp"
#include "surface/wrapping/model/wrap_context.hpp"

namespace kyt::kernel {

struct IntList;

namespace NewWrap {
// 0, or the non-zero result of a component flood (returned at once; reclassifications
// made before stay); -1 when the class array does not cover the kernel's tetrahedra.
// std::bad_alloc when the list cannot be made or grown; KernelException "No default for
// version" when the kernel version is unset (read for every component).
int RemoveUndesiredDomainComponents(WrapContext& context);
}  // namespace NewWrap

namespace VSWWrap {
// The older engine's component flood. The list grows in place with the live tetrahedra
// reached through faces without a live triangle (and through artificial ones with
// `crossArtificial`), staying inside `region` when one is given. With `classes` (indexed
// by tetrahedron id, covering every slot) a tetrahedron is entered only when c1 = c2 = c3
// = 0 or its class is one of them, and, under `excludeGap`, when its class is not
// GapAdjacent and, with "PreciseWrapGapRefinement" set at load time, not InGap. -1
// without a list, without neighbours or for an id of the lists outside the tetrahedra;
// 0 for an empty list, else 0. std::bad_alloc when the list or the marks cannot grow.
int FloodTetraComponent(Kernel& k, IntList* list, const IntList* region, const int* classes, int c1, int c2, int c3,
                        bool excludeGap, bool crossArtificial);

// The older engine's removal over the fields of a mode run it reads: the tetrahedron
// classes (classCount + 1 entries, entry 0 the outside; null: no class filter, and nothing
// to reclassify) and the run's mode. Bubbles are reclassified, and in the internal mode
// every domain component without a DomainDefinitely or NonDomainDefinitely tetrahedron
// becomes NonDomain. Same contract as the newer engine's (no version read).
int remove_volumes_enclosed_by_created_faces(Kernel& k, int* classes, int classCount, OldWrapMode mode);
}  // namespace VSWWrap

}  // namespace kyt::kernel
