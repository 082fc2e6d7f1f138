#pragma once
// The newer wrap engine as its algorithm drives it: a job context on one kernel, and the
// run over it. The engine's work proper is not written yet: a run fails with
// "Surface-NewWrapping is not built yet".
#include "surface/wrapping/model/job_context.hpp"

namespace kyt::kernel::NewWrap {

// 0 on success, -5 when memory ran out, another value on failure.
int RunWrapProcess(JobContext& context);

}  // namespace kyt::kernel::NewWrap
