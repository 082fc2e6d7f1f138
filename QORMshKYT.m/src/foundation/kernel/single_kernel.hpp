#pragma once
// The complete working state of one process: parameters, the procedural mesh block and
// the per-entity vectors kept beside it. (Minimal form; the per-process kernel work adds
// callbacks, constraint store, log file, topology and the fork.)
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "api/user_params.hpp"
#include "foundation/kernel/kernel_fwd.hpp"
#include "foundation/mesh/kernel_mesh.hpp"

namespace kyt::kernel {

// Growable per-entity int vectors: entry i - 1 for id i; past the end reads as 0.
struct MeshVectors {
  std::vector<int> topoVertex;   // per vertex: topological vertex record
  std::vector<int> topoEdge;     // per edge: topological edge record
  std::vector<int> topoFace;     // per triangle: topological face record
  std::vector<int> vertexTracking;
  std::vector<int> edgeTracking;
  std::vector<int> triangleTracking;
  std::vector<int> tetraTracking;
  std::vector<int> tetraElementIndices;
  std::vector<int> edgeAuxLabels;
  std::vector<int> triangleAuxLabels;
  std::vector<std::uint32_t> triangleBits;  // packed 32 to a word
  int triangleBitCount = 0;
};

template <class Traits>
class SingleKernel {
 public:
  SingleKernel();
  ~SingleKernel();
  SingleKernel(const SingleKernel&) = delete;
  SingleKernel& operator=(const SingleKernel&) = delete;

  UserParams params;
  KernelMesh mesh;
  MeshVectors vectors;

  // Temporary sink for leveled lines until the message path exists: (level, text).
  std::function<void(int, const std::string&)> logHook;
};

extern template class SingleKernel<DefaultKernelTraits>;

// Hot accessors.
inline int MeshStorageOps::VertexKind(const Kernel& k, int v) { return k.mesh.vertexFlags[v - 1] & kVertexKindMask; }
inline bool MeshStorageOps::IsVertexDeleted(const Kernel& k, int v) { return (k.mesh.vertexFlags[v - 1] & kVertexDeleted) != 0; }
inline bool MeshStorageOps::IsEdgeDeleted(const Kernel& k, int e) { return (k.mesh.edgeFlags[e - 1] & kEdgeDeleted) != 0; }
inline bool MeshStorageOps::IsTriangleDeleted(const Kernel& k, int t) { return (k.mesh.triangleFlags[t - 1] & kTriangleDeleted) != 0; }
inline bool MeshStorageOps::IsTetraDeleted(const Kernel& k, int t) { return k.mesh.tetraVertices[4 * (t - 1)] == 0; }

}  // namespace kyt::kernel
