#pragma once
// Operations on the surface complex table (groups of triangles forming one quadrangle or
// polygon). Only deletion so far: removing a triangle deletes the complex it realises.
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {

namespace KernelMesh {
// Detaches c's triangles (their complex id becomes 0), zeroes its vertex entries, marks
// it deleted (0x10) and drops it from the count when it is the last. 0, -1 when the
// table is absent or c is not a live complex.
int DeleteSurfaceComplex(Kernel& k, int c);
}  // namespace KernelMesh

}  // namespace kyt::kernel
