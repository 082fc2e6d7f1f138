#pragma once
// The existing vertex that lies too close to a candidate point, and the closest of them.
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {

struct FlaggedSizeRecord;

namespace KernelMesh {
// Among the vertices of the vertex grid near p (the grid must exist; it is not
// created here), the one closest to p that is too close for a point of the given size:
// - isotropic (size h, the first double of the record): over the cells of the box
//   p +- 0.709 h, a vertex at squared distance d2 qualifies when d2 < h^2 / 2, or when
//   the squared minimum edge length m2 is positive and d2 < m2; closest by d2;
// - anisotropic (M_p the record's tensor): over the cells that reach into
//   q_{M_p} <= 1/2 within p +- 0.709 times the record's largest size, a vertex qualifies
//   when q = q_M(p - x_v) < 1/2 under M the mean of its metric and M_p, or when m2 > 0
//   and |p - x_v|^2 < m2; closest by q.
// Deleted vertices never qualify; of equally close vertices the first met is kept.
// Writes the vertex (0 when none qualifies). 0, or -1 for a null argument, an absent
// vertex grid or (anisotropic) an absent metric array.
int FindClosestVertex(Kernel& k, const double* p, FlaggedSizeRecord* size, int* out);
}  // namespace KernelMesh

}  // namespace kyt::kernel
