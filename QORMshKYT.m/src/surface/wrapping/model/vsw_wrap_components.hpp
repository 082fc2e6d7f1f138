#pragma once
// The job context of the older wrap engine: the kernel, the progress function and the
// job classes of WrapJobState, which live across all its mode runs.
#include "surface/wrapping/model/wrap_job_state.hpp"

namespace kyt::kernel {

class VSWWrapComponents : public WrapJobState {
 public:
  using WrapJobState::WrapJobState;
};

}  // namespace kyt::kernel
