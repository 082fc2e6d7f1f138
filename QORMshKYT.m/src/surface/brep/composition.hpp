#pragma once
// The work data of one B-rep consolidation run: the tetrahedra of a kernel's mesh seen as
// components, each a maximal set of tetrahedra connected through faces that are not
// surface triangles, bounded by triangle sides that carry domain labels.
//
// Ids: component i sits at position i of `components`; component 0 is the outside (made
// first by every identification, resolved with the infinite domain, no tetrahedron). The
// per-tetrahedron and per-triangle tables are indexed by the 1-based entity id (entry 0
// unused). Sides are +1 / -1 by the side rule of component_identification.hpp.
//
// The routines over a composition are free functions of the open namespace
// kyt::surface::BrepConsolidation, each taking the composition first, each concern in
// its own header of this folder.
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "foundation/containers/ordered_int_set.hpp"
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::surface::BrepConsolidation {

using kernel::Kernel;
using kernel::OrderedIntSet;

// A surface triangle as one component sees it: the side of the triangle it lies on.
struct BoundarySide {
  int triangle = 0;
  int side = 0;  // +1 or -1
};

// The components on the two sides of a triangle; 0 where no component's tetrahedron lies.
struct TriangleComponents {
  int plus = 0;
  int minus = 0;
};

// The face associations a merge keeps track of: the triangles the two components
// shared, and the source's other boundary triangles (those of one topo face when
// tracked). The finalization composes a topo face from each tracked set; a set made
// with limited tracking is not tracked and serves nothing.
struct TrackingSet {
  std::unordered_set<int> shared;
  std::unordered_set<int> remaining;
  std::uint8_t tracked = 0;
};

struct Component {
  int id = 0;
  std::vector<int> tetrahedra;
  // One entry per face of its tetrahedra that is a surface triangle.
  std::vector<BoundarySide> boundary;
  double volume = 0.0;  // sum of the signed volumes of its tetrahedra (normalised units)
  OrderedIntSet seenDomains;  // the valid domain labels found on its boundary
  OrderedIntSet domains;      // the decided set; 0 stands for a domain to create
  OrderedIntSet neighbours;   // components across its boundary; 0 when it touches the hull
  std::uint8_t potentialArtifact = 0;
  std::uint8_t resolved = 0;
  std::uint8_t finalized = 0;
  std::uint8_t active = 1;
};

struct Composition {
  explicit Composition(Kernel& k) : kernel(k) {}
  Composition(const Composition&) = delete;
  Composition& operator=(const Composition&) = delete;

  Kernel& kernel;
  int componentCount = 0;  // the id the next component receives
  std::vector<Component> components;
  std::vector<int> tetraComponents;  // tetrahedron count + 1 entries, 0 unassigned
  // Triangle count + 1 entries; a cleared entry no longer separates components.
  std::vector<bool> activeTriangles;
  std::vector<TriangleComponents> triangleComponents;  // triangle count + 1 entries
  std::vector<TrackingSet> trackingSets;
  std::unordered_map<int, std::uint32_t> domainPriorities;  // topoDomain id -> priority
  std::unordered_map<int, std::uint32_t> facePriorities;    // topo face id -> priority
};

// The component on side s (+1 / -1) of triangle T; 0 for a triangle past the tables.
inline int ComponentOnSide(const Composition& c, int T, int s) {
  if (T < 1 || T >= static_cast<int>(c.triangleComponents.size())) return 0;
  const TriangleComponents& tc = c.triangleComponents[T];
  return s > 0 ? tc.plus : tc.minus;
}
// The component on the other side of T from the one on side s.
inline int ComponentAcross(const Composition& c, int T, int s) { return ComponentOnSide(c, T, -s); }

// T still separates components (false past the tables).
inline bool IsTriangleActive(const Composition& c, int T) {
  return T >= 1 && T < static_cast<int>(c.activeTriangles.size()) && c.activeTriangles[T];
}

}  // namespace kyt::surface::BrepConsolidation
