#pragma once
// Composite topology records of merged entities. When two mesh edges (triangles, vertices)
// become one, the surviving entity is given the record whose parts are the atoms of both
// entities' records; one record is made per set of atoms, kept in the kind's composite map
// and reused whenever the same atoms are merged again. The atoms of a record are the
// records at the top of every single-part chain below its branching points
// (TopoModel::CollectTopoEdgeAtoms and its twins).
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {

namespace KernelMesh {
// After the call e's topological record is the composite of the atoms of e's and g's
// records; g keeps its own. Nothing changes when both have the same record (also 0). Each
// valid record of the two loses its inserted flag; a record id outside the records adds no
// atom. Memory exhaustion is std::bad_alloc.
void MergeEdgeTopoEdges(Kernel& k, int e, int g);
void MergeTriangleTopoFaces(Kernel& k, int e, int g);
void MergeVertexTopoVertices(Kernel& k, int e, int g);
}  // namespace KernelMesh

}  // namespace kyt::kernel
