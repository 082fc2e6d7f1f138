// Tetrahedron compression: the live tetrahedra move down stably, keeping their order.
#include <algorithm>

#include "foundation/compression/compression_ops.hpp"
#include "foundation/compression/compression_support.hpp"
#include "foundation/connectivity/tetra_links.hpp"
#include "foundation/containers/allocator.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/complex_table.hpp"
#include "foundation/mesh/mesh_access.hpp"

namespace kyt::kernel {

int KernelMesh::CompressTetraWorker(Kernel& k, bool forced, CompressionOutput* out) {
  MeshStore& m = k.mesh;
  const int oldCount = m.tetraCount;
  compression::Deliver(out, nullptr, 0, oldCount);
  if (!forced && !CompressionDue(m.deletedTetraCount, oldCount, kTetraCompressionFloor, kTetraCompressionDivisor)) {
    return 0;
  }
  KYT_CHECK(compression::BeginWorker(k, "COMPRESS TETRA WORKER"));

  // Every allocation comes before the first move, so a failure changes nothing.
  int* map = compression::NewMap(oldCount);
  if (map == nullptr) return kNoMemory;

  int n = 0;
  for (int t = 1; t <= oldCount; ++t) {
    if (TetraVertices(m, t)[0] != 0) map[t] = ++n;  // a deleted one's stays 0
  }
  CompactTetraSlots(k, map, oldCount);
  compression::RenumberComplexLists(m.volumeComplexes, map, oldCount);
  if (m.volumeComplexes != nullptr && m.volumeComplexes->elementComplex != nullptr) {
    std::fill(m.volumeComplexes->elementComplex + n + 1, m.volumeComplexes->elementComplex + oldCount + 1, 0);
  }
  m.tetraCount = n;
  m.deletedTetraCount = 0;
  compression::TruncateVector(k.vectors.tetraTracking, n);
  compression::TruncateVector(k.vectors.tetraElementIndices, n);

  // The links are refilled in place, with what building them afresh would give (the last
  // live tetrahedron holding a vertex), and no allocation that could fail.
  KernelMesh::RelinkVertexToTetra(k);

  const int removed = oldCount - n;
  compression::LogResult(k, "  compressed ", removed, " tetra");
  compression::Deliver(out, map, removed, oldCount);
  return 0;
}

}  // namespace kyt::kernel
