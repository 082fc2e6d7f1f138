/*
 * Merges the topology records of two mesh entities through one routine, Merge, which serves edges,
 * triangles and vertices by way of three constant tables of functions and member pointers. The
 * atoms of both records are gathered in a scratch set on the topology model, and that same set is
 * the key under which a composite is looked up or filed.
 */
#include "foundation/topology/composite_records.hpp"

#include <unordered_set>
#include <vector>

#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/kernel/topo_model.hpp"

namespace kyt::kernel {
namespace {

// What differs between the three kinds.
struct Kind {
  int (*get)(const Kernel&, int);
  void (*set)(Kernel&, int, int);
  bool (*valid)(const Kernel&, int);
  void (*collect)(Kernel&, int);
  int (*newParent)(Kernel&, const int*, int);
  std::unordered_set<int> TopoModel::*parts;
  TopoModel::CompositeMap TopoModel::*composites;
  bool& (*inserted)(Kernel&, int);
};

// Ids start at 1 and storage at 0, so id 1 is element 0. The id must be validated first, as 0
// would wrap to a huge index.
template <class Records>
bool& InsertedOf(Records& records, int id) {
  return records[static_cast<std::size_t>(id - 1)].inserted;
}

void Merge(Kernel& k, const Kind& kind, int e, int g) {
  TopoModel& topo = k.topology;
  std::unordered_set<int>& parts = topo.*kind.parts;
  parts.clear();
  const int a = kind.get(k, e);
  const int b = kind.get(k, g);
  if (a == b) return;
  for (const int id : {a, b}) {
    if (!kind.valid(k, id)) continue;
    kind.collect(k, id);
    // Cleared before the lookup, so both records lose the flag even when an existing composite is
    // reused.
    kind.inserted(k, id) = false;
  }
  if (parts.empty()) return;
  TopoModel::CompositeMap& composites = topo.*kind.composites;
  // Atoms {3, 7} and {7, 9} give the key {3, 7, 9}, and swapping the two entities gives an equal
  // set.
  if (const auto found = composites.find(parts); found != composites.end()) {
    kind.set(k, e, found->second);
    return;
  }
  const std::vector<int> list(parts.begin(), parts.end());
  const int record = kind.newParent(k, list.data(), static_cast<int>(list.size()));
  kind.set(k, e, record);
  // The key is read from the shared set again, so newParent must leave that set unchanged.
  composites.emplace(topo.*kind.parts, record);
}

const Kind kEdges = {
    &KernelMesh::GetEdgeTopoEdge,
    &KernelMesh::SetEdgeTopoEdge,
    &TopoModel::IsValidTopoEdgeIndex,
    &TopoModel::CollectTopoEdgeAtoms,
    &TopoModel::NewParentTopoEdgeOfParts,
    &TopoModel::edgeParts,
    &TopoModel::edgeComposites,
    [](Kernel& k, int id) -> bool& { return InsertedOf(k.topology.topoEdges, id); },
};
const Kind kFaces = {
    &KernelMesh::GetTriangleTopoFace,
    &KernelMesh::SetTriangleTopoFace,
    &TopoModel::IsValidTopoFaceIndex,
    &TopoModel::CollectTopoFaceAtoms,
    &TopoModel::NewParentTopoFaceOfParts,
    &TopoModel::faceParts,
    &TopoModel::faceComposites,
    [](Kernel& k, int id) -> bool& { return InsertedOf(k.topology.topoFaces, id); },
};
const Kind kVertices = {
    &KernelMesh::GetVertexTopoVertex,
    &KernelMesh::SetVertexTopoVertex,
    &TopoModel::IsValidTopoVertexIndex,
    &TopoModel::CollectTopoVertexAtoms,
    &TopoModel::NewParentTopoVertexOfParts,
    &TopoModel::vertexParts,
    &TopoModel::vertexComposites,
    [](Kernel& k, int id) -> bool& { return InsertedOf(k.topology.topoVertices, id); },
};

}  // namespace

void KernelMesh::MergeEdgeTopoEdges(Kernel& k, int e, int g) { Merge(k, kEdges, e, g); }
void KernelMesh::MergeTriangleTopoFaces(Kernel& k, int e, int g) { Merge(k, kFaces, e, g); }
void KernelMesh::MergeVertexTopoVertices(Kernel& k, int e, int g) { Merge(k, kVertices, e, g); }


}  // namespace kyt::kernel
