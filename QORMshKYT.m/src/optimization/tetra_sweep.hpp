#pragma once
// The per-tetrahedron reads of the optimizer's sweeps over the whole mesh, inline: a
// sweep asks every tetrahedron for its complex and its quality, and a call for each
// read costs more than the read. The kernel's routines stay behind them where there is
// work to do (a quality not yet cached).
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/complex_table.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/quality/measure_set_ops.hpp"

namespace kyt::volume::sweep {

// KernelMesh::GetTetraComplex.
inline int TetraComplex(const kernel::Kernel& k, int t) {
  const kernel::ComplexTable* table = k.mesh.volumeComplexes;
  if (table == nullptr || table->elementComplex == nullptr || t < 1 || t > k.mesh.tetraCapacity) return 0;
  return table->elementComplex[t];
}

// KernelMesh::CachedTetraQualityFromVertices: the cached value when there is one.
inline double TetraQuality(kernel::Kernel& k, int t) {
  if (k.mesh.tetraQualities != nullptr) {
    const double q = kernel::TetraQuality(k.mesh, t);
    if (q != kernel::kQualityNotComputed) return q;
  }
  return kernel::KernelMesh::CachedTetraQualityFromVertices(k, t);
}

}  // namespace kyt::volume::sweep
