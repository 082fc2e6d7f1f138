#pragma once
// Classification of a point against the mesh entities it lies on: inside one tetrahedron,
// on a face, on an edge or on a vertex, within 1.001 x the numerical resolution.
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {

struct IntList;

namespace KernelMesh {
// Empties both lists, then fills `result` with the tetrahedra q lies in or on: the one
// holding it, the two of the face it lies on, the shell of the edge or the ball of the
// vertex it lies on, with any further tetrahedra the same tests accept. `work` is the
// queue of the search. `status`: 1 found, 0 found but the search hit its limit (as
// many tetrahedra examined as the mesh holds) with tetrahedra still queued, -1 nothing
// found (also on a mesh without tetrahedra). A vertex or edge hit reads the "debug
// deep" parameter (KernelException "No default for debug deep" when unset) and, when
// it is on, logs "FIND : vertex <v>" or "FIND : edge <u><w>" at level 2.
// 0; -1 for a null argument or missing marks or neighbours; -5 when a list cannot grow;
// any other code of LocatePointTetras.
int LocatePointEntity(Kernel& k, const double* q, int start, IntList* work, IntList* result, int* status);
}  // namespace KernelMesh

}  // namespace kyt::kernel
