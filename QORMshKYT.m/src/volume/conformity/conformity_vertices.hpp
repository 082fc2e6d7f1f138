#pragma once
// The vertices the conformity stages place: an apex above a quadrangle or the centre of a
// removed complex, with the mean size of the vertices it stands for, and the shape of the
// pyramid an apex would make over a quadrangle of mesh vertices.
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::volume {

// A vertex of `kind` at x whose metric is the mean of the n vertices `ids` (when the
// kernel has metrics). The new id; std::bad_alloc when the store cannot grow, other
// metric codes raised as CheckLegacyError does.
int AppendPlacedVertex(kernel::Kernel& k, int kind, const double* x, const int* ids, int n);

// PyramidQuality over the quadrangle of the four vertex ids (cycle order) and the point x.
double QuadPyramidQuality(const kernel::Kernel& k, const int* quad, const double* x);

}  // namespace kyt::volume
