#pragma once
// The connected components of the wrapped region after the wrap surface exists: maximal
// sets of live tetrahedra joined through faces without a live triangle. A component that
// touches a lid face of the wrapped domain, or that is a gap-fill, becomes a topological
// domain of its own once the region has two or more components (the older engine makes
// every component of domain tetrahedra one); the wrapped domain is then marked wrapped.
#include "foundation/kernel/kernel_fwd.hpp"
#include "surface/wrapping/model/wrap_context.hpp"
#include "surface/wrapping/vsw_wrap_run_fields.hpp"

namespace kyt::kernel {

struct IntList;

namespace NewWrap {
// 0, or the first non-zero result of CreateGapFillDomain. std::bad_alloc when the
// component list cannot grow; KernelException "No default for version" when the kernel
// version is unset.
int ClassifyDomainComponents(WrapContext& context);
// Appends a domain whose parts are the run's domain (internal wraps) and the artificial
// domains the listed tetrahedra face across their triangles, and gives it to the sides of
// those triangles that face the component; flagged wrapped, and gap-fill when asked.
// -1 for a missing list, else 0.
int CreateGapFillDomain(WrapContext& context, const IntList* component, bool gapFill);
}  // namespace NewWrap

namespace VSWWrap {
// Components start only at domain tetrahedra within the class count; every one becomes a
// domain once there are two. -1 for a missing run (no kernel).
int ClassifyDomainComponents(WrapRunFields& run);
// The run's domain always among the parts; the new domain flagged wrapped only. -1 for a
// missing run or list, else 0.
int CreateGapFillDomain(WrapRunFields& run, const IntList* component);
}  // namespace VSWWrap

}  // namespace kyt::kernel
