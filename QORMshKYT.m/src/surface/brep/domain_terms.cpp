/*
 * Sorts domain ids into kinds by querying the topology model. Validity is tested first, so 0, the
 * domain to create, is of no kind and its record is never queried.
 */
#include "surface/brep/domain_terms.hpp"

#include "foundation/kernel/single_kernel.hpp"
#include "foundation/kernel/topo_model.hpp"

namespace kyt::surface::BrepConsolidation {

using kernel::TopoModel;

bool IsValidDomain(const Kernel& k, int d) { return TopoModel::IsValidTopoDomainIndex(k, d); }

bool IsPendingWrapDomain(const Kernel& k, int d) {
  return IsValidDomain(k, d) && TopoModel::IsDomainToWrap(k, d) && !TopoModel::IsDomainWrapped(k, d);
}

bool IsArtificialDomain(const Kernel& k, int d) { return IsValidDomain(k, d) && TopoModel::IsDomainArtificial(k, d); }

bool IsRegularDomain(const Kernel& k, int d) {
  // A domain to wrap can become regular once its own wrapped flag is set.
  return IsValidDomain(k, d) && !IsPendingWrapDomain(k, d) && !TopoModel::IsDomainArtificial(k, d) &&
         !TopoModel::IsDomainInfinite(k, d);
}

}  // namespace kyt::surface::BrepConsolidation
