#pragma once
// Where a vertex id sits among the four of a tetrahedron: the one reading of the four ids
// that the operators, walks and searches share. An id is matched as stored, so a vertex
// an operator marked by negating its id is not found under its plain id.
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "foundation/mesh/mesh_access.hpp"

namespace kyt::kernel {

// Bit i set when tv[i] == v, for the four vertex ids tv.
inline unsigned TetraVertexMask(const int* tv, int v) {
#if defined(__SSE2__)
  // The four ids against v at once.
  const __m128i same = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(tv)), _mm_set1_epi32(v));
  return static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(same)));
#else
  return (tv[0] == v ? 1u : 0u) | (tv[1] == v ? 2u : 0u) | (tv[2] == v ? 4u : 0u) | (tv[3] == v ? 8u : 0u);
#endif
}

inline bool TetraHoldsVertex(const int* tv, int v) { return TetraVertexMask(tv, v) != 0; }

// Local position 1..4 of v among the four ids tv (the first, should one repeat), 0 when
// they do not hold it.
inline int LocalVertexOf(const int* tv, int v) {
  const unsigned mask = TetraVertexMask(tv, v);
  return mask != 0 ? __builtin_ctz(mask) + 1 : 0;
}

// The same in tetrahedron t of the store.
inline int LocalVertexOf(const MeshStore& m, int t, int v) { return LocalVertexOf(TetraVertices(m, t), v); }

}  // namespace kyt::kernel
