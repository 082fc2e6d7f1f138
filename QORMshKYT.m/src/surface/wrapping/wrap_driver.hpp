#pragma once
// The mode runs of the newer wrap engine: one run wraps either the outside of the model
// (the external modes) or one topological domain (the internal modes) on a fresh wrap
// context, through the core of the kernel's version, and merges its classes into the job
// classes.
#include <functional>

#include "surface/wrapping/model/job_context.hpp"
#include "surface/wrapping/model/wrap_context.hpp"
#include "surface/wrapping/new_wrap_engine.hpp"

namespace kyt::kernel::NewWrap {

// Where a test stands in for the core of a mode run: `core`, when set, runs in place of
// RunCore / RunCoreLegacy on the run's context.
struct WrapModeSeam {
  std::function<int(WrapContext&)> core;
};

// Fills the seed lists of the context from the side domains of the live triangles and
// tells whether the run can go on. External and idealization modes: the tetrahedron on
// the side of a wrap-eligible domain (valid, not infinite, to-wrap, not wrapped) of each
// triangle with flag bit 0x10 between two different domains becomes a non-domain seed;
// always true. Internal modes: the tetrahedra on the run's domain side are domain seeds,
// those on another valid domain's side non-domain seeds; without a domain seed
// " Missing or non suitable input for internal wrap!" (code 1) goes out as an error with
// the enforce-cavity-extraction flag (true) or as a warning (false). Other modes: true.
bool CollectSeeds(WrapContext& context);

// One mode run on domain `domain` (0 for the external modes): 0, or the first non-zero
// result of the job-class growth, the lid merge or the merge into the job. A run whose
// seeds do not suit it is skipped with 0. A core that ends with a code other than -5
// leaves its classes to the merge and is reported by the warning "Wrap mode " m
// " stopped with code " n (code 1); std::bad_alloc for -5 and for every allocation
// failure; the exceptions of the core.
int RunWrapMode(JobContext& job, NewWrapMode mode, int domain, const WrapModeSeam* seam = nullptr);

// The whole wrap of a job: the plan from the wrap sizes and the domains (external wrap,
// cavity extraction from version 6, internal wraps of the implicit and to-wrap domains),
// the detachment of the triangles from infinite domains, the job classes, the
// connectivity optimisation, the external runs and the detachment of the triangles they
// enclose, the internal runs, the debug files and the forced compressions. 0, or the
// first failing step's code; progress 100 at the end of every path that returns (the body
// of RunWrapProcess, which passes the test hook's seam). KernelException "No default
// for version", "... for debug", "... for debug deep", "... for debug prefix" when those
// are unset and read; std::bad_alloc.
int RunWrapDriver(JobContext& job, const WrapModeSeam* seam = nullptr);

}  // namespace kyt::kernel::NewWrap
