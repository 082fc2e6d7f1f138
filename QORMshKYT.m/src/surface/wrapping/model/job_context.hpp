#pragma once
// The job context of one run of the newer wrap engine ("Surface-NewWrapping"): the job
// classes of WrapJobState and the wrap parameters as the run found them in the kernel
// options (lengths in normalised units where the options scale them).
#include "kernel/operations/kernel_ref.hpp"
#include "surface/wrapping/model/wrap_job_state.hpp"
#include "surface/wrapping/model/wrap_parameters.hpp"

namespace kyt::kernel::NewWrap {

class JobContext : public WrapJobState, public WrapParameters {
 public:
  // Count 0 and no class array, total 0; the parameters copied from k.mesh.options.
  JobContext(Kernel& k, ProgressFunction progress);

  KernelRef kernelRef;  // the holder the two-tetrahedra lookup of a triangle takes
};

}  // namespace kyt::kernel::NewWrap
