// Walks over the record trees: the mapping walks of the topology mapping, the pair walks,
// and the atom collectors of the composite records.
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/kernel/topo_model.hpp"

namespace kyt::kernel {
namespace {

// Edges and faces look at the number of parts first: two or more, each part; one, that
// part when it is composite, else r; none, r.
void CollectByPartCount(const Kernel& k, const std::vector<TopoRecord>& records, int r,
                        bool (*composite)(const Kernel&, int), std::unordered_set<int>& atoms) {
  const std::vector<int>& parts = records[static_cast<std::size_t>(r - 1)].parts;
  if (parts.size() >= 2) {
    for (const int p : parts) CollectByPartCount(k, records, p, composite, atoms);
  } else if (parts.size() == 1 && composite(k, parts[0])) {
    CollectByPartCount(k, records, parts[0], composite, atoms);
  } else {
    atoms.insert(r);
  }
}

}  // namespace

void TopoModel::CollectTopoEdgeAtoms(Kernel& k, int r) {
  CollectByPartCount(k, k.topology.topoEdges, r, &TopoModel::IsTopoEdgeComposite, k.topology.edgeParts);
}

void TopoModel::CollectTopoFaceAtoms(Kernel& k, int r) {
  CollectByPartCount(k, k.topology.topoFaces, r, &TopoModel::IsTopoFaceComposite, k.topology.faceParts);
}

// A composite record walks each of its parts, any other is an atom.
void TopoModel::CollectTopoVertexAtoms(Kernel& k, int r) {
  if (!IsTopoVertexComposite(k, r)) {
    k.topology.vertexParts.insert(r);
    return;
  }
  for (const int p : k.topology.topoVertices[static_cast<std::size_t>(r - 1)].parts) CollectTopoVertexAtoms(k, p);
}

namespace {

// Whether the multimap holds the pair (r, v).
bool HasPair(const std::unordered_multimap<int, int>& roots, int r, int v) {
  const auto [first, last] = roots.equal_range(r);
  for (auto it = first; it != last; ++it) {
    if (it->second == v) return true;
  }
  return false;
}

// The mapping walk over one kind: (r, v) added unless present, then every part with the
// same v, whether or not the pair was new.
template <class Records>
void MapSubtree(const Records& records, std::unordered_multimap<int, int>& roots, int r, int v) {
  if (!HasPair(roots, r, v)) roots.emplace(r, v);
  for (const int p : records[static_cast<std::size_t>(r - 1)].parts) MapSubtree(records, roots, p, v);
}

void PairSubtree(const std::vector<TopoRecord>& records, const TopoModel::PairWalk& walk, int g, int r) {
  if (walk.keys.contains(g) && !HasPair(walk.pairs, r, g)) walk.pairs.emplace(r, g);
  for (const int p : records[static_cast<std::size_t>(g - 1)].parts) PairSubtree(records, walk, p, r);
}

}  // namespace

void TopoModel::MapDomainSubtree(Kernel& k, int r, int v) {
  MapSubtree(k.topology.topoDomains, k.topology.mapping.domainRoots, r, v);
}
void TopoModel::MapTopoFaceSubtree(Kernel& k, int r, int v) {
  MapSubtree(k.topology.topoFaces, k.topology.mapping.faceRoots, r, v);
}
void TopoModel::MapTopoVertexSubtree(Kernel& k, int r, int v) {
  MapSubtree(k.topology.topoVertices, k.topology.mapping.vertexRoots, r, v);
}

// The edges keep the pairs already added in a scratch set of the mapping.
void TopoModel::MapTopoEdgeSubtree(Kernel& k, int r, int v) {
  TopologyMapping& m = k.topology.mapping;
  if (m.edgeRootPairs.emplace(r, v).second) m.edgeRoots.emplace(r, v);
  for (const int p : k.topology.topoEdges[static_cast<std::size_t>(r - 1)].parts) MapTopoEdgeSubtree(k, p, v);
}

void TopoModel::PairTopoFaceSubtree(const PairWalk& walk, int g, int r) {
  PairSubtree(walk.kernel.topology.topoFaces, walk, g, r);
}
void TopoModel::PairDomainSubtree(const PairWalk& walk, int g, int r) {
  PairSubtree(walk.kernel.topology.topoDomains, walk, g, r);
}

}  // namespace kyt::kernel
