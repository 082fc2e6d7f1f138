#pragma once
// Kernel-mesh services that go with the domain modes: the clean-up of vertices that the
// tetrahedra no longer use. The mode switches themselves are TopoModel's
// (foundation/kernel/topo_model.hpp).
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {

namespace KernelMesh {
// Deletes every live vertex that no tetrahedron uses, as the vertex -> tetrahedron links
// say (built first when absent; when they cannot be built nothing is deleted), and that
// no live edge or triangle uses (a surface vertex stays while the surface names it; when
// the scratch for telling them cannot be had nothing is deleted). A dangling vertex in
// the last slot shortens the vertex count, any other one gets the deleted bit and one
// more free slot is counted; a vertex that becomes the last slot during the pass is
// marked, not dropped.
void DeleteDanglingVertices(Kernel& k);
inline void DeleteUnreferencedVertices(Kernel& k) { DeleteDanglingVertices(k); }
// Some live tetrahedron lies in no infinite domain: the mesh has an inside to fill.
bool HasFiniteTetrahedra(const Kernel& k);
}  // namespace KernelMesh

}  // namespace kyt::kernel
