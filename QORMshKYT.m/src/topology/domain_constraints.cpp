// Import of the user's domain constraints into the domain records and the side domains
// of the triangles, the dump of the domains and the status block of one domain.
//
// Precedence for one side of a triangle on face f, from weakest to strongest: (f's
// originalId, side) among the explicit constraints, the same among the implicit ones,
// then (f's imported tag handle, side) explicit, then implicit. A side with no hit keeps
// the domain it had. The sources are walked by generators (domain_constraint_sources.cpp).
#include <new>
#include <string>
#include <unordered_set>

#include "foundation/containers/allocator.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/kernel/topo_model.hpp"

namespace kyt::kernel {
namespace {

// Flags are only ever raised by a constraint, never cleared.
void RaiseFlags(TopoRecord& d, const DomainConstraintRecord& c) {
  if (c.keep) d.toKeep = true;
  if (c.wrap) d.flags[kDomainToWrap] = 1;
  if (c.artificial) d.flags[kDomainArtificial] = 1;
}

// The per-triangle side-domain arrays, allocated (zeroed) when a step first labels sides.
void RequireSideDomains(Kernel& k) {
  MeshStore& m = k.mesh;
  if (m.triangleCapacity < 1) return;
  for (int*& side : m.triangleSideDomains) {
    if (side == nullptr) side = Allocator::AllocZeroed<int>(static_cast<std::size_t>(m.triangleCapacity));
    if (side == nullptr) throw std::bad_alloc();
  }
}

// Overwrites `domain` with the entry of (key, orientation) when the map holds one.
void TakeHit(const FaceSideMap& map, int key, int orientation, int& domain) {
  const auto it = map.find({key, orientation});
  if (it != map.end()) domain = it->second;
}

// A yielded value as the record the walk reads.
const DomainConstraintRecord& AsRecord(const DomainConstraintRecord& r) { return r; }
DomainConstraintRecord AsRecord(const TopoModel::DomainConstraintEntry& e) { return TopoModel::ReadDomainConstraint(e); }

// One record of an implicit pass.
void ApplyDomainConstraint(const TopoModel::DomainConstraintContext& c, const DomainConstraintRecord& r) {
  const auto it = c.ids.find(r.domainId);
  if (it != c.ids.end()) {
    // Only ids of existing records are ever stored in the map.
    RaiseFlags(c.kernel.topology.topoDomains[it->second - 1], r);
    return;
  }
  const int d = TopoModel::NewImplicitTopoDomain(c.kernel, &r.domainId, r.keep, r.wrap, r.artificial);
  // A later record under the same key flags this domain instead of making another one
  // that no side and no lookup by original id would ever reach.
  c.ids.emplace(r.domainId, d);
  for (const DomainConstraintRecord::FaceSide& p : r.faces) c.sides[{p.face, p.orientation}] = d;
}

// The generator lives in this frame, so it is destroyed however the walk ends.
template <class Value, class Arg>
void ApplyList(const TopoModel::DomainConstraintContext& c, Generator<Value> (*make)(const Arg&), const Arg& arg) {
  Generator<Value> walk = make(arg);
  walk.resume();
  while (!walk.done()) {
    ApplyDomainConstraint(c, AsRecord(walk.value()));
    walk.resume();
  }
}

// A factory with its argument.
template <class Value, class Arg>
struct Source {
  Generator<Value> (*make)(const Arg&);
  const Arg& arg;
};

// The explicit constraints, then the two implicit passes, then the sides of the triangles.
template <class Value, class Arg>
void Import(Kernel& k, const Source<Value, Arg>& explicitSource, const Source<Value, Arg>& implicitA,
            const Source<Value, Arg>& implicitB) {
  LogLine(k, 1, "Importing domain constraints ...");
  TopoIdMap ids;
  TopoModel::MapTopoDomainIds(k, ids);
  FaceSideMap explicitSides;
  FaceSideMap implicitSides;
  std::unordered_set<int> seen;

  Generator<Value> walk = explicitSource.make(explicitSource.arg);
  for (walk.resume(); !walk.done(); walk.resume()) {
    const DomainConstraintRecord& c = AsRecord(walk.value());
    // find, never operator[]: an unknown id must not insert a 0 that would then address
    // the record before the first.
    const auto it = ids.find(c.domainId);
    if (it == ids.end()) {
      Message(k, 1, "Domain constraint on unknown domain " + std::to_string(c.domainId) + " ignored");
      continue;
    }
    const int d = it->second;
    RaiseFlags(k.topology.topoDomains[d - 1], c);
    // A second constraint on the same domain adds its flags but not its pairs.
    if (!seen.insert(c.domainId).second) continue;
    for (const DomainConstraintRecord::FaceSide& p : c.faces) explicitSides[{p.face, p.orientation}] = d;
  }

  const TopoModel::DomainConstraintContext context{k, ids, implicitSides};
  ApplyList(context, implicitA.make, implicitA.arg);
  ApplyList(context, implicitB.make, implicitB.arg);

  if (explicitSides.empty() && implicitSides.empty()) return;
  RequireSideDomains(k);
  MeshStore& m = k.mesh;
  const auto& tags = k.importedTags;
  for (int t = 1; t <= m.triangleCount; ++t) {
    if (KernelMesh::IsTriangleDeleted(k, t)) continue;
    const TopoRecord* f = TopoModel::Face(k, KernelMesh::GetTriangleTopoFace(k, t));
    if (f == nullptr) continue;
    int& first = TriangleSideDomain(m, t, 0);
    int& second = TriangleSideDomain(m, t, 1);
    const int o = f->originalId;
    TakeHit(explicitSides, o, 1, first);
    TakeHit(implicitSides, o, 1, first);
    TakeHit(explicitSides, o, -1, second);
    TakeHit(implicitSides, o, -1, second);
    if (f->ref >= 1 && f->ref <= static_cast<int>(tags.size())) {
      const int g = tags[f->ref - 1].first;
      TakeHit(explicitSides, g, 1, first);
      TakeHit(implicitSides, g, 1, first);
      TakeHit(explicitSides, g, -1, second);
      TakeHit(implicitSides, g, -1, second);
    }
  }
}

}  // namespace

void TopoModel::ApplyDomainConstraintList(const DomainConstraintContext& c, StoreDomainWalk make, const Kernel& arg) {
  ApplyList(c, make, arg);
}

void TopoModel::ApplyDomainConstraintList(const DomainConstraintContext& c, RecordDomainWalk make,
                                          const DomainConstraintRecords& arg) {
  ApplyList(c, make, arg);
}

void TopoModel::ImportDomainConstraints(Kernel& k) {
  using S = Source<DomainConstraintEntry, Kernel>;
  Import(k, S{&ExplicitDomainConstraints, k}, S{&ImplicitDomainConstraintsA, k}, S{&ImplicitDomainConstraintsB, k});
}

void TopoModel::ImportDomainConstraintRecords(Kernel& k, const std::vector<DomainConstraintRecord>& explicitRecords,
                                              const std::vector<DomainConstraintRecord>& implicitA,
                                              const std::vector<DomainConstraintRecord>& implicitB) {
  using S = Source<DomainConstraintRecord, DomainConstraintRecords>;
  Import(k, S{&WalkDomainConstraintRecords, explicitRecords}, S{&WalkDomainConstraintRecords, implicitA},
         S{&WalkDomainConstraintRecords, implicitB});
}

void TopoModel::DumpDomains(Kernel& k) {
  const auto& tags = k.importedTags;
  const int n = static_cast<int>(k.topology.topoDomains.size());
  for (int d = 1; d <= n; ++d) {
    const TopoRecord& r = k.topology.topoDomains[d - 1];
    const int tag = r.ref >= 1 && r.ref <= static_cast<int>(tags.size()) ? tags[r.ref - 1].second : 0;
    KernelMesh::LogTopoDomain(k, 1, d, r.inserted, r.originalId > 0, IsDomainImplicit(k, d), IsDomainArtificial(k, d),
                              IsDomainInfinite(k, d), IsDomainToWrap(k, d), IsDomainWrapped(k, d),
                              IsDomainToKeep(k, d), tag, CountDomainParts(k, d));
    // Read through the index: the record vector is not held across the host's callback.
    const int parts = static_cast<int>(k.topology.topoDomains[d - 1].parts.size());
    for (int j = 1; j <= parts; ++j) {
      KernelMesh::LogTextIntTextInt(k, 1, "  parent ", j, " -> ", k.topology.topoDomains[d - 1].parts[j - 1]);
    }
  }
}

void TopoModel::LogDomainStatus(Kernel& k, int d) {
  LogTextUIntText(k, 1, " - Domain ", static_cast<unsigned>(d), " is:");
  // An id naming no record has no status to tell; the predicates read valid ids only.
  if (!IsValidTopoDomainIndex(k, d)) return;
  if (IsDomainInfinite(k, d)) {
    Log(k, 1, "     infinite");
    return;
  }
  const bool artificial = IsDomainArtificial(k, d);
  const bool implicit = IsDomainImplicit(k, d);
  if (artificial) Log(k, 1, "     artificial");
  if (IsDomainToWrap(k, d)) Log(k, 1, "     to_wrap");
  if (IsDomainWrapped(k, d)) Log(k, 1, "     wrapped");
  if (IsDomainToKeep(k, d)) Log(k, 1, "     to_keep");
  if (GetDomainGapFillFlag(k, d)) Log(k, 1, "     gap-fill");
  Log(k, 1, k.topology.topoDomains[d - 1].inserted ? "     inserted" : "     non inserted");
  if (implicit) {
    Log(k, 1, "     and implicit");
  } else if (!artificial) {
    Log(k, 1, "     and explicit");
  }
}

}  // namespace kyt::kernel
