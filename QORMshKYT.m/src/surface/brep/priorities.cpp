/*
 * Turns the priority constraints of the kernel into two tables kept in the composition, then
 * answers priority questions from them. BuildPriorityTables has to run before the queries and
 * again after the constraints change, because the queries read the tables and not the constraints.
 * A single domain or face is rated by the highest entry in its part tree, a component by the
 * highest of its domains. The merge test sets the component ratings against those of the faces
 * between the two.
 */
#include "surface/brep/priorities.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "foundation/containers/generator.hpp"
#include "foundation/kernel/constraint_generators.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/topology/constraint_lookup.hpp"
#include "foundation/topology/topo_generators.hpp"
#include "surface/brep/domain_terms.hpp"

namespace kyt::surface::BrepConsolidation {

namespace KernelMesh = kernel::KernelMesh;
using kernel::Generator;
using kernel::TopoIdMap;
using kernel::TopoModel;

namespace {

using PriorityTable = std::unordered_map<int, std::uint32_t>;

// Walks a priority constraint list into `table`, keyed by the record `ids` gives the
// handle that `handleOf` reads from an entry.
template <class Entry, class HandleOf>
void FillTable(Kernel& k, Generator<Entry> walk, const TopoIdMap& ids, const char* what, HandleOf handleOf,
               PriorityTable& table) {
  // The walk is resumed once before the first value is read, and done() is tested before each use
  // of value().
  for (walk.resume(); !walk.done(); walk.resume()) {
    const int record = kernel::TopoConstraints::FindRecordOrWarn(k, ids, handleOf(walk.value()), what);
    if (record != 0) table[record] = walk.value().record;
  }
}

// 0 serves both as the starting value and as "no entry found", so an entry of priority 0 cannot be
// told from a missing one.
std::uint32_t HighestOverTree(Generator<int> tree, const PriorityTable& table) {
  std::uint32_t best = 0;
  for (tree.resume(); !tree.done(); tree.resume()) {
    const auto it = table.find(tree.value());
    if (it != table.end()) best = std::max(best, it->second);
  }
  return best;
}

}  // namespace

void BuildPriorityTables(Composition& c) {
  Kernel& k = c.kernel;
  c.domainPriorities.clear();
  c.facePriorities.clear();
  TopoIdMap ids;
  TopoModel::MapTopoDomainIds(k, ids);
  FillTable(k, kernel::ConstraintListGenerator::MakeDomainPriority(k), ids, "Priority constraint on unknown domain",
            [](const auto& e) { return e.key.key.id; }, c.domainPriorities);
  // `ids` is used again for the faces, so the domain table must be filled before this call.
  TopoModel::MapTopoFaceIds(k, ids);
  FillTable(k, kernel::ConstraintListGenerator::MakeFacePriority(k), ids, "Priority constraint on unknown face",
            [](const auto& e) { return e.key.key.handle.id; }, c.facePriorities);
}

std::uint32_t DomainPriority(Composition& c, int d) {
  return HighestOverTree(kernel::TopoDomainTreeGenerator::Make(c.kernel, d), c.domainPriorities);
}

std::uint32_t FacePriority(Composition& c, int f) {
  return HighestOverTree(kernel::TopoFaceTreeGenerator::Make(c.kernel, f), c.facePriorities);
}

std::uint32_t ComponentDomainPriority(Composition& c, int id) {
  const Component& comp = c.components[id];
  if (!comp.resolved || comp.domains.empty()) return 0;
  std::uint32_t best = 0;
  for (const int d : comp.domains) {
    if (IsValidDomain(c.kernel, d)) best = std::max(best, DomainPriority(c, d));
  }
  return best;
}

// Unlike ComponentDomainPriority, this does not ask whether the component is resolved.
std::uint32_t ComponentSeenDomainPriority(Composition& c, int id) {
  std::uint32_t best = 0;
  for (const int d : c.components[id].seenDomains) {
    if (IsValidDomain(c.kernel, d)) best = std::max(best, DomainPriority(c, d));
  }
  return best;
}

bool IsMergeAllowedByFacePriorities(Composition& c, int a, int b) {
  const std::uint32_t pa = ComponentDomainPriority(c, a);
  const std::uint32_t pb = ComponentDomainPriority(c, b);
  std::unordered_set<int> met;
  for (const BoundarySide& side : c.components[b].boundary) {
    if (!IsTriangleActive(c, side.triangle) || ComponentAcross(c, side.triangle, side.side) != a) continue;
    const int f = KernelMesh::GetTriangleTopoFace(c.kernel, side.triangle);
    if (!TopoModel::IsValidTopoFaceIndex(c.kernel, f)) return true;
    // The answer for a topo face is the same for each of its triangles, so its part tree is walked
    // once.
    if (!met.insert(f).second) continue;
    const std::uint32_t p = FacePriority(c, f);
    // A face blocks only with a nonzero priority that reaches both components. With pa = 3 and pb
    // = 5, a face of priority 4 allows the merge (4 < 5), while one of 5 does not.
    if (p == 0 || p < pa || p < pb) return true;
  }
  return false;
}

}  // namespace kyt::surface::BrepConsolidation
