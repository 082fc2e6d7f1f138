#pragma once
// The volume-topology debug mesh file of BREP domain mode. It is the one debug export
// that needs a kernel operation (the tetrahedra on either side of a triangle, from the
// point location), so it sits on the kernel-operations floor rather than with the other
// exports in foundation/debug/debug_file_ops.hpp, whose conventions it shares.
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel::KernelMesh {

// BREP domain mode: vertices, triangles tagged with their topo face, and for each live
// triangle the tetrahedra on its two sides tagged with the triangle's side domain on
// that side (a tetrahedron appears once per triangle it touches). Nothing, and no
// file, for a null name or without both side-domain arrays. Returns 0. Needs the
// tetrahedron neighbours, marks and the vertex -> tetra links of the triangle lookups.
int WriteVolumeTopologyFile(Kernel& k, const char* fileName);

// The volume topology as the debug files show it: WriteVolumeTopologyFile in BREP domain
// mode, otherwise WriteMeshFile with every entity kind tagged by its topology.
void WriteVolumeTopologyMapping(Kernel& k, const char* fileName);

}  // namespace kyt::kernel::KernelMesh
