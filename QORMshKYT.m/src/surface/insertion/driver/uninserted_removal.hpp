#pragma once
// The last step of a run with ResilientInsertion on: every triangle and edge that is no
// face or edge of a tetrahedron leaves the kernel, so that the later steps only see a
// surface the mesh carries.
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::surface {

namespace Insertion {
// Removes the triangles (then the edges) that no tetrahedron holds and logs at level 1
// "  Removed " T " uninserted triangles and " E " uninserted edges". The first failed
// lookup or removal throws std::bad_alloc (-5) or KernelException "A KYT Legacy kernel
// error occurred", with no log line.
void RemoveUninsertedEntities(kernel::Kernel& k);
}  // namespace Insertion

namespace InsertionENR {
// The same removal for the resilient insertion.
void RemoveUninsertedEntities(kernel::Kernel& k);
}  // namespace InsertionENR

}  // namespace kyt::surface
