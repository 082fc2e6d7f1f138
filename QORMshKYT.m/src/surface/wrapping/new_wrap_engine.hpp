#pragma once
// The newer wrap engine as its algorithm drives it: a job context on one kernel, and the
// run over it (the wrap driver of wrap_driver.hpp).
#include "surface/wrapping/model/job_context.hpp"

namespace kyt::kernel::NewWrap {

struct WrapModeSeam;

// The whole wrap of the job: 0 on success, -5 when memory ran out, another value on
// failure (the first failing step's code); progress 100 on every path that returns.
int RunWrapProcess(JobContext& context);

// The test hook: while set, every RunWrapProcess hands `seam` to its mode runs, so that a
// test reaches a mode run's core through the algorithm. Reset with nullptr; the seam must
// outlive the runs that see it.
void SetWrapModeSeamForTesting(const WrapModeSeam* seam);

}  // namespace kyt::kernel::NewWrap
