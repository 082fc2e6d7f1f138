#pragma once
// The merge of one component into another, with the record of the face associations
// the finalization composes topo faces from; the finalization, which writes the decided
// domains back into the kernel; and the two triangle operations they share.
#include <cstddef>

#include "surface/brep/composition.hpp"

namespace kyt::surface::BrepConsolidation {

// The most topo faces a merge tracks one by one.
inline constexpr std::size_t kMaxTrackedFaces = 144;

// True when T is already inactive (or past the tables), has no valid topo face, lies on
// a face of priority 0, or the domain priority of the component on either side is above
// that face priority; false when its face priority protects it.
bool CanDeactivateTriangle(Composition& c, int T);

// Removes T from the kernel. Each side edge of two surface vertices that T alone still
// holds is flagged implicit first, so the removal drops it; each vertex of T left without
// edge becomes kind 5. Builds the edge -> triangle and vertex -> edge lists when absent.
// Kernel errors as std::bad_alloc or KernelException.
void RemoveCompositionTriangle(Composition& c, int T);

// Gives kind 5 to each of the vertices that has no edge left: in its flag byte bit 2 is
// cleared and bits 1 and 4 are set, so a surface vertex (kind 3) becomes kind 5, the
// other bits kept. Reads the vertex -> edge lists.
void MarkVerticesWithoutEdges(Kernel& k, const int (&vertices)[3]);

// Folds component s into t. With F the topo faces (0 for none) of s's active boundary
// triangles that do not face t, and S the active boundary triangles of s that have t on
// a side: when F holds 1 to 144 faces, one tracked set per face of F (shared S, remaining
// the other active boundary triangles of s on that face, both reserved to their size);
// otherwise one untracked set (shared S, remaining all the others, both shrunk) and a
// level-2 line "  component merge performed with limited associativity tracking (...)".
// Then t takes s's tetrahedra, volume and boundary sides (and the triangle components
// follow), the triangles of S that CanDeactivateTriangle allows stop being active, the
// neighbours of s become t's, and s is no longer active (its domain sets untouched).
// Debug mode logs the merge and the deactivation count at level 2. std::length_error
// "list too long" when the tracking list cannot grow.
void MergeComponents(Composition& c, int s, int t);

// Writes the composition into the kernel, in this order:
//  - every domain's inserted flag is cleared;
//  - each active component but the outside resolved with only new-domain ids ({0}) gets
//    a new empty domain on all its boundary sides;
//  - each other active component resolved with a non-empty set gets its target domain:
//    its one domain (a new parent of it when an earlier component already took it) or a
//    new parent of all of them in set order; its sides take it, except with a domain
//    pending wrap in the set, where only the sides labelled with a valid regular-like
//    domain (not the target, not pending wrap, not artificial) are cleared to 0;
//  - the components left (unresolved or with an empty set) have such labels cleared too;
//  - the domains used get their inserted flag, except pending-wrap ones, and artificial
//    ones when some component is to wrap;
//  - each tracked set of the merges gives a topo face composed of the faces of its
//    shared and still-active remaining triangles, which its remaining triangles take
//    (their old faces and side edges lose their inserted flags);
//  - the inactive triangles are removed, then the live triangles inside one component
//    resolved with domains (but neither infinite nor pending wrap) that
//    CanDeactivateTriangle lets go.
// Three level-1 lines give the counts ("Domain composition merged ...", "... removed
// ...", "... finalized ..."). Kernel errors as std::bad_alloc or KernelException; what
// was written or removed before stays.
void FinalizeComposition(Composition& c);

}  // namespace kyt::surface::BrepConsolidation
