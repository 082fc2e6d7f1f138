#pragma once
// The isotropic sizes of the user's vertex size constraints written into the vertices that
// carry their handles, before the regular fill.
#include "foundation/kernel/kernel_fwd.hpp"
#include "volume/filling/regular_context.hpp"

namespace kyt::volume::Regular {

// The live vertices both updates pass over: from kernel version 6, the surface vertices.
// Reads the version (unset: KernelException "No default for version").
bool IsLeftAloneByVertexConstraints(kernel::Kernel& k, int v);

// An absolute size (user units, scaled here) replaces the vertex's size, a relative one
// multiplies it; of two items of one kind on a handle the smaller value counts, and a
// vertex with both gets the absolute size, then the factor. From kernel version 6 the
// surface vertices are left alone. Each update clears the vertex's untouched flag and
// counts; the count is logged at level 1. 0; an unset version throws KernelException "No
// default for version" at the first live vertex.
int UpdateIsoVertexConstraintSizes(const RegularContext& context);

}  // namespace kyt::volume::Regular
