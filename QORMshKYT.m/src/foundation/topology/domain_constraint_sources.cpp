// The domain-constraint sources of a kernel: one DomainConstraintRecord per record stored
// in the kernel's constraint store, in the store's order. A key is the handle of a volume
// or implicit domain (the original id of its domain record) with the (face handle, side)
// pairs its first resolution produced; each record holds the keep, wrap and artificial
// flags in that order.
#include <algorithm>

#include "foundation/kernel/single_kernel.hpp"
#include "foundation/topology/topo_records.hpp"

namespace kyt::kernel {
namespace {

std::vector<DomainConstraintRecord> Records(const HandleList<DomainFlags>& list) {
  std::vector<DomainConstraintRecord> out;
  for (const auto& [key, entry] : list) {
    const ConstraintPayload& p = entry.payload;
    const std::size_t pairs = std::min(p.faces.size(), p.sides.size());
    for (const DomainFlags& flags : entry.records) {
      DomainConstraintRecord r;
      r.domainId = key.id;
      r.faces.reserve(pairs);
      for (std::size_t i = 0; i < pairs; ++i) r.faces.push_back({p.faces[i].id, p.sides[i]});
      r.keep = flags.flagA;
      r.wrap = flags.flagB;
      r.artificial = flags.flagC;
      out.push_back(std::move(r));
    }
  }
  return out;
}

}  // namespace

std::vector<DomainConstraintRecord> TopoModel::ExplicitDomainConstraints(Kernel& k) {
  return Records(k.constraints.explicitDomains);
}
std::vector<DomainConstraintRecord> TopoModel::ImplicitDomainConstraintsA(Kernel& k) {
  return Records(k.constraints.implicitDomains);
}
// No recorder fills the third list, so this yields nothing for now; the call is kept so
// that the import reads every list the store has.
std::vector<DomainConstraintRecord> TopoModel::ImplicitDomainConstraintsB(Kernel& k) {
  return Records(k.constraints.auxDomains);
}

}  // namespace kyt::kernel
