/*
 * Decides which domains a component stands for and, where it cannot, which neighbour it should be
 * merged with. ResolveComponent works from the labels the component sees, its contact with the
 * outside, its volume and its artifact flag; it either stores a set of domains or leaves the
 * component unresolved. FindReductionTarget narrows the neighbours by shared domains, priorities
 * and frequency of their domain sets, and reports one. It only selects: the merge itself is left
 * to the caller. Both rely on the tables and priorities of the composition being in place.
 */
#include "surface/brep/component_resolution.hpp"

#include <algorithm>
#include <cstdint>

#include "foundation/diagnostics/log.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "surface/brep/domain_terms.hpp"
#include "surface/brep/priorities.hpp"

namespace kyt::surface::BrepConsolidation {

namespace KernelMesh = kernel::KernelMesh;
using kernel::TopoModel;

namespace {

// The working set of a neighbour other than the outside holds an artificial domain.
bool HasArtificialNeighbour(const Composition& c, const Component& comp) {
  for (const int n : comp.neighbours) {
    if (n == 0) continue;
    for (const int d : WorkingSet(c.components[n])) {
      if (IsArtificialDomain(c.kernel, d)) return true;
    }
  }
  return false;
}

// An empty set is a decision too: resolved with no domain. FindReductionTarget treats that
// differently from unresolved, while {0} asks for a new domain.
void Resolve(Component& comp, OrderedIntSet domains) {
  comp.resolved = 1;
  comp.domains = std::move(domains);
}

// The volume of the kernel box, the measure the volume-ratio filter compares with.
double GlobalVolume(const Kernel& k) {
  const double* lo = k.mesh.boxMin;
  const double* hi = k.mesh.boxMax;
  // The factor reduces the result to a hundredth of the box: sides of 10, 10 and 5 give 5.
  return 0.01 * (hi[0] - lo[0]) * (hi[1] - lo[1]) * (hi[2] - lo[2]);
}

// The outside is never reported as skipped, so callers test for 0 themselves.
bool IsSkippedNeighbour(const Composition& c, int n) {
  return n != 0 && (HasWrappedDomain(c, n) || HasPendingWrapDomain(c, n));
}

bool IsResolvedWithDomains(const Component& comp) { return comp.resolved && !comp.domains.empty(); }

void LogReduction(Kernel& k, const char* text, int id, int target) {
  if (k.params.IsDebug()) KernelMesh::LogTextIntTextInt2(k, 2, text, id, " with ", target);
}

}  // namespace

// False when either set is empty, so a component that sees nothing gets no candidate from shared
// domains.
bool SetsIntersect(const OrderedIntSet& a, const OrderedIntSet& b) {
  return std::any_of(a.begin(), a.end(), [&](int x) { return b.contains(x); });
}

bool HasWrappedDomain(const Composition& c, int id) {
  const Kernel& k = c.kernel;
  const OrderedIntSet& set = WorkingSet(c.components[id]);
  return std::any_of(set.begin(), set.end(),
                     [&](int d) { return IsValidDomain(k, d) && TopoModel::IsDomainWrapped(k, d); });
}

bool HasPendingWrapDomain(const Composition& c, int id) {
  const OrderedIntSet& set = WorkingSet(c.components[id]);
  return std::any_of(set.begin(), set.end(), [&](int d) { return IsPendingWrapDomain(c.kernel, d); });
}

// Sorting makes the key independent of the set's iteration order: 5, 2 and 2, 5 both give the key
// 2, 5.
DomainSetKey DomainSetKeyOf(const OrderedIntSet& domains) {
  DomainSetKey key(domains.begin(), domains.end());
  std::sort(key.begin(), key.end());
  return key;
}

// Ties survive: with counts 2, 2 and 1, candidates with either of the first two sets stay. Once
// any set is counted, unresolved candidates are dropped as well; with nothing counted, the
// candidates are left as they are. Returns how many were dropped.
int KeepMostFrequentDomainSets(const Composition& c, OrderedIntSet& candidates, const DomainSetCounts& counts) {
  int most = 0;
  for (const auto& [key, count] : counts) most = std::max(most, count);
  if (most == 0) return 0;
  std::vector<int> erased;
  for (const int n : candidates) {
    const Component& comp = c.components[n];
    if (!IsResolvedWithDomains(comp)) {
      erased.push_back(n);
      continue;
    }
    const auto it = counts.find(DomainSetKeyOf(comp.domains));
    if (it == counts.end() || it->second < most) erased.push_back(n);
  }
  // Erased after the walk, so the set is not changed while it is being iterated.
  for (const int n : erased) candidates.erase(n);
  return static_cast<int>(erased.size());
}

void ResolveComponent(Composition& c, int id) {
  Kernel& k = c.kernel;
  Component& comp = c.components[id];
  bool anyArtificial = false, anyPending = false, anyRegular = false;
  for (const int d : comp.seenDomains) {
    anyArtificial = anyArtificial || IsArtificialDomain(k, d);
    anyPending = anyPending || IsPendingWrapDomain(k, d);
    anyRegular = anyRegular || IsRegularDomain(k, d);
  }
  const bool touchesOutside = comp.neighbours.contains(0);
  const bool neighbourArtificial = HasArtificialNeighbour(c, comp);
  const kernel::KernelOptions& o = k.mesh.options;
  const bool extract = o.nruExtractCavities != 0;
  const bool filter = o.filterArtifactsByVolumeRatio != 0;
  // Needs both options on; otherwise a flagged component counts as small whatever its volume.
  const bool largeArtifact = filter && extract && comp.volume >= GlobalVolume(k);
  const bool artifact = comp.potentialArtifact != 0;
  const std::uint64_t tetrahedra = comp.tetrahedra.size();

  // Nothing to go by in its own labels or those around it. Contact with the outside gives the
  // infinite domain, a large enough enclosed void becomes a new domain, and the rest stays
  // unresolved for a later reduction.
  if (comp.seenDomains.empty() && !neighbourArtificial) {
    if (touchesOutside) {
      Resolve(comp, {k.topology.infiniteDomain});
    } else if (!artifact && extract && comp.volume >= o.nruExtractCavitiesVolumeThreshold) {
      KernelMesh::LogTextIntTextDoubleTextSizeText(k, 2, "  Extracting component ", id, " as cavity of volume ",
                                                   comp.volume, "(", tetrahedra, " tetra)");
      Resolve(comp, {0});
    } else if (artifact && largeArtifact) {
      KernelMesh::LogTextIntTextDoubleTextSizeText(
          k, 2, "  Extracting potential artifact component ", id, " as cavity of volume ", comp.volume, "(",
          tetrahedra, " tetra) due to its volume compared to the global volume");
      Resolve(comp, {0});
    }
    return;
  }

  if (anyRegular && !touchesOutside) {
    if (artifact && !largeArtifact) return;
    std::uint32_t pReg = 0, pArt = 0;
    for (const int d : comp.seenDomains) {
      if (IsPendingWrapDomain(k, d)) continue;
      std::uint32_t& p = IsArtificialDomain(k, d) ? pArt : pReg;
      p = std::max(p, DomainPriority(c, d));
    }
    OrderedIntSet chosen;
    for (const int d : comp.seenDomains) {
      if (IsPendingWrapDomain(k, d)) continue;
      const bool art = IsArtificialDomain(k, d);
      const std::uint32_t p = DomainPriority(c, d);
      // When regular domains rank higher, only their top priority is taken; otherwise each kind
      // contributes its own top. Regular 5 and 3 with artificial 2 gives the regular 5; with
      // artificial 6 it gives the regular 5 and the artificial 6.
      if (pArt < pReg ? p == pReg : (art ? p == pArt : p == pReg)) chosen.insert(d);
    }
    // Several domains without any priority between them give no basis for a choice, so the
    // component stays unresolved.
    if (chosen.size() >= 2 && pReg == 0 && pArt == 0) return;
    Resolve(comp, chosen);
    return;
  }

  // A regular domain reaches the outside here. Only when a domain pending wrap is seen too is the
  // component closed with an empty set; otherwise it stays unresolved.
  if (anyRegular) {
    KernelMesh::LogTextTextInt(k, 1, " Potential leak detected from regular domain(s)",
                               anyPending ? " to wrap and outside in component " : " to outside in component ", id);
    if (anyPending) Resolve(comp, {});
    return;
  }

  if (!comp.seenDomains.empty() && !anyPending) {
    if (!anyArtificial) {
      Resolve(comp, {});
      return;
    }
    // A potential artifact does not take an artificial domain from its surroundings; it waits to
    // be merged.
    if (artifact) return;
    std::uint32_t pArt = 0;
    for (const int d : comp.seenDomains) {
      if (IsArtificialDomain(k, d)) pArt = std::max(pArt, DomainPriority(c, d));
    }
    OrderedIntSet chosen;
    for (const int d : comp.seenDomains) {
      if (IsArtificialDomain(k, d) && DomainPriority(c, d) == pArt) chosen.insert(d);
    }
    Resolve(comp, chosen);
    return;
  }

  // Left over are components that see a domain pending wrap but no regular one, and those that see
  // nothing but have an artificial neighbour.
  if (!artifact) Resolve(comp, {});
}

// Without relaxed, the answer is false until all neighbours are resolved, the outside counting as
// such. On false, target is 0.
bool FindReductionTarget(Composition& c, int id, bool relaxed, int& target) {
  Kernel& k = c.kernel;
  target = 0;
  const Component& comp = c.components[id];
  const bool artifactOrBlind = comp.potentialArtifact || comp.seenDomains.empty();
  bool allResolved = true;
  for (const int n : comp.neighbours) allResolved = allResolved && (n == 0 || c.components[n].resolved);
  if (!allResolved && !relaxed) return false;

  OrderedIntSet candidates;
  for (const int n : comp.neighbours) {
    if (n == 0 || IsSkippedNeighbour(c, n)) continue;
    const Component& other = c.components[n];
    if (!IsResolvedWithDomains(other) || other.potentialArtifact) continue;
    if (!IsMergeAllowedByFacePriorities(c, n, id)) continue;
    if (SetsIntersect(other.seenDomains, comp.seenDomains) || SetsIntersect(other.domains, comp.seenDomains)) {
      candidates.insert(n);
    }
  }
  // Widens the search to neighbours without a domain in common. A component that is not an
  // artifact still avoids those touching the outside or flagged as artifacts, and neighbours
  // resolved with no domain are left out for either kind.
  if (candidates.empty() || !allResolved) {
    for (const int n : comp.neighbours) {
      if (n == 0 || IsSkippedNeighbour(c, n) || candidates.contains(n)) continue;
      const Component& other = c.components[n];
      if (!comp.potentialArtifact && (other.neighbours.contains(0) || other.potentialArtifact)) continue;
      if (other.resolved && other.domains.empty()) continue;
      if (IsMergeAllowedByFacePriorities(c, n, id)) candidates.insert(n);
    }
  }

  if (candidates.size() >= 2) {
    std::uint32_t top = 0;
    for (const int n : candidates) {
      top = std::max({top, ComponentDomainPriority(c, n), ComponentSeenDomainPriority(c, n)});
    }
    if (top != 0) {
      std::vector<int> below;
      for (const int n : candidates) {
        // Reaching the top with either priority is enough. For pairs (4,1), (2,4) and (3,3) the
        // top is 4, and only the third candidate is dropped.
        if (ComponentDomainPriority(c, n) < top && ComponentSeenDomainPriority(c, n) < top) below.push_back(n);
      }
      for (const int n : below) candidates.erase(n);
    }
  }
  if (candidates.size() >= 2) {
    DomainSetCounts counts;
    for (const int n : candidates) {
      const Component& other = c.components[n];
      if (IsResolvedWithDomains(other)) ++counts[DomainSetKeyOf(other.domains)];
    }
    KeepMostFrequentDomainSets(c, candidates, counts);
  }
  if (!candidates.empty()) {
    target = *candidates.begin();
    LogReduction(k, "    reducing ", id, target);
    return true;
  }
  if (!relaxed) return false;

  struct Pass {
    const char* text;
    bool enclosedOnly, notWrapped;
  };
  // Each pass loosens the last: first enclosed neighbours only, then also those touching the
  // outside, then also wrapped ones and those resolved with no domain. The second and third are
  // open only to artifacts and components that see nothing.
  const Pass passes[] = {{"    reducing2 ", true, true}, {"    reducing3 ", false, true}, {"    reducing4 ", false, false}};
  for (const Pass& pass : passes) {
    if (!pass.enclosedOnly && !artifactOrBlind) break;
    for (const int n : comp.neighbours) {
      if (n == 0) continue;
      const Component& other = c.components[n];
      if (pass.enclosedOnly && other.neighbours.contains(0)) continue;
      if (pass.notWrapped && (IsSkippedNeighbour(c, n) || !IsResolvedWithDomains(other))) continue;
      // The face priorities are never relaxed, so even the last pass can end without a target.
      if (!other.resolved || !IsMergeAllowedByFacePriorities(c, n, id)) continue;
      target = n;
      LogReduction(k, pass.text, id, target);
      return true;
    }
  }
  return false;
}

}  // namespace kyt::surface::BrepConsolidation
