#pragma once
// The tasks of the "Surface-Optimization" step's jobs, each run on the master kernel:
// the preparation of the kernel's derived structures, the surface-volume optimization of
// every triangle outside the box-constrained faces, and the compression, corrupted-domain
// idealization and flag clean-up after it, with the debug files around them.
//
// Every kernel code maps to an exception: -5 to std::bad_alloc, any other failure to
// KernelException "A KYT Legacy kernel error occurred". An unset "version" throws "No
// default for version", an unset debug prefix in debug mode "No default for debug
// prefix".
#include <functional>

#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {
struct so_context;
}

namespace kyt::surface::OptimizationJobs {

// The flags the step computes on the master before its task is posted.
struct RunFlags {
  bool sizedSurfaceVertices = false;  // B: a vertex size constraint holds a live surface vertex
  bool proximity = false;             // C: proximity layers are asked (and the surface is not frozen)
  bool preparation = false;           // A: the size and density passes run
};
RunFlags ComputeRunFlags(const kernel::Kernel& k);

// How the job reaches the density pass (so_adjust_density by default); a test passes
// its own to plant a code.
using DensityCall = std::function<int(kernel::so_context&)>;
int DefaultDensity(kernel::so_context& context);

// Frees the work sets, installs the measures, requests the derived arrays, consolidates
// the topology in TETRA mode and builds the background tessellation with its grid; in
// debug mode "_before_surface_optimization.meshb" and ".sol".
void StartJobTask(kernel::Kernel& k);
// "Surface-Volume optimization": the context over every live triangle outside the box
// constraints, the vertex-constraint sizes and the smoothing (versions below 6), the
// density and cross-pattern passes when `flags.preparation`, then the pass sequence of
// the effort. The context is freed on every way out.
void DoJobTask(kernel::Kernel& k, const RunFlags& flags, const DensityCall& density = &DefaultDensity);
// In debug mode "_after_surface_optimization.meshb" and ".sol"; the vertices no
// tetrahedron, edge or triangle uses deleted, then the forced compressions,
// the tessellation grids, multimaps and vertex-to-edge lists freed, the corrupted
// domains idealized, the inserted flag of every topological record cleared; in debug
// mode "_after_surface_optimization_topo.meshb".
void StopJobTask(kernel::Kernel& k);

}  // namespace kyt::surface::OptimizationJobs
