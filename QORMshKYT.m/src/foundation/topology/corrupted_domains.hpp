#pragma once
// The idealization of corrupted domains: after the surface-volume optimization a domain
// label of TETRA mode may label several regions (tetrahedra joined through faces without
// stored triangle). Its largest region keeps the label; every other one, a corrupted
// component, takes the label its faces touch most, and the triangles between them go.
// Passes repeat until no domain is corrupted or a pass finds as many corrupted components
// as the one before. The kernel needs its labels and tetrahedron neighbours.
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {

struct IntList;

// The work record of one idealization, owned by its caller.
struct CorruptedDomainIdealizer {
  // The seed list has capacity 10; std::bad_alloc when it cannot be made.
  explicit CorruptedDomainIdealizer(Kernel& k);
  ~CorruptedDomainIdealizer();
  CorruptedDomainIdealizer(const CorruptedDomainIdealizer&) = delete;
  CorruptedDomainIdealizer& operator=(const CorruptedDomainIdealizer&) = delete;

  Kernel* kernel;
  IntList* seeds;
  std::vector<int> componentOfTetra;  // per tetrahedron slot, 0 = none
};

// The components of one pass to be given away, in the order they were found (each with
// its domain), and the tetrahedra of each.
struct CorruptedComponents {
  std::vector<std::pair<int, int>> order;  // (component, domain)
  std::unordered_map<int, int> domainOf;
  std::unordered_map<int, std::unordered_set<int>> tetras;
  std::unordered_map<int, std::vector<int>> tetraList;  // the same tetrahedra in id order
  bool Has(int c) const { return domainOf.count(c) != 0; }
};

}  // namespace kyt::kernel
