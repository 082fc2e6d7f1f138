#pragma once
// The older wrap engine (voxel shrink-wrap by components) as its algorithm drives it: the
// component table of one kernel, and the run over it. The engine's work proper is not
// written yet: a run fails with "Surface-Wrapping is not built yet".
#include "surface/wrapping/wrap_engine_context.hpp"

namespace kyt::kernel {

class VSWWrapComponents : public WrapEngineContext {
 public:
  using WrapEngineContext::WrapEngineContext;
};

namespace VSWWrap {
// 0 on success, -5 when memory ran out, another value on failure.
int RunWrapProcess(VSWWrapComponents& components);
}  // namespace VSWWrap

}  // namespace kyt::kernel
