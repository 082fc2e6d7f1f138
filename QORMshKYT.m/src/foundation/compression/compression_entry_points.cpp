// The public compression entry points over the four workers, and the helpers the
// workers share.
#include "foundation/compression/compression_ops.hpp"
#include "foundation/compression/compression_support.hpp"
#include "foundation/containers/allocator.hpp"
#include "foundation/diagnostics/exceptions.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/kernel/single_kernel.hpp"

namespace kyt::kernel {

void FreeCompressionMap(CompressionOutput& out) {
  Allocator::Free(out.map);
  out.map = nullptr;
}

namespace compression {

int BeginWorker(Kernel& k, const char* title) {
  return CatchToLegacyCode([&] {
    if (k.params.IsDebug()) LogLine(k, 1, title);
    return 0;
  });
}

int* NewMap(int n) { return Allocator::AllocZeroed<int>(static_cast<std::size_t>(n < 0 ? 0 : n) + 1); }

void Deliver(CompressionOutput* out, int* map, int removed, int oldCount) {
  if (out != nullptr) {
    out->removed = removed;
    out->oldCount = oldCount;
    out->map = nullptr;
  }
  if (out != nullptr && removed > 0) {
    out->map = map;
  } else {
    Allocator::Free(map);
  }
}

}  // namespace compression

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
