/*
 * Builds a run's job context by handing the one kernel to both bases and kernelRef.
 */
#include "surface/wrapping/model/job_context.hpp"

#include "foundation/kernel/single_kernel.hpp"

namespace kyt::kernel::NewWrap {

JobContext::JobContext(Kernel& k, ProgressFunction progress)
    : WrapJobState(k, std::move(progress)),
      WrapParameters(k),
      kernelRef(&k) {}

}  // namespace kyt::kernel::NewWrap
