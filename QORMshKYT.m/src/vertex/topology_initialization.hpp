#pragma once
// The topology of the imported surface before its vertices are inserted: the default
// records, BREP domains, the edge and triangle lookups, the topo edges of the feature
// sides and, when asked for, the user's domain constraints.
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::vertex::InitializeTopology {

// Whether the domain constraints are imported: "ResilientInsertion" on, or at least one
// explicit or implicit domain constraint recorded.
bool ImportsDomainConstraints(const kernel::Kernel& k);

// The whole initialisation on the main kernel; kernel codes go through CheckLegacyError.
void Run(kernel::Kernel& k);

}  // namespace kyt::vertex::InitializeTopology
