#pragma once
// The class operations a mode run of the newer wrap engine chains between its
// classification steps: fill the unclassified tetrahedra, seed the definite classes from
// the box and the seed lists, mark what the domain seeds cannot reach, grow the definite
// domain, turn triangle side classes into tetrahedron classes and merge a run's classes
// into the job classes. Every operation returns 0 on success and throws std::bad_alloc
// when an allocation fails; none writes past a class array's count.
#include "foundation/kernel/kernel_fwd.hpp"
#include "surface/wrapping/model/gap_boundary_context.hpp"
#include "surface/wrapping/model/wrap_context.hpp"
#include "surface/wrapping/model/wrap_job_state.hpp"

namespace kyt::kernel {

// Whether tetrahedron t touches the kernel box: one of its vertices is a box vertex
// (kind 0), or is no surface vertex and lies outside the stored box widened by ten times
// the scaled numerical resolution.
bool TouchesWrapBox(const Kernel& k, int t);

namespace NewWrap {

// Every live Unclassified tetrahedron becomes `tetraClass`.
int FillUnclassified(WrapContext& context, int tetraClass);
// External modes: entry 0 (the outside) and every live box-touching tetrahedron become
// DomainDefinitely. Other modes: every live domain seed does.
int MarkDomainSeeds(WrapContext& context);
// Floods from the live DomainDefinitely tetrahedra (external modes) or the live domain
// seeds (other modes, where every box-touching tetrahedron first becomes
// NonDomainDefinitely) through faces without a live triangle (and through all-artificial
// triangles when the context skips them); what the flood misses and the non-domain seeds
// become NonDomainDefinitely unless DomainDefinitely. The flood's result (a failure
// changes nothing after the box rule).
int MarkUnreachable(WrapContext& context);
// Floods from the live domain seeds, never entering a non-domain tetrahedron; every
// reached Domain tetrahedron becomes DomainDefinitely. The flood's result.
int GrowDefiniteDomain(WrapContext& context);
// Turns the side classes of the surface triangles into classes of the tetrahedra behind
// them (Gap: GapAdjacent; PotentiallyGap: NonDomain; NotGap: DomainDefinitely for a
// Domain tetrahedron, and for the Domain tetrahedra of the shell of an edge whose every
// triangle is NotGap on both sides). Definite tetrahedra are left alone. The last result
// of the edge-list build, the tetrahedron lookups and the shell builds; the kernel's
// edge-to-triangle lists are freed at the end.
int PropagateSideClasses(WrapContext& context);
// Merges the run's classes into the job classes, tetrahedron by tetrahedron: an
// Unclassified job entry takes the run's class, a non-domain one takes a domain class of
// the run. -1 for a missing wrap context.
int MergeIntoJob(WrapJobState& job, const WrapContext* wrap);

}  // namespace NewWrap
}  // namespace kyt::kernel
