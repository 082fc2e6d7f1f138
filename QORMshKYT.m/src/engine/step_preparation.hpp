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
// Once the domains are consolidated: a kernel that holds a surface (a live triangle) but
// no tetrahedron outside the infinite domain has no inside to fill (the surface is open,
// or was never recovered into the mesh), and the run must not go on to hand back an
// empty volume as a mesh: VolumeException "No inside found : the surface encloses no
// domain to mesh". A run whose surface recovery was switched off by the debug switch
// goes on with what it has.
void RequireInside(const kernel::Kernel& k);
}  // namespace kyt::volume
