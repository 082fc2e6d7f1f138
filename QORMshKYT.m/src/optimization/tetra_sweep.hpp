#pragma once
// The per-tetrahedron reads of the optimizer's sweeps over the whole mesh, inline: a
// sweep asks every tetrahedron for its complex and its quality, and a call for each
// read costs more than the read. The kernel's routines stay behind them where there is
// work to do (a quality not yet cached).
#include <algorithm>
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

// Every vertex of the four ids tv left untouched by the fill, so that no operator may
// move them: the tetrahedron is no optimisation's to work on.
inline bool AllVerticesUntouched(const kernel::MeshStore& m, const int* tv) {
  return (kernel::VertexFlags(m, tv[0]) & kernel::VertexFlags(m, tv[1]) & kernel::VertexFlags(m, tv[2]) &
          kernel::VertexFlags(m, tv[3]) & kernel::kVertexUntouched) != 0;
}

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

#if defined(__SSE2__)
// The qualities q[0..7] not above h, a bit each (bit i for q[i]); 0 when all are above.
inline unsigned QualitiesNotAbove8(const double* q, __m128d h) {
  const __m128d a = _mm_cmpngt_pd(_mm_loadu_pd(q), h), b = _mm_cmpngt_pd(_mm_loadu_pd(q + 2), h);
  const __m128d c = _mm_cmpngt_pd(_mm_loadu_pd(q + 4), h), d = _mm_cmpngt_pd(_mm_loadu_pd(q + 6), h);
  if (_mm_movemask_pd(_mm_or_pd(_mm_or_pd(a, b), _mm_or_pd(c, d))) == 0) return 0;
  return static_cast<unsigned>(_mm_movemask_pd(a) | _mm_movemask_pd(b) << 2 | _mm_movemask_pd(c) << 4 |
                               _mm_movemask_pd(d) << 6);
}
#endif

// From `from` up to `count`, the first tetrahedron whose cached quality is not above `hi`
// (a NaN is not above it), count + 1 when none; down to 1 from `from`, the last one, 0
// when none. The qualities must be cached. A band's sweep passes most of the mesh so:
// past the first two, eight qualities are compared at a time.
inline int NextQualityNotAbove(const kernel::MeshStore& m, int from, int count, double hi) {
  const double* q = m.tetraQualities;  // q[t - 1] is the quality of t
  int t = from;
  for (const int end = std::min(count, t + 1); t <= end; ++t) {
    if (!(q[t - 1] > hi)) return t;
  }
#if defined(__SSE2__)
  const __m128d h = _mm_set1_pd(hi);
  for (; t + 7 <= count; t += 8) {
    if (const unsigned bits = QualitiesNotAbove8(q + t - 1, h)) return t + std::countr_zero(bits);
  }
#endif
  while (t <= count && q[t - 1] > hi) ++t;
  return t;
}
inline int PreviousQualityNotAbove(const kernel::MeshStore& m, int from, double hi) {
  const double* q = m.tetraQualities;
  int t = from;
  for (const int end = std::max(1, t - 1); t >= end; --t) {
    if (!(q[t - 1] > hi)) return t;
  }
#if defined(__SSE2__)
  const __m128d h = _mm_set1_pd(hi);
  for (; t - 7 >= 1; t -= 8) {  // t - 7 .. t
    if (const unsigned bits = QualitiesNotAbove8(q + t - 8, h)) return t - 8 + std::bit_width(bits);
  }
#endif
  while (t >= 1 && q[t - 1] > hi) --t;
  return t;
}

}  // namespace kyt::volume::sweep
