#include "foundation/topology/layer_generators.hpp"

#include <cstddef>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/mesh/vertex_triples.hpp"
#include "foundation/storage/mesh_storage.hpp"

namespace kyt::kernel {
namespace {

bool IsLiveTriangle(const Kernel& k, int t) { return !IsTriangleDeleted(k.mesh, t); }

// The domain label of tetrahedron t; 0 on a kernel without labels.
int LabelOf(const Kernel& k, int t) { return k.mesh.tetraDomains == nullptr ? 0 : TetraDomain(k.mesh, t); }

// The stored triangle on local face i (kFaceTableA) of tetrahedron t when the face's three
// vertices are surface vertices, with the side of the face's order against the
// triangle's stored order; 0 when there is none.
int FaceTriangle(const Kernel& k, int t, int i, int* side) {
  const int* tv = TetraVertices(k.mesh, t);
  const int face[3] = {tv[kFaceTableA[i][0] - 1], tv[kFaceTableA[i][1] - 1], tv[kFaceTableA[i][2] - 1]};
  const int triangle = KernelMesh::FindTriangleOfSurfaceVertices(k, face[0], face[1], face[2]);
  if (triangle != 0) *side = CompareTriangleOrientation(face, TriangleVertices(k.mesh, triangle));
  return triangle;
}

// Entries of a local table under a record index, found through `slots` (index -> position
// in `entries`), which the pair walks read as the set of indices that have entries.
template <class Entry>
struct IndexTable {
  std::unordered_map<int, int> slots;
  std::vector<std::vector<Entry>> entries;

