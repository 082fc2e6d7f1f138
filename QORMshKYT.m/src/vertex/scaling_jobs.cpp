/*
 * Turns a non-empty model into normalised units in three steps that share only the kernel: check
 * for live vertices, rescale the coordinates, then initialise the versioned kernel.
 */
#include "vertex/scaling_jobs.hpp"

#include <string>

#include "foundation/debug/debug_file_ops.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_store.hpp"
#include "vertex/scaling_normalize.hpp"

namespace kyt::vertex {

// With 8 slots and 8 deleted the difference is 0 and this throws, before Normalize can build a box
// from dead slots.
void Scaling::StartJobTask(kernel::Kernel& k) {
  // Deleted slots do not count: they hold no vertex of the model.
  if (k.mesh.vertexCount - k.mesh.deletedVertexCount <= 0) throw VertexException("Kernel is empty");
}

void Scaling::DoJobTask(kernel::Kernel& k) {
  // The exports precede Normalize because it overwrites the coordinates in place.
  if (k.params.IsDebug()) {
    const std::string prefix = k.params.GetDebugPrefix();
    const std::string whole = prefix + "_before_scaling.meshb";
    kernel::LogTextString(k, 1, "Exporting mesh : ", whole);
    kernel::KernelMesh::WriteMeshFile(k, whole.c_str(), false, true, kernel::kTagInputTag, true, true,
                                      kernel::kTagInputTag);
    const std::string topology = prefix + "_before_scaling_topo.meshb";
    kernel::KernelMesh::WriteMeshFile(k, topology.c_str(), false, true, kernel::kTagTopology, false, false, 0);
  }
  Normalize(k, k.params.GetNumericalResolution());
}

void Scaling::StopJobTask(kernel::Kernel& k) {
  // This has to follow Normalize, whose factor defines the units the copied lengths are expressed
  // in.
  if (!k.versionedKernelInitialized) k.InitializeVersionedKernel();
}

}  // namespace kyt::vertex
