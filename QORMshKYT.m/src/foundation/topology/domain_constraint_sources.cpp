// The domain-constraint sources of a kernel: one DomainConstraintRecord per stored
// constraint, in the store's order.
//
// The kernel's user-constraint store does not hold its explicit and implicit domain
// tables yet, so every source is empty for now; the import reads only these three
// functions, and the tests feed records through ImportDomainConstraintRecords. The
// third source has no recorder anywhere and stays empty even then.
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/topology/topo_records.hpp"

namespace kyt::kernel {

std::vector<DomainConstraintRecord> TopoModel::ExplicitDomainConstraints(Kernel&) { return {}; }
std::vector<DomainConstraintRecord> TopoModel::ImplicitDomainConstraintsA(Kernel&) { return {}; }
std::vector<DomainConstraintRecord> TopoModel::ImplicitDomainConstraintsB(Kernel&) { return {}; }

}  // namespace kyt::kernel
