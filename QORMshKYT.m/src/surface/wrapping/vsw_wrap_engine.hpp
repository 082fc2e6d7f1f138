#pragma once
// The older wrap engine (voxel shrink-wrap by components) as its algorithm drives it: the
// components of one kernel, and the run over them. The engine's work proper is not
// written yet: a run fails with "Surface-Wrapping is not built yet".
#include "surface/wrapping/model/vsw_wrap_components.hpp"

namespace kyt::kernel::VSWWrap {

// 0 on success, -5 when memory ran out, another value on failure.
int RunWrapProcess(VSWWrapComponents& components);

}  // namespace kyt::kernel::VSWWrap
