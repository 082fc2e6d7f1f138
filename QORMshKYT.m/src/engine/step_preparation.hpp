#pragma once
// What the step decorators run on the master kernel around a decorated algorithm: the
// common start of a step before the algorithm's own StartJob, the common stop after its
// StopJob, and the preparation of the kernel for the wrap engines. A kernel routine that
// returns a code goes through CheckLegacyError (-5 is std::bad_alloc, any other failure
// "A KYT Legacy kernel error occurred") and ends the sequence there.
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::vertex {
// Around "Vertex-Insertion": releases the topology mapping, the face cache and the vertex
// grid, resets the byte stamps, counts the tetrahedra of each vertex and, when the
// kernel's resilient insertion is on, switches to BREP domains and invalidates them.
// The vertex step has no common stop.
void CommonStart(kernel::Kernel& k);
}  // namespace kyt::vertex

namespace kyt::surface {
// Rebuilds the adjacency, the caches, the hashes and the owner lists the recovery works
// on, and invalidates the to-keep and the surface topology.
void CommonStart(kernel::Kernel& k);
// Marks and owner lists, then the surface topology consolidated again.
void CommonStop(kernel::Kernel& k);
// The kernel as the wrap engines expect it: marks freed and requested afresh, checked
// volume measures, the face cache, BREP domains, invalidated.
void PrepareWrapping(kernel::Kernel& k);
}  // namespace kyt::surface

namespace kyt::volume {
// Work arrays of the volume algorithms, TETRA domains, and the domains, surface
// topology and to-keep topology consolidated unless all three already are.
void CommonStart(kernel::Kernel& k);
// Deletes the vertices that no tetrahedron, edge or triangle uses any more.
void CommonStop(kernel::Kernel& k);
// Once the domains are consolidated, the run must not go on to hand back an empty or a
// partial volume as a mesh. A domain to mesh holds the tetrahedra the whole-model export
// hands back: outside the infinite domain, of a domain to keep.
// - Vertices without any surface (no live triangle) and without a tetrahedron outside the
//   infinite domain: VolumeException "No tetrahedron generated : the input holds no
//   surface to mesh" (an empty kernel was given nothing and passes).
// - A surface but no such tetrahedron, no inside to fill (the surface is open, or was
//   never recovered into the mesh): "No inside found : the surface encloses no domain to
//   mesh".
// On a kernel the vertex step prepared (its versioned kernel initialised), that is, of a
// run rather than built by hand, the domains to mesh are checked too:
// - an inside only in domains left out: "No tetrahedron generated : no domain of the input
//   is kept to be meshed";
// - a surface triangle that is a face of the mesh with no domain to mesh on either side
//   belongs to a part of the input that cannot be meshed (an open component beside closed
//   ones, or one outside every volume), which the fill would silently drop: "A surface
//   borders no domain to mesh (it is open, degenerate or outside every volume): triangle
//   <t> of input tag <tag>, at (<x>, <y>, <z>)", the point in the caller's units.
// A run whose surface recovery was switched off by the debug switch goes on with what it
// has. Needs the tetrahedron neighbours and the vertex-to-tetrahedron links.
void RequireInside(kernel::Kernel& k);
}  // namespace kyt::volume
