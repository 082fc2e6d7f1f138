#pragma once
// Recovery of a missing input edge (a, b) when enforcement alone cannot make it a mesh
// edge: a walk from a to b that removes what is in the way by swaps, inserts Steiner
// vertices where it must, shortens the chain of vertices it built and, in the second
// pass, replaces an edge that crosses another boundary entity by the chain of its pieces.
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::surface {

struct RecoveryParams;

namespace Insertion {
struct Context;

// result = 1 when the input edge (edge[0], edge[1]) is recovered (as a mesh edge or as a
// chain of split pieces). Returns 0 when the call ran to its end or stopped at a reported
// intersection, -1 for a null argument (nothing changed), -5 when storage cannot grow,
// else the first failing kernel code or the intersection report's code.
int RecoverEdge(kernel::Kernel& k, const int* edge, const RecoveryParams* params, Context& context, int* result);
}  // namespace Insertion

}  // namespace kyt::surface
