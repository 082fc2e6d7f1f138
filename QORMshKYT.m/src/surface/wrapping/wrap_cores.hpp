#pragma once
// The two cores of a mode run of the newer wrap engine. A core takes the freshly built
// wrap context of the run and chains its steps: the class arrays and seeds, the first
// classification (voxels in the external wrap, gaps in the idealization and the internal
// wraps), the gap boundary and its copy back into the classes, the precise wrap, the
// removal of undesired components, the wrap surface and the component domains, with the
// run's debug files in between. RunCore serves kernel version 6 and later, RunCoreLegacy
// the versions before.
//
// Both return 0, or the non-zero result of the first step that ends the core (the steps
// before it keep their effects). std::bad_alloc when memory runs out; KernelException
// "No default for debug prefix" when a debug file is due and no prefix is set, "No
// default for version" / "No default for debug" when those are unset.
#include "surface/wrapping/model/wrap_context.hpp"

namespace kyt::kernel::NewWrap {

int RunCore(WrapContext& context);
int RunCoreLegacy(WrapContext& context);

}  // namespace kyt::kernel::NewWrap
