#pragma once
// The three tasks of "Volume-BoundaryLayers" on the master kernel: the preparation of the
// kernel with the checks of the metric settings, the growth of the layers, and the final
// compaction, with their debug files.
#include <functional>

#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::volume::BoundaryLayerStep {

// The default measures, the hashes, lists, complex tables, work arrays and sets, marks
// and grid the layers work with (each code raised as CheckLegacyError does), and the
// inside, middle and outside stamps of the tetrahedra.
void PrepareKernel(kernel::Kernel& k);

// PrepareKernel; with imprinting the surface and keep-topology records invalidated; then
// VolumeException for an isotropic metric ("Isotropic metric not supported for boundary
// layer insertion") or a propagation other than toward isotropic ("Boundary layer
// insertion needs to propagate metric toward isotropic"); in debug mode the two
// "_before_boundary_layers" files.
void StartTask(kernel::Kernel& k);

// The size update for the layers (unless switched off), the bounding of the vertex sizes
// (the clamp from kernel version 6, BoundAllVertexMetrics before), the layer driver.
// KernelException "No default for version" when the version is unset.
void JobTask(kernel::Kernel& k);

// The driver's code: -5 throws std::bad_alloc; any other non-zero code sends the warning
// "Boundary layer growth ended early (code N)" and the step goes on.
void HandleDriverCode(kernel::Kernel& k, int code);

// In debug mode the two "_after_boundary_layers" files; then the compaction of the
// complex storage and the compression of tetrahedra, triangles, edges and vertices.
void StopTask(kernel::Kernel& k);

// "<prefix><suffix>.meshb" and "<prefix><suffix>.sol", each announced in the log.
// KernelException "No default for debug prefix" when the prefix is unset.
void ExportLayerFiles(kernel::Kernel& k, const char* suffix);

// A seam for tests, empty in a run: called at the end of the stop task.
std::function<void(kernel::Kernel&)>& StopTaskTestHook();

}  // namespace kyt::volume::BoundaryLayerStep
