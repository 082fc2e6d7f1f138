// Walks over the record trees: the atom collectors of the composite records.
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/topology/topo_records.hpp"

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

}  // namespace kyt::kernel
