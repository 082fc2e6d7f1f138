#pragma once
// The reports of a recovery that did not recover everything: one message per missing
// edge (8511) and triangle (8512), with the vertices in the caller's frame, and the ids
// recorded in the context's report sets.
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::surface {

namespace Insertion {
struct Context;
// Collects the missing entities of the mesh and reports each one, edges first, in
// increasing id order. Returns true. std::bad_alloc when the lists cannot be had; the
// collection's codes through CheckLegacyError.
bool ReportMissingEntities(kernel::Kernel& k, Context& context);
}  // namespace Insertion

namespace InsertionENR {
struct Context;
// The same on the resilient context, with "Internal Description of missing entities"
// sent as an error of code 1 before the first report.
bool ReportMissingEntities(Context& context);
}  // namespace InsertionENR

}  // namespace kyt::surface
