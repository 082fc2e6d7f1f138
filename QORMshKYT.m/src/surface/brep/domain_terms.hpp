#pragma once
// The kinds of domain the consolidation passes tell apart, and the set of domains a
// component stands for at a given moment.
#include "foundation/kernel/kernel_fwd.hpp"
#include "surface/brep/composition.hpp"

namespace kyt::surface::BrepConsolidation {

// An id of a topoDomain record (1 ... number of records).
bool IsValidDomain(const Kernel& k, int d);
// A valid domain to wrap (through its parts) that is not wrapped yet (its own flag).
bool IsPendingWrapDomain(const Kernel& k, int d);
// A valid domain that is artificial (through its parts).
bool IsArtificialDomain(const Kernel& k, int d);
// A valid domain that is not pending-wrap, not artificial and not infinite (through its
// parts); false for an id that names no record.
bool IsRegularDomain(const Kernel& k, int d);

// Its domains once resolved, else the domains it sees.
inline const OrderedIntSet& WorkingSet(const Component& c) { return c.resolved ? c.domains : c.seenDomains; }

}  // namespace kyt::surface::BrepConsolidation
