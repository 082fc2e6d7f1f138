#pragma once
// Small helpers of the local remeshing operators over tetrahedron and triangle vertex ids.
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {

// The signed local edge of the pair in tetrahedron `tetra` (four vertex ids): +k when
// (pair[0], pair[1]) is edge row k (1..6) in the row's direction, -k reversed, 0 when the
// pair is not an edge of the tetrahedron.
int TetEdgeOfPair(const int* tetra, const int* pair);
// The local edge (1..6) whose ends are the pair in either order; 0 when it is not an edge.
inline int TetEdgeOfVertexPair(const int* tetra, const int* pair) {
  const int k = TetEdgeOfPair(tetra, pair);
  return k < 0 ? -k : k;
}

// For two triples sharing exactly one side: writes t2 into `out`, with its last two
// vertices exchanged when t1 and t2 run along the shared side in the same direction, so
// that `out` is oriented consistently with t1. 1; 0 with `out` zeroed otherwise.
int OrientLikeNeighbour(const int* t1, const int* t2, int* out);

// Stores at v the component-wise mean of the metrics of the n vertices `ids` (each term
// divided by n before summing); n < 1 stores a zero metric. -1 when `ids` or the kernel's
// metric array is missing, else the code of GetVertexMetric / SetVertexMetric.
int AverageMetric(Kernel& k, int v, const int* ids, int n);

}  // namespace kyt::kernel
