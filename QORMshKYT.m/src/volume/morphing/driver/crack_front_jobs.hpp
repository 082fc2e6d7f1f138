#pragma once
// The task bodies of "Volume-CrackFrontMorphing" on the master kernel; its stop task is
// the volume steps' common VolumeStopTask.
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::volume::CrackFrontJobs {

// The kernel prepared for the run: the tracker mapping released (the run renumbers
// vertices, edges and triangles), the vertex grid freed, the byte stamps reset, the
// default measures; then the edge and face hashes, the vertex -> edge and edge -> triangle
// lists and the face, edge and tetrahedron marks, each failure thrown (std::bad_alloc for
// -5, else KernelException "A KYT Legacy kernel error occurred"); last the surface
// topology invalidated.
void StartJobTask(kernel::Kernel& k);
// "Crack Front Morphing", then one run on a fresh context (which frees its records).
// Throws what the run throws.
void DoJobTask(kernel::Kernel& k);

}  // namespace kyt::volume::CrackFrontJobs
