#pragma once
// Topology records of merged entities. When two mesh vertices become one, the surviving
// vertex must stand for both vertices' topological records.
//
// The least form the vertex merge of the insertion needs: the survivor takes the other's
// record when it has none of its own; a survivor with a record keeps it (no composite
// record is made for two different records yet).
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {

namespace KernelMesh {
// e survives, g is merged into it. Nothing changes when both have the same record (also 0).
void MergeVertexTopoVertices(Kernel& k, int e, int g);
}  // namespace KernelMesh

}  // namespace kyt::kernel
