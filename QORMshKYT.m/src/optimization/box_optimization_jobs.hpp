#pragma once
// The tasks of the "Volume-BoxOptimization" step, each run on the master kernel: the
// surface-volume optimization passes over the triangles of the box-constrained faces
// only (the surface optimization leaves them out), with the explicit edges, the topology
// and the ridges kept and only nearly flat moves allowed.
//
// The start and stop bodies also open and close the volume proximity refinement and the
// crack-front morphing: one pair for the three steps.
//
// Every kernel code maps to an exception: -5 to std::bad_alloc, any other failure to
// KernelException "A KYT Legacy kernel error occurred".
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::volume {

// Frees the vertex grid, the byte stamps and the work sets, installs the default
// measures; builds the edge and triangle hashes, the vertex -> edge and edge -> triangle
// lists, requests the triangle and edge int marks and the triangle, edge and tetrahedron
// byte marks; invalidates the surface topology.
void BoxOptimizationStartBody(kernel::Kernel& k);
// The vertices that no tetrahedron, edge or triangle uses deleted, the forced
// compressions of the tetrahedra, triangles, edges and vertices, in that order, then the
// triangle byte marks freed.
void BoxOptimizationStopBody(kernel::Kernel& k);

namespace BoxOptimizationJobs {
// "CFD-Box optimization": a context over the triangles the box-face generator yields,
// switches 4, 2 and 3 on, a flat angle of 0.1 degree, then the density, sliver and
// quality passes and a closing statistics sweep, to the first failing code. The context
// is freed on every way out.
void DoJobTask(kernel::Kernel& k);
}  // namespace BoxOptimizationJobs

}  // namespace kyt::volume
