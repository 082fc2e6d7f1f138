#pragma once
// Helpers of the compression tests: a kernel with its debug parameters set and its log
// lines collected, deletion of entities by flag as the steps leave them, and snapshots of
// edges and triangles by their vertices so lookups can be checked after renumbering.
#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "host/mesh/message.h"

namespace kyt::kernel::testing {

// A kernel whose leveled lines (level 2 included) are collected without the
// "pid - ... : " prefix.
struct CompressionKernel {
  std::unique_ptr<Kernel> kernel = std::make_unique<Kernel>();
  std::vector<std::string> lines;

  CompressionKernel() {
    kernel->params.debug.Set(false);
    kernel->params.debugDeep.Set(false);
    kernel->params.verbose.Set(kVerboseMaximal);
    kernel->params.messageUserData = this;
    kernel->params.messageCallback = [](const QORMshMessage* message, void* self) {
      const std::string& text = message->GetDescription();
      const std::size_t colon = text.find(" : ");
      static_cast<CompressionKernel*>(self)->lines.push_back(colon == std::string::npos ? text : text.substr(colon + 3));
      return QORMshStatus{};
    };
  }
  Kernel& operator*() { return *kernel; }
  bool Logged(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
};

// The kernel box around every vertex (the surface grid is laid over it).
inline void FitBox(Kernel& k) {
  MeshStore& m = k.mesh;
  for (int v = 1; v <= m.vertexCount; ++v) {
    for (int a = 0; a < 3; ++a) {
      const double c = m.coordinates[3 * (v - 1) + a];
      if (v == 1 || c < m.boxMin[a]) m.boxMin[a] = c;
      if (v == 1 || c > m.boxMax[a]) m.boxMax[a] = c;
    }
  }
}

// Deletion by flag or free slot, as the steps leave entities behind.
inline void DeleteVertexSlot(Kernel& k, int v) {
  k.mesh.vertexFlags[v - 1] |= kVertexDeleted;
  ++k.mesh.deletedVertexCount;
}
inline void DeleteEdgeSlot(Kernel& k, int e) {
  KernelMesh::UnhashEdge(k, e);
  k.mesh.edgeFlags[e - 1] |= kEdgeDeleted;
  ++k.mesh.deletedEdgeCount;
}
inline void DeleteTriangleSlot(Kernel& k, int t) {
  KernelMesh::UnhashTriangle(k, t);
  k.mesh.triangleFlags[t - 1] |= kTriangleDeleted;
  ++k.mesh.deletedTriangleCount;
}
inline void FreeTetraSlot(Kernel& k, int t) {
  k.mesh.tetraVertices[4 * (t - 1)] = 0;
  ++k.mesh.deletedTetraCount;
}

inline int RawEdge(Kernel& k, int a, int b) {
  const int e = KernelMesh::AppendEdge(k);
  k.mesh.edgeVertices[2 * (e - 1)] = a;
  k.mesh.edgeVertices[2 * (e - 1) + 1] = b;
  return e;
}
inline int RawTriangle(Kernel& k, int a, int b, int c) {
  const int t = KernelMesh::AppendTriangle(k);
  int* tv = k.mesh.triangleVertices + 3 * (t - 1);
  tv[0] = a;
  tv[1] = b;
  tv[2] = c;
  return t;
}

// The live edges (triangles) by id with their vertices, before a compression.
struct EntitySnapshot {
  std::vector<int> ids;
  std::vector<std::array<int, 3>> vertices;  // the third is 0 for an edge
};

inline EntitySnapshot SnapshotEdges(const Kernel& k) {
  EntitySnapshot s;
  for (int e = 1; e <= k.mesh.edgeCount; ++e) {
    if (KernelMesh::IsEdgeDeleted(k, e)) continue;
    s.ids.push_back(e);
    s.vertices.push_back({k.mesh.edgeVertices[2 * (e - 1)], k.mesh.edgeVertices[2 * (e - 1) + 1], 0});
  }
  return s;
}

inline EntitySnapshot SnapshotTriangles(const Kernel& k) {
  EntitySnapshot s;
  for (int t = 1; t <= k.mesh.triangleCount; ++t) {
    if (KernelMesh::IsTriangleDeleted(k, t)) continue;
    const int* tv = k.mesh.triangleVertices + 3 * (t - 1);
    s.ids.push_back(t);
    s.vertices.push_back({tv[0], tv[1], tv[2]});
  }
  return s;
}

}  // namespace kyt::kernel::testing
