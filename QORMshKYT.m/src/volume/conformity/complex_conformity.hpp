#pragma once
// The complex stage of the conformization: every volume complex made to meet its
// neighbours conformally on its quadrangular faces.
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::volume {

// Not built yet: returns at once when the kernel holds no live volume complex with
// tetrahedra, and otherwise throws KernelException "Conformization step not built yet:
// EnforceComplexConformity", so that no run reports success over complexes nobody checked.
void EnforceComplexConformity(kernel::Kernel& k);

}  // namespace kyt::volume
