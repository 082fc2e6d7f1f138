#pragma once
// One run of the B-rep consolidation: the composition of the tetrahedral mesh is built,
// its components are resolved, merged and reduced in passes, the rest get new domains,
// and the result is written back into the kernel; with the three job bodies of the step
// "Surface-Brep-Consolidation".
#include "foundation/kernel/kernel_fwd.hpp"
#include "surface/brep/composition.hpp"

namespace kyt::surface::BrepConsolidation {

// The passes over an identified composition, each closed by a level-1 line:
//  1. "Domain composition identified <n> components to resolve for <records> domains"
//     and "... identified <n> components that are potential artifacts";
//  2. ResolveComponent sweeps in id order while a sweep resolves one;
//  3. in triangle id order, two components across an active triangle resolved with the
//     same non-empty set (the one on side +1 without domain pending wrap) merge when the
//     face priorities allow it, the smaller volume into the larger (side +1 into side -1
//     on equal volumes); a refusal sends "  Components merge not allowed by face
//     priorities" in debug mode with "Verbose" above 1;
//  4. FindReductionTarget sweeps in id order, strict while they merge, then relaxed while
//     they merge;
//  5. every component still unresolved is resolved with {0}.
void ResolveComposition(Composition& c);

// In debug mode the level-1 count of the non-infinite domain records ("TOPO DOMAINS :
// EXPLICIT e IMPLICIT i ARTIFICIEL a"); nothing more when every record is infinite or
// implicit; else IdentifyComponents, ResolveComposition and FinalizeComposition.
void ConsolidateBrep(Composition& c);

// The step's jobs on the master kernel. Start: the checked volume measures, BREP domain
// mode, the domains invalidated. Do: ConsolidateBrep on a composition of its own, the
// volume topology exported before and after to the debug prefix + "_before_brep.meshb" /
// "_after_brep.meshb" in debug mode ("No default for debug prefix" without one). Stop:
// the inserted flags of the topo faces, edges and vertices cleared, then the forced
// compression of the tetrahedra, triangles, edges and vertices. Kernel errors as
// std::bad_alloc or KernelException.
void StartJob(Kernel& k);
void DoJob(Kernel& k);
void StopJob(Kernel& k);

}  // namespace kyt::surface::BrepConsolidation
