// The domain-constraint sources of a kernel: walks over the three domain lists of the
// kernel's constraint store (one value per record stored, in the store's order) or over a
// vector of records, and the reading of a store value as a record. A key is the handle of
// a volume or implicit domain (the original id of its domain record) with the (face
// handle, side) pairs its first resolution produced; each record holds the keep, wrap and
// artificial flags in that order.
#include <algorithm>

#include "foundation/kernel/single_kernel.hpp"
#include "foundation/kernel/topo_model.hpp"

namespace kyt::kernel {

Generator<TopoModel::DomainConstraintEntry> TopoModel::ExplicitDomainConstraints(const Kernel& k) {
  return ConstraintListGenerator::MakeExplicitDomain(k);
}
Generator<TopoModel::DomainConstraintEntry> TopoModel::ImplicitDomainConstraintsA(const Kernel& k) {
  return ConstraintListGenerator::MakeImplicitDomain(k);
}
// The third domain list, which the domain steps fill themselves.
Generator<TopoModel::DomainConstraintEntry> TopoModel::ImplicitDomainConstraintsB(const Kernel& k) {
  return ConstraintListGenerator::MakeAuxDomain(k);
}

Generator<DomainConstraintRecord> TopoModel::WalkDomainConstraintRecords(const DomainConstraintRecords& records) {
  for (const DomainConstraintRecord& r : records) co_yield r;
}

DomainConstraintRecord TopoModel::ReadDomainConstraint(const DomainConstraintEntry& entry) {
  const ConstraintPayload& p = entry.key.payload;
  const std::size_t pairs = std::min(p.faces.size(), p.sides.size());
  DomainConstraintRecord r;
  r.domainId = entry.key.key.id;
  r.faces.reserve(pairs);
  for (std::size_t i = 0; i < pairs; ++i) r.faces.push_back({p.faces[i].id, p.sides[i]});
  r.keep = entry.record.flagA;
  r.wrap = entry.record.flagB;
  r.artificial = entry.record.flagC;
  return r;
}

}  // namespace kyt::kernel
