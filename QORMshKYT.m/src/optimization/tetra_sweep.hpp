#pragma once
// The per-tetrahedron reads of the optimizer's sweeps over the whole mesh, inline: a
// sweep asks every tetrahedron for its complex and its quality, and a call for each
// read costs more than the read. The kernel's routines stay behind them where there is
// work to do (a quality not yet cached).
#include <bit>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The first tetrahedron from `from` to `count` whose byte mark is at least `value` (exactly
// `value` with `exact`), count + 1 when there is none. A sweep in which few tetrahedra are
// marked for the pass reads the marks sixteen at a time instead of testing each tetrahedron.
inline int NextMarked(const kernel::MeshStore& m, int from, int count, int value, bool exact) {
  const std::uint8_t* marks = m.tetraByteMarks;
  int t = from;
#if defined(__SSE2__)
  const __m128i key = _mm_set1_epi8(static_cast<char>(value));
  for (; t + 15 <= count; t += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(marks + t));
    const __m128i hit = exact ? _mm_cmpeq_epi8(x, key) : _mm_cmpeq_epi8(_mm_max_epu8(x, key), x);
    const unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(hit));
    if (bits != 0) return t + std::countr_zero(bits);
  }
#endif
  for (; t <= count; ++t) {
    if (exact ? marks[t] == value : marks[t] >= value) return t;
  }
  return count + 1;
}

}  // namespace kyt::volume::sweep