  void Append(int index, const Entry& e) {
    const auto [it, added] = slots.try_emplace(index, static_cast<int>(entries.size()));
    if (added) entries.emplace_back();
    entries[static_cast<std::size_t>(it->second)].push_back(e);
  }
  const std::vector<Entry>& At(int index) const { return entries[static_cast<std::size_t>(slots.at(index))]; }
};

template <class Record>
Generator<LayerTriangle<Record>> Walk(const Kernel& k, const BoundaryLayerLists<Record>& lists) {
  using Value = LayerTriangle<Record>;
  const MeshStore& m = k.mesh;
  const int faceCount = static_cast<int>(k.topology.topoFaces.size());
  const int domainCount = static_cast<int>(k.topology.topoDomains.size());

  // 1. Tags: the topo faces whose own ref is the tag's index.
  for (const auto& [key, slot] : lists.byTag) {
    const auto found = k.importedTagIndex.find(key.handle.id);
    if (found == k.importedTagIndex.end()) continue;
    const int index = found->second;
    if (index < 1 || static_cast<std::size_t>(index) > k.importedTags.size()) continue;
    for (const Record& r : slot.records) {
      for (int t = 1; t <= m.triangleCount; ++t) {
        if (!IsLiveTriangle(k, t)) continue;
        const int f = KernelMesh::GetTriangleTopoFace(k, t);
        if (!TopoModel::IsValidTopoFaceIndex(k, f) || TopoModel::Face(k, f)->ref != index) continue;
        // Named values: a braced temporary in the yield is destroyed twice by some compilers.
        Value value{t, key.side, r};
        co_yield value;
      }
    }
  }

  // 2. Bodies: both sides of every triangle of a face carrying the body's handle.
  for (const auto& [handle, slot] : lists.byBody) {
    const int tag = handle.id;
    for (const Record& r : slot.records) {
      for (int f = 1; f <= faceCount; ++f) {
        if (!TopoModel::TopoFaceHasTag(k, f, &tag)) continue;
        for (int t = 1; t <= m.triangleCount; ++t) {
          if (!IsLiveTriangle(k, t) || KernelMesh::GetTriangleTopoFace(k, t) != f) continue;
          Value positive{t, +1, r};
          co_yield positive;
          Value negative{t, -1, r};
          co_yield negative;
        }
      }
    }
  }

  // 3. Faces: the face table by topo face index, and the closure pairing every record with
  // the constrained records of its tree.
  if (!lists.byFace.empty()) {
    TopoIdMap faceIds;
    TopoModel::MapTopoFaceIds(k, faceIds);
    IndexTable<std::pair<Record, int>> table;
    for (const auto& [key, slot] : lists.byFace) {
      const auto found = faceIds.find(key.handle.id);
      const int index = found == faceIds.end() ? 0 : found->second;  // 0: no triangle reaches it
      for (const Record& r : slot.records) table.Append(index, {r, key.side});
    }
    std::unordered_multimap<int, int> closure;
    const TopoModel::PairWalk pairs{table.slots, closure, k};
    for (int r = 1; r <= faceCount; ++r) TopoModel::PairTopoFaceSubtree(pairs, r, r);
    for (int t = 1; t <= m.triangleCount; ++t) {
      if (!IsLiveTriangle(k, t)) continue;
      const int f = KernelMesh::GetTriangleTopoFace(k, t);
      if (f < 1 || f > faceCount) continue;
      const auto [first, last] = closure.equal_range(f);
      for (auto g = first; g != last; ++g) {
        for (const auto& [r, side] : table.At(g->second)) {
          Value value{t, side, r};
          co_yield value;
        }
      }
    }
  }

  if (lists.byImplicitDomain.empty() && lists.byVolume.empty()) co_return;
  TopoIdMap domainIds;
  TopoModel::MapTopoDomainIds(k, domainIds);

  // 4. Face lists: the faces of the tetrahedra of every inserted domain holding the
  // implicit domain's record.
  for (const auto& [handle, slot] : lists.byImplicitDomain) {
    const auto found = domainIds.find(handle.id);
    if (found == domainIds.end()) continue;
    const int index = found->second;
    for (int d = 1; d <= domainCount; ++d) {
      if (!TopoModel::Domain(k, d)->inserted || !TopoModel::DomainContains(k, d, index)) continue;
      for (int t = 1; t <= m.tetraCount; ++t) {
        if (IsTetraDeleted(m, t) || LabelOf(k, t) != d) continue;
        for (int i = 1; i <= 4; ++i) {
          int side = 0;
          const int triangle = FaceTriangle(k, t, i, &side);
          if (triangle == 0) continue;
          for (const Record& r : slot.records) {
            Value value{triangle, side, r};
            co_yield value;
          }
        }
      }
    }
  }

  // 5. Volumes: the volume table by domain index, and the closure pairing every inserted
  // domain with the constrained domains of its tree.
  if (lists.byVolume.empty()) co_return;
  IndexTable<Record> table;
  for (const auto& [handle, slot] : lists.byVolume) {
    const auto found = domainIds.find(handle.id);
    const int index = found == domainIds.end() ? 0 : found->second;  // 0: no tetrahedron reaches it
    for (const Record& r : slot.records) table.Append(index, r);
  }
  std::unordered_multimap<int, int> closure;
  const TopoModel::PairWalk pairs{table.slots, closure, k};
  for (int d = 1; d <= domainCount; ++d) {
    if (TopoModel::Domain(k, d)->inserted) TopoModel::PairDomainSubtree(pairs, d, d);
  }
  for (int t = 1; t <= m.tetraCount; ++t) {
    if (IsTetraDeleted(m, t)) continue;
    const int d = LabelOf(k, t);
    if (d < 1 || d > domainCount || !closure.contains(d)) continue;
    for (int i = 1; i <= 4; ++i) {
      int side = 0;
      const int triangle = FaceTriangle(k, t, i, &side);
      if (triangle == 0) continue;
      const auto [first, last] = closure.equal_range(d);
      for (auto p = first; p != last; ++p) {
        for (const Record& r : table.At(p->second)) {
          Value value{triangle, side, r};
          co_yield value;
        }
      }
    }
  }
}

}  // namespace

Generator<LayerTriangle<BoundaryLayerArithmeticRecord>> LayerConstraintGenerator::MakeArithmetic(const Kernel& k) {
  return Walk(k, k.constraints.boundaryLayerArithmetic);
}
Generator<LayerTriangle<BoundaryLayerGeometricRecord>> LayerConstraintGenerator::MakeGeometric(const Kernel& k) {
  return Walk(k, k.constraints.boundaryLayerGeometric);
}
Generator<LayerTriangle<EmptyRecord>> LayerConstraintGenerator::MakeNull(const Kernel& k) {
  return Walk(k, k.constraints.boundaryLayerNull);
}
Generator<LayerTriangle<BoundaryLayerUniformRecord>> LayerConstraintGenerator::MakeUniform(const Kernel& k) {
  return Walk(k, k.constraints.boundaryLayerUniform);
}

Generator<LayerTriangle<BoundaryLayerArithmeticRecord>> UserConstraints::ArithmeticLayerTriangles(const Kernel& k) {
  return LayerConstraintGenerator::MakeArithmetic(k);
}
Generator<LayerTriangle<BoundaryLayerGeometricRecord>> UserConstraints::GeometricLayerTriangles(const Kernel& k) {
  return LayerConstraintGenerator::MakeGeometric(k);
}
Generator<LayerTriangle<EmptyRecord>> UserConstraints::NullLayerTriangles(const Kernel& k) {
  return LayerConstraintGenerator::MakeNull(k);
}
Generator<LayerTriangle<BoundaryLayerUniformRecord>> UserConstraints::UniformLayerTriangles(const Kernel& k) {
  return LayerConstraintGenerator::MakeUniform(k);
}

}  // namespace kyt::kernel
