#pragma once
// The mode runs of the older wrap engine: one run wraps the outside of the model (the
// maximum-hole-closure pass and the external wrap), the inside of one topological domain
// (the internal wrap) or, for the boundary recovery, one explicit domain from its start
// and outside lists (the corrective wrap), on a context of its own; its classes are then
// merged into the job classes (all modes but the corrective one).
#include <functional>

#include "surface/wrapping/model/vsw_wrap_components.hpp"
#include "surface/wrapping/model/vsw_wrap_context.hpp"

namespace kyt::kernel {

struct IntList;

namespace VSWWrap {

// Where a test stands in for the core of a mode run: `core`, when set, runs in place of
// RunCore on the run's context.
struct WrapModeSeam {
  std::function<int(VSWWrapContext&)> core;
};

// External modes: entry 0 (the outside) and every live box-touching tetrahedron become
// DomainDefinitely. Internal and corrective modes: every live entry of the start list
// does. 0.
int MarkDomainSeeds(VSWWrapContext& context);
// Floods from the live DomainDefinitely tetrahedra (external modes) or the live start
// entries (the others, where every box-touching tetrahedron first becomes
// NonDomainDefinitely) through faces without a live triangle (and through artificial
// ones when the context skips them); what the flood misses and the outside list's
// tetrahedra become NonDomainDefinitely unless DomainDefinitely. The flood's result.
int MarkUnreachable(VSWWrapContext& context);

// The run's classes into the job classes, for every live tetrahedron: an Unclassified job
// entry takes the run's class; a non-domain one (NonDomain, GapAdjacent,
// NonDomainDefinitely, and InGap with "PreciseWrapGapRefinement" set at load) takes a run
// class Domain or DomainDefinitely; nothing else changes. Ids past a count read as
// Unclassified and are not written. 0.
int MergeIntoJob(Kernel& k, VSWWrapComponents& job, const VSWWrapContext& context);

// The core of a run: the classes from the seeds, the voxel classification and the gap
// collection of the external modes, the flood of the internal mode, the exact wrap, the
// removal of enclosed volumes, the surface entities (with the context's create flag) and
// the internal mode's domain components; the debug files of each mode. 0, or the first
// failing step's code. std::bad_alloc; KernelException "No default for debug prefix"
// when a debug file is to be written without one.
int RunCore(VSWWrapContext& context);

// One run on domain `domain` (0 for the external modes) with the given lists (either may
// be absent): the context, the core, the created triangles added to the job's total, the
// job classes grown and (all modes but the corrective one) merged. The growth's or the
// merge's result. A core that ends with a code other than -5 leaves its classes to the
// merge and is reported by the warning "Wrap mode " m " stopped with code " n (code 1);
// std::bad_alloc for -5.
int RunWrapMode(VSWWrapComponents& job, OldWrapMode mode, const IntList* start, const IntList* outside, int domain,
                const WrapModeSeam* seam = nullptr);

}  // namespace VSWWrap
}  // namespace kyt::kernel
