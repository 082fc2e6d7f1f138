/*
 * Retires one surface complex in place: triangles are detached through SetSurfaceComplexTriangles,
 * the vertex ints are zeroed and counted as freed, then the slot is flagged. The detach must
 * precede the count drop, since SetAttached rejects c above the count and the triangles would keep
 * their link.
 */
#include "foundation/complexes/surface_complex_ops.hpp"

#include <algorithm>

#include "foundation/complexes/complex_layout.hpp"
#include "foundation/complexes/complex_ops.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/kernel/single_kernel.hpp"

namespace kyt::kernel {

int KernelMesh::DeleteSurfaceComplex(Kernel& k, int c) {
  ComplexTable* table = k.mesh.surfaceComplexes;
  if (table == nullptr || c < 1 || c > table->count || (table->kinds[c - 1] & kComplexDeleted)) return kFailed;
  // A failed compaction after the detach leaves the storage valid; the deletion goes on.
  KernelMesh::SetSurfaceComplexTriangles(k, c, nullptr, 0);
  const int offset = table->vertexOffsets[c - 1];
  if (offset != 0) {
    const int kind = complexes::StoredKind(*table, c);
    const bool polygon = kind == complexes::VariableKind(true);
    // A polygon stores its length first: five vertices take six ints, so offset 11 clears indices
    // 10 to 15.
    const int n = polygon ? table->vertexStorage[offset - 1] + 1 : complexes::FixedVertexCount(kind, true);
    std::fill(table->vertexStorage + offset - 1, table->vertexStorage + offset - 1 + n, 0);
    table->vertexStorageFreed += n;
  }
  table->kinds[c - 1] |= kComplexDeleted;
  if (c == table->count) {
    --table->count;
  } else {
    ++table->deletedCount;
  }
  return 0;
}

}  // namespace kyt::kernel
