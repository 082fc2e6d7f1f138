/*
 * Frees the job's class array and grows it, with its count, over the kernel's tetrahedra.
 */
#include "surface/wrapping/model/wrap_job_state.hpp"

#include "foundation/containers/allocator.hpp"

namespace kyt::kernel {

WrapJobState::~WrapJobState() { Allocator::Free(jobClasses); }

int WrapJobState::GrowClasses() { return GrowTetraClasses(GetKernel(), jobClasses, jobClassCount); }

}  // namespace kyt::kernel
