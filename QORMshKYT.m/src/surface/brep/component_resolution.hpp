#pragma once
// The two questions the consolidation passes ask of an undecided component: can it be
// given its domains from the labels around it (ResolveComponent), and if not, which
// neighbour it folds into (FindReductionTarget). Neither writes anything but the
// resolved flag and domain set of the component it resolves.
//
// Candidates and neighbours are tried in the insertion order of their sets, so that the
// same composition always gives the same answers.
#include <map>
#include <vector>

#include "surface/brep/composition.hpp"

namespace kyt::surface::BrepConsolidation {

// Some member of a is in b.
bool SetsIntersect(const OrderedIntSet& a, const OrderedIntSet& b);

// The working set (domain_terms.hpp) of component id holds a valid domain that is
// wrapped (its own flag), respectively pending wrap.
bool HasWrappedDomain(const Composition& c, int id);
bool HasPendingWrapDomain(const Composition& c, int id);

// A domain set by content: its members sorted.
using DomainSetKey = std::vector<int>;
DomainSetKey DomainSetKeyOf(const OrderedIntSet& domains);
// How many candidates share each domain set.
using DomainSetCounts = std::map<DomainSetKey, int>;

// With M the highest count of `counts` (nothing happens when it is 0), erases from
// `candidates` every component that is unresolved, has an empty domain set, or whose
// domain set is shared by fewer than M candidates; returns how many it erased.
int KeepMostFrequentDomainSets(const Composition& c, OrderedIntSet& candidates, const DomainSetCounts& counts);

// Decides component id (active, unresolved) from its seen domains, its neighbours, its
// potential-artifact flag and volume, the kernel's cavity-extraction options and the
// volume of its box, by the first rule that matches:
//  1. no seen domain, no neighbour whose working set holds an artificial domain: touching
//     the outside gives {infinite domain}; otherwise a cavity large enough for the
//     extraction gives {0} (a potential artifact only with the volume-ratio filter and at
//     least 1/100 of the box's volume), logged at level 2; else it stays unresolved;
//  2. no seen domain and an artificial neighbour: as 6;
//  3. a regular seen domain, enclosed: the highest-priority seen domains (artificial ones
//     only when they rank at least as high), unresolved on a tie at priority 0 or for a
//     potential artifact the filter does not let through;
//  4. a regular seen domain touching the outside: a potential leak, logged at level 1;
//     unresolved, or resolved with {} when it also sees a domain pending wrap;
//  5. only artificial or infinite seen domains: the highest-priority artificial ones
//     (a potential artifact stays unresolved), {} when all are infinite;
//  6. otherwise: {} unless it is a potential artifact, which stays unresolved.
void ResolveComponent(Composition& c, int id);

// Finds the neighbour component id (active, unresolved) folds into: the neighbours that
// are resolved with a non-empty set, allowed by the face priorities and share a seen
// domain with it, else (or also, while some neighbour is unresolved) the enclosed
// allowed ones; narrowed to the highest domain priority, then to the most frequent
// domain set; the first left wins. In strict mode only when every neighbour is resolved
// and a candidate remains; relaxed, three looser passes over the neighbours follow.
// Neighbours whose working set holds a wrapped or pending-wrap domain are taken only by
// the last relaxed pass. `target` is 0 unless it answers
// true. In debug mode the choice is logged at level 2 ("    reducing " ... " with " ...,
// "    reducing2 " ... for the relaxed passes).
bool FindReductionTarget(Composition& c, int id, bool relaxed, int& target);

}  // namespace kyt::surface::BrepConsolidation
