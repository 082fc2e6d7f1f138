#pragma once
// The steps of LocalRemesher::ShellEdgeOperator, which makes a pair of surface vertices a
// stored surface edge; other recoveries of a surface segment may call them on their own.
// Both work on the context's sixth ball bundle and its operators; codes as the
// context's operators (0, -1 bad argument, -5 out of memory, or an operator's code).
#include <cstdint>

namespace kyt::kernel {

class LocalRemesher;
struct KeyTable2;

// Collapses onto a the surface neighbour w (a stored edge (a, w)) that lies most nearly
// in the direction of b, with a cosine above minCosine and |w - a| below lengthFactor x
// |b - a|; the first of equal cosines wins. done = 1 when w was collapsed. The chosen
// stored edge is rewritten as (w, a).
int CollapseNeighbourToward(LocalRemesher& r, int a, int b, double minCosine, double lengthFactor, int* done);

// Among the surface triangles at a, the side opposite a that segment [a, b] crosses
// nearest (skipping the pairs in `tried`): found = 1 and the side joins `tried`; it is
// swapped (done = 1), or failing that its end nearer to the segment is collapsed onto the
// other, or the other way round (done = 1 when a collapse was made). -1 without
// coordinates.
int RecoverSegmentStep(LocalRemesher& r, int a, int b, KeyTable2* tried, std::uint8_t* found, int* done);

}  // namespace kyt::kernel
