#pragma once
// Steps of the plain recovery whose work comes with later parts of the system: the
// EnforceNumericalResolution twins of the edge recovery and of the triangle generalised
// insertion. Each is declared with its final signature and throws
// kyt::kernel::KernelException "Surface recovery step not built yet: " followed by its
// name, so that a run that needs one fails with a clear message instead of ending with
// entities silently missing. Each moves to the header of its own concern when built.
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::surface::Insertion {

struct Context;

inline constexpr const char* kStepNotBuiltText = "Surface recovery step not built yet: ";

// State 6 with EnforceNumericalResolution on; `secondPass` is the driver's resilientRound.
int RecoverEdgeWithResolution(kernel::Kernel& k, const int* edge, int secondPass, Context& context, int* result);
// State 7 with EnforceNumericalResolution on.
bool InsertTriangleGeneralisedWithResolution(kernel::Kernel& k, const int* tri, int secondPass, Context& context);

}  // namespace kyt::surface::Insertion
