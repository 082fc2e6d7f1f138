// The public compression entry points over the four workers.
#include "foundation/compression/compression_ops.hpp"

namespace kyt::kernel {

int MeshCompressionOps::CompressEdges(Kernel& k) { return CompressEdgeWorker(k, true, nullptr); }
int MeshCompressionOps::CompressEdgesWithMap(Kernel& k, CompressionOutput* out) {
  return CompressEdgeWorker(k, false, out);
}
int MeshCompressionOps::CompressTriangles(Kernel& k) { return CompressTriangleWorker(k, true, nullptr); }
int MeshCompressionOps::CompressTrianglesWithMap(Kernel& k, CompressionOutput* out) {
  return CompressTriangleWorker(k, false, out);
}
int MeshCompressionOps::CompressTetrahedra(Kernel& k) { return CompressTetraWorker(k, true, nullptr); }
int MeshCompressionOps::CompressTetrahedraIfNeeded(Kernel& k) { return CompressTetraWorker(k, false, nullptr); }
int MeshCompressionOps::CompressTetrahedraWithMap(Kernel& k, CompressionOutput* out) {
  return CompressTetraWorker(k, false, out);
}
int MeshCompressionOps::CompressVertices(Kernel& k) { return CompressVertexWorker(k, true, nullptr); }
int MeshCompressionOps::CompressVerticesIfNeeded(Kernel& k) { return CompressVertexWorker(k, false, nullptr); }
int MeshCompressionOps::CompressVerticesWithMap(Kernel& k, CompressionOutput* out) {
  return CompressVertexWorker(k, false, out);
}

}  // namespace kyt::kernel
