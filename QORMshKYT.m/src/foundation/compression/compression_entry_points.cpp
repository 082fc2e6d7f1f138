// The public compression entry points over the four workers.
#include "foundation/compression/compression_ops.hpp"

namespace kyt::kernel {

// Forced, so a single deleted edge is enough; with a null output the worker frees its map itself.
int KernelMesh::CompressEdges(Kernel& k) { return CompressEdgeWorker(k, true, nullptr); }
// Bound by the limits: of 60000 edges, 12000 deleted is not above 60000 / 5 and nothing moves,
// while 12001 compacts.
int KernelMesh::CompressEdgesWithMap(Kernel& k, CompressionOutput* out) {
  return CompressEdgeWorker(k, false, out);
}
int KernelMesh::CompressTriangles(Kernel& k) { return CompressTriangleWorker(k, true, nullptr); }
int KernelMesh::CompressTrianglesWithMap(Kernel& k, CompressionOutput* out) {
  return CompressTriangleWorker(k, false, out);
}
int KernelMesh::CompressTetrahedra(Kernel& k) { return CompressTetraWorker(k, true, nullptr); }
// Gives the caller no map, so tetra ids held across the call cannot be translated if the worker
// does compact.
int KernelMesh::CompressTetrahedraIfNeeded(Kernel& k) { return CompressTetraWorker(k, false, nullptr); }
int KernelMesh::CompressTetrahedraWithMap(Kernel& k, CompressionOutput* out) {
  return CompressTetraWorker(k, false, out);
}
int KernelMesh::CompressVertices(Kernel& k) { return CompressVertexWorker(k, true, nullptr); }
int KernelMesh::CompressVerticesIfNeeded(Kernel& k) { return CompressVertexWorker(k, false, nullptr); }
int KernelMesh::CompressVerticesWithMap(Kernel& k, CompressionOutput* out) {
  return CompressVertexWorker(k, false, out);
}

}  // namespace kyt::kernel
