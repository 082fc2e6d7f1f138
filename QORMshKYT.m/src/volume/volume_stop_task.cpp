/*
 * Runs the four kernel compressions from a list of function pointers, checking each code before
 * the next one starts, so a throw skips the remaining compressions as well as the release of the
 * marks.
 */
#include "volume/volume_stop_task.hpp"

#include <initializer_list>

#include "foundation/compression/compression_ops.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/storage/mesh_storage.hpp"

namespace kyt::volume {

namespace KernelMesh = kernel::KernelMesh;

void VolumeStopTask(kernel::Kernel& k) {
  for (int (*compress)(kernel::Kernel&) : {KernelMesh::CompressTetrahedra, KernelMesh::CompressTriangles,
                                           KernelMesh::CompressEdges, KernelMesh::CompressVertices}) {
    kernel::CheckLegacyError(k, compress(k));
  }
  KernelMesh::FreeFaceByteMarks(k);
}

}  // namespace kyt::volume
