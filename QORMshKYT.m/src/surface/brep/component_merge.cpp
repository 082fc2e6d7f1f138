/*
 * Carries out the decisions of a composition: it folds components together and then writes the
 * result into the kernel. MergeComponents changes only the composition's tables; it marks shared
 * triangles inactive and leaves tracking sets that say which topo faces became associated.
 * FinalizeComposition runs once the merges are done: it labels triangle sides, composes faces from
 * the tracking sets, and then deletes triangles. Faces are composed before any deletion because
 * deactivated triangles still supply the faces they lie on. CanDeactivateTriangle is the priority
 * test used in both phases.
 */
#include "surface/brep/component_merge.hpp"

#include <algorithm>
#include <cstdint>
#include <set>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/entity_creation.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "surface/brep/domain_terms.hpp"
#include "surface/brep/priorities.hpp"

namespace kyt::surface::BrepConsolidation {

namespace KernelMesh = kernel::KernelMesh;
using kernel::CheckLegacyError;
using kernel::TopoModel;

namespace {

// Together these turn the low bits 011 into 101: a flag byte 0x0B loses 0x02 to give 0x09, then
// gains 0x05 to give 0x0D, with bit 0x08 untouched.
constexpr std::uint8_t kLostLastEdgeSet = 0x01 | 0x04;
constexpr std::uint8_t kLostLastEdgeCleared = 0x02;

}  // namespace

// A face without priority protects nothing. Otherwise one side must strictly outrank the face:
// with face priority 3, components at 3 and 2 keep the triangle, while 4 on either side lets it
// go.
bool CanDeactivateTriangle(Composition& c, int T) {
  if (!IsTriangleActive(c, T)) return true;
  const int f = KernelMesh::GetTriangleTopoFace(c.kernel, T);
  if (!TopoModel::IsValidTopoFaceIndex(c.kernel, f)) return true;
  const std::uint32_t p = FacePriority(c, f);
  if (p == 0) return true;
  return ComponentDomainPriority(c, ComponentOnSide(c, T, 1)) > p ||
         ComponentDomainPriority(c, ComponentOnSide(c, T, -1)) > p;
}

void MarkVerticesWithoutEdges(Kernel& k, const int (&vertices)[3]) {
  kernel::MeshStore& m = k.mesh;
  for (const int v : vertices) {
    // The lists must be built before the triangle is removed and this must run after the removal,
    // so that the count shows what is left.
    if (KernelMesh::CountVertexEdges(k, v) != 0) continue;
    VertexFlags(m, v) = static_cast<std::uint8_t>((VertexFlags(m, v) & ~kLostLastEdgeCleared) | kLostLastEdgeSet);
  }
}

void RemoveCompositionTriangle(Composition& c, int T) {
  Kernel& k = c.kernel;
  kernel::MeshStore& m = k.mesh;
  CheckLegacyError(k, KernelMesh::BuildEdgeTriangleLists(k));
  // Without the vertex -> edge lists every vertex would read as having no edge left.
  CheckLegacyError(k, KernelMesh::BuildVertexEdgeLists(k));
  const int* tv = TriangleVertices(m, T);
  // Copied because the vertices are still needed once the triangle is gone.
  const int vertices[3] = {tv[0], tv[1], tv[2]};
  // Walks the sides (0,1), (1,2), (2,0). The flags must be set before the removal, while T still
  // counts as the edge's one triangle; an edge with other triangles is left alone.
  for (int s = 0; s < 3; ++s) {
    const int pair[2] = {vertices[s], vertices[(s + 1) % 3]};
    if (!kernel::IsSurfaceVertex(m, pair[0]) || !kernel::IsSurfaceVertex(m, pair[1])) continue;
    const int e = KernelMesh::FindEdge(k, pair);
    if (e != 0 && KernelMesh::CountEdgeTriangles(k, e) == 1) EdgeFlags(m, e) |= kernel::kEdgeImplicit;
  }
  CheckLegacyError(k, KernelMesh::RemoveTriangle(k, T));
  MarkVerticesWithoutEdges(k, vertices);
}

namespace {

TrackingSet& AppendTrackingSet(Composition& c) {
  // Thrown before anything is appended, so the tracking list is unchanged on this error.
  if (c.trackingSets.size() >= c.trackingSets.max_size()) throw std::length_error("list too long");
  return c.trackingSets.emplace_back();
}

}  // namespace

// s and t must differ: the boundary is appended to t while that of s is being walked, and is then
// cleared in s. The tracking sets are built first, as they depend on which sides still belong to
// s; after the hand-over that distinction is gone.
void MergeComponents(Composition& c, int s, int t) {
  Kernel& k = c.kernel;
  Component& source = c.components[s];
  Component& destination = c.components[t];
  const bool debug = k.params.IsDebug();
  if (debug) {
    KernelMesh::LogTextSizeTextSizeTextTextText(k, 2, "  Merge of components of ",
                                                static_cast<std::uint64_t>(source.boundary.size()),
                                                " triangles into ",
                                                static_cast<std::uint64_t>(destination.boundary.size()), " triangles (",
                                                destination.neighbours.contains(0) ? "external" : "internal", ")");
  }

  OrderedIntSet faces;
  std::unordered_set<int> shared;
  for (const BoundarySide& side : source.boundary) {
    if (!IsTriangleActive(c, side.triangle)) continue;
    const TriangleComponents& tc = c.triangleComponents[side.triangle];
    if (tc.plus == t || tc.minus == t) shared.insert(side.triangle);
    // A triangle that does not face t survives the merge as boundary, so its topo face needs a
    // record of what it was joined with. Sets remove the repeat of a triangle that has s on both
    // sides.
    if (ComponentAcross(c, side.triangle, side.side) != t) {
      faces.insert(KernelMesh::GetTriangleTopoFace(k, side.triangle));
    }
  }
  const std::uint64_t faceCount = faces.size();
  // With 144 faces there are 144 sets; with 145, or with none, everything goes into the single
  // untracked set below.
  if (!faces.empty() && faces.size() <= kMaxTrackedFaces) {
    const std::size_t first = c.trackingSets.size();
    std::unordered_map<int, std::size_t> setOfFace;
    for (const int f : faces) {
      setOfFace.emplace(f, c.trackingSets.size());
      // Each set gets its own copy of the shared triangles, since each face is composed separately
      // with the faces that s and t had in common.
      AppendTrackingSet(c).shared = shared;
    }
    for (const BoundarySide& side : source.boundary) {
      const int T = side.triangle;
      if (!IsTriangleActive(c, T) || shared.contains(T)) continue;
      // The lookup cannot miss: an active triangle that is not shared does not face t, so the
      // first loop has already collected its face.
      c.trackingSets[setOfFace.at(KernelMesh::GetTriangleTopoFace(k, T))].remaining.insert(T);
    }
    for (std::size_t i = first; i < c.trackingSets.size(); ++i) {
      TrackingSet& set = c.trackingSets[i];
      set.shared.reserve(set.shared.size());
      set.remaining.reserve(set.remaining.size());
      set.tracked = 1;
    }
  } else {
    TrackingSet& set = AppendTrackingSet(c);
    set.shared = shared;
    for (const BoundarySide& side : source.boundary) {
      if (IsTriangleActive(c, side.triangle) && !shared.contains(side.triangle)) set.remaining.insert(side.triangle);
    }
    set.shared.rehash(0);
    set.remaining.rehash(0);
    // ComposeFaces passes over untracked sets, so these triangles keep their own topo faces.
    set.tracked = 0;
    KernelMesh::LogTextSizeTextSizeTextSizeText(
        k, 2, "  component merge performed with limited associativity tracking (",
        static_cast<std::uint64_t>(shared.size()), " triangles into ", static_cast<std::uint64_t>(set.remaining.size()),
        " triangles - representing ", faceCount, " sets)");
  }

  for (const int u : source.tetrahedra) c.tetraComponents[u] = t;
  destination.tetrahedra.insert(destination.tetrahedra.end(), source.tetrahedra.begin(), source.tetrahedra.end());
  source.tetrahedra.clear();
  destination.volume += source.volume;

  // Afterwards a shared triangle has t on both sides, and the other triangles of s have t where s
  // was.
  for (const BoundarySide& side : source.boundary) {
    TriangleComponents& tc = c.triangleComponents[side.triangle];
    (side.side > 0 ? tc.plus : tc.minus) = t;
    destination.boundary.push_back(side);
  }
  source.boundary.clear();

  int deactivated = 0;
  for (const int T : shared) {
    // Asked only now, with t on both sides of the triangle, so it is the priority of t that is
    // weighed against the face. A refused triangle stays active inside t, and FinalizeComposition
    // tests it again.
    if (!CanDeactivateTriangle(c, T)) continue;
    c.activeTriangles[T] = false;
    ++deactivated;
  }
  if (debug) {
    KernelMesh::LogTextIntTextSizeTextSizeText(k, 2, "  component merge deactivated ", deactivated,
                                               " triangles of a boundary with ",
                                               static_cast<std::uint64_t>(shared.size()), " triangles in ", faceCount,
                                               " sets");
  }

  // The links are rewritten in both directions. If s had neighbours {0, 4, t}, then 0 and 4 swap s
  // for t and t gains both, so contact with the outside is inherited; t itself only loses s.
  for (const int n : source.neighbours) {
    Component& neighbour = c.components[n];
    neighbour.neighbours.erase(s);
    if (n == t) continue;
    neighbour.neighbours.insert(t);
    destination.neighbours.insert(n);
  }
  // The record stays in the list, because ids are indexes; the loops of FinalizeComposition skip
  // it through this flag.
  source.active = 0;
}

namespace {

// The label of T on `side` (+1 / -1); null when the kernel keeps no labels there.
int* SideLabel(Kernel& k, const BoundarySide& side) {
  const int slot = side.side > 0 ? 0 : 1;
  if (k.mesh.triangleSideDomains[slot] == nullptr || !kernel::IsLiveTriangle(k.mesh, side.triangle)) return nullptr;
  return &kernel::TriangleSideDomain(k.mesh, side.triangle, slot);
}

// A label the component's domains replace: a valid domain that is neither pending wrap
// nor artificial (nor `keep`).
bool IsReplaceable(const Kernel& k, int label, int keep) {
  return IsValidDomain(k, label) && label != keep && !IsPendingWrapDomain(k, label) && !IsArtificialDomain(k, label);
}

// Spares labels that are pending wrap or artificial, unlike SetLabels, which overwrites whatever
// is there.
void ClearReplaceableLabels(Kernel& k, const Component& comp, int keep) {
  for (const BoundarySide& side : comp.boundary) {
    int* label = SideLabel(k, side);
    if (label != nullptr && IsReplaceable(k, *label, keep)) *label = 0;
  }
}

void SetLabels(Kernel& k, const Component& comp, int d) {
  for (const BoundarySide& side : comp.boundary) {
    if (int* label = SideLabel(k, side)) *label = d;
  }
}

// Counts components, not domains: a set with two domains pending wrap and one artificial adds 1 to
// each count.
struct Counts {
  int toWrap = 0;
  int artificial = 0;
  void Add(const Kernel& k, const OrderedIntSet& domains) {
    const bool wrap = std::any_of(domains.begin(), domains.end(), [&](int d) { return IsPendingWrapDomain(k, d); });
    const bool art = std::any_of(domains.begin(), domains.end(), [&](int d) { return IsArtificialDomain(k, d); });
    toWrap += wrap ? 1 : 0;
    artificial += art ? 1 : 0;
  }
};

bool HasValidDomain(const Kernel& k, const OrderedIntSet& domains) {
  return std::any_of(domains.begin(), domains.end(), [&](int d) { return IsValidDomain(k, d); });
}

// The domain the sides of a component resolved with `domains` take.
int TargetDomain(Kernel& k, const OrderedIntSet& domains, const OrderedIntSet& used) {
  std::vector<int> parts;
  for (const int d : domains) {
    if (IsValidDomain(k, d)) parts.push_back(d);
  }
  // If two components are both resolved with {7}, the first takes 7 and the second a new parent of
  // 7, so they stay distinct in the kernel. Two or more parts lead to a new parent even when none
  // is used yet. An empty list does not arrive here, because the first pass of FinalizeComposition
  // has already handled sets without a valid domain.
  if (parts.size() == 1) return used.contains(parts[0]) ? TopoModel::NewParentDomain(k, parts[0]) : parts[0];
  return TopoModel::NewParentDomainOfParts(k, parts.data(), static_cast<int>(parts.size()));
}

// The composed topo faces of the tracked sets; returns the triangles and faces composed.
std::pair<unsigned, unsigned> ComposeFaces(Composition& c) {
  // Sets are handled in the order the merges made them. A triangle that remains in two sets first
  // takes the face of the earlier one, which then becomes a part of the later one, so composed
  // faces can nest.
  Kernel& k = c.kernel;
  unsigned triangles = 0, faces = 0;
  for (const TrackingSet& set : c.trackingSets) {
    if (!set.tracked) continue;
    // Sorted, so the order of the parts does not depend on the iteration order of the hash sets.
    std::set<int> parts;
    auto add = [&](int T) {
      const int f = KernelMesh::GetTriangleTopoFace(k, T);
      if (TopoModel::IsValidTopoFaceIndex(k, f)) parts.insert(f);
    };
    for (const int T : set.remaining) {
      if (IsTriangleActive(c, T)) add(T);
    }
    // No activity test here: the shared triangles are the ones a merge deactivates, and their
    // faces are what the remaining ones are associated with.
    for (const int T : set.shared) add(T);
    const std::vector<int> ordered(parts.begin(), parts.end());
    const int face = TopoModel::NewParentTopoFaceOfParts(k, ordered.data(), static_cast<int>(ordered.size()));
    for (const int T : set.remaining) {
      KernelMesh::UnmarkTriangleTopology(k, T);
      KernelMesh::SetTriangleTopoFace(k, T, face);
    }
    triangles += static_cast<unsigned>(set.remaining.size());
    ++faces;
  }
  return {triangles, faces};
}

}  // namespace

// The passes depend on their order. Each component is handled by the first labelling pass that
// fits it, and the finalized flag keeps the later ones off. Inserted flags wait for the complete
// count of components to wrap, and triangles are deleted last.
void FinalizeComposition(Composition& c) {
  Kernel& k = c.kernel;
  kernel::MeshStore& m = k.mesh;
  for (kernel::TopoRecord& d : k.topology.topoDomains) d.inserted = false;
  OrderedIntSet used;

  int components = 0;
  for (int id = 1; id < c.componentCount; ++id) {
    Component& comp = c.components[id];
    if (!comp.active) continue;
    ++components;
    // Takes sets such as {0}, which ask for a new domain instead of naming an existing one.
    if (comp.finalized || !comp.resolved || comp.domains.empty() || HasValidDomain(k, comp.domains)) continue;
    const int d = TopoModel::NewEmptyTopoDomain(k);
    SetLabels(k, comp, d);
    used.insert(d);
    comp.finalized = 1;
  }

  Counts counts;
  for (int id = 1; id < c.componentCount; ++id) {
    Component& comp = c.components[id];
    if (!comp.active || comp.finalized || !comp.resolved || comp.domains.empty()) continue;
    counts.Add(k, comp.domains);
    const int target = TargetDomain(k, comp.domains, used);
    used.insert(target);
    const bool pending =
        std::any_of(comp.domains.begin(), comp.domains.end(), [&](int d) { return IsPendingWrapDomain(k, d); });
    // With a domain pending wrap the target is not written to the sides: they keep their pending
    // and artificial labels, and only the replaceable ones go.
    if (pending) {
      ClearReplaceableLabels(k, comp, target);
    } else {
      SetLabels(k, comp, target);
    }
    comp.finalized = 1;
  }

  // Starts at 0, yet the outside as identification sets it up, resolved with the infinite domain,
  // fails the last test and is left alone.
  for (int id = 0; id < c.componentCount; ++id) {
    Component& comp = c.components[id];
    if (!comp.active || comp.finalized || (comp.resolved && !comp.domains.empty())) continue;
    counts.Add(k, comp.seenDomains);
    ClearReplaceableLabels(k, comp, 0);
    comp.finalized = 1;
  }

  for (const int d : used) {
    if (IsPendingWrapDomain(k, d) || (counts.toWrap > 0 && IsArtificialDomain(k, d))) continue;
    // Domain ids start at 1, the records at 0.
    k.topology.topoDomains[d - 1].inserted = true;
  }

  const auto [composedTriangles, composedFaces] = ComposeFaces(c);

  const int triangleCount = m.triangleCount;
  int merged = 0;
  for (int T = 1; T <= triangleCount; ++T) {
    // An id past the table also reads as inactive. The second test keeps triangles without an
    // entry in the composition's tables from being deleted here.
    if (IsTriangleActive(c, T) || T >= static_cast<int>(c.activeTriangles.size())) continue;
    if (!kernel::IsLiveTriangle(m, T)) continue;
    RemoveCompositionTriangle(c, T);
    ++merged;
  }
  KernelMesh::LogTextIntTextUIntTextUIntText(k, 1, "Domain composition merged ", merged, " triangles and composed ",
                                             composedTriangles, " triangles in ", composedFaces,
                                             " topological faces");

  unsigned removed = 0;
  for (int T = 1; T <= triangleCount; ++T) {
    // A live triangle is one without the deleted bit.
    if (!kernel::IsLiveTriangle(m, T)) continue;
    const int plus = ComponentOnSide(c, T, 1);
    // The same component on both sides means the triangle separates nothing. These are triangles
    // that stayed active through the merges, or that lay inside one component from the start.
    if (plus != ComponentOnSide(c, T, -1)) continue;
    const Component& comp = c.components[plus];
    if (!comp.resolved || comp.domains.empty()) continue;
    // One infinite or pending wrap domain in the set is enough to keep the inner triangles of that
    // component.
    const bool kept = std::any_of(comp.domains.begin(), comp.domains.end(), [&](int d) {
      return (IsValidDomain(k, d) && TopoModel::IsDomainInfinite(k, d)) || IsPendingWrapDomain(k, d);
    });
    if (kept || !CanDeactivateTriangle(c, T)) continue;
    RemoveCompositionTriangle(c, T);
    ++removed;
  }
  kernel::LogTextUIntText(k, 1, "Domain composition removed ", removed, " triangles");

  KernelMesh::LogTextSizeTextIntTextIntTextIntText(k, 1, "Domain composition finalized ",
                                                   static_cast<std::uint64_t>(used.size()), " domains for ",
                                                   components, " components (including ", counts.toWrap,
                                                   " components to wrap and ", counts.artificial, " artificial)");
}
}  // namespace kyt::surface::BrepConsolidation
