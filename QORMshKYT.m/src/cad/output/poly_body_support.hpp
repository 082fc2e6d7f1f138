#pragma once
// The small rules the polyhedral export's steps share: its failures, the mapping's entity
// sets and the record and stamp checks of its walks.
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/errors/exceptions.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "foundation/mesh/mesh_access.hpp"

namespace kyt::cad::poly_export {

[[noreturn]] inline void InternalError() { throw CadException("internal error"); }

// A negative host result fails the operation `what` with the result in decimal.
inline void CheckHostResult(int result, const char* what) {
  if (result < 0) throw CadException(std::string(what) + " failed with code " + std::to_string(result));
}

// A host make: null is out of memory.
template <class T>
T* Made(T* cell) {
  if (cell == nullptr) throw std::bad_alloc();
  return cell;
}

// The mapping's entity set of a record, empty when it has none.
inline const std::vector<int>& EntitySet(const std::unordered_map<int, std::vector<int>>& sets, int id) {
  static const std::vector<int> kNone;
  const auto it = sets.find(id);
  return it == sets.end() ? kNone : it->second;
}

inline bool IsInsertedFace(const kernel::Kernel& k, int f) {
  return kernel::TopoModel::IsValidTopoFaceIndex(k, f) && kernel::TopoModel::Face(k, f)->inserted;
}
inline bool IsInsertedEdge(const kernel::Kernel& k, int e) {
  return kernel::TopoModel::IsValidTopoEdgeIndex(k, e) && kernel::TopoModel::Edge(k, e)->inserted;
}
inline bool IsInsertedVertex(const kernel::Kernel& k, int v) {
  return kernel::TopoModel::IsValidTopoVertexIndex(k, v) &&
         k.topology.topoVertices[static_cast<std::size_t>(v - 1)].inserted;
}

// The sides (2, 3), (3, 1), (1, 2) of a triangle's stored vertices, 0-based.
inline constexpr int kTriangleSides[3][2] = {{1, 2}, {2, 0}, {0, 1}};

// The other vertex of edge e.
inline int OtherEnd(const kernel::MeshStore& m, int e, int v) {
  const int* ev = kernel::EdgeVertices(m, e);
  return ev[0] == v ? ev[1] : ev[0];
}

}  // namespace kyt::cad::poly_export
