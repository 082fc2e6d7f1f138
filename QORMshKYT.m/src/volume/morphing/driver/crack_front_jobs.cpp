/*
 * Prepares a kernel for crack-front morphing and then runs the step on it. StartJobTask drops old
 * derived data and builds the connectivity lists and marks; DoJobTask creates a context on the
 * same kernel and hands over to its Run. The preparation has to come first, because the front is
 * read by walking the vertex-to-edge lists built there.
 */
#include "volume/morphing/driver/crack_front_jobs.hpp"

#include <initializer_list>

#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/mesh_grids.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "foundation/quality/measure_set_ops.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "volume/morphing/crack_front_context.hpp"

namespace kyt::volume::CrackFrontJobs {

using kernel::Kernel;
namespace KernelMesh = kernel::KernelMesh;

void StartJobTask(Kernel& k) {
  kernel::TopoModel::ReleaseTrackerMapping(k);
  KernelMesh::FreeVertexGrid(k);
  KernelMesh::ResetByteStamps(k);
  KernelMesh::UseDefaultMeasures(k);
  for (int (*prepare)(Kernel&) :
       {KernelMesh::BuildEdgeFaceHashes, KernelMesh::BuildVertexEdgeLists, KernelMesh::BuildEdgeTriangleLists,
        KernelMesh::RequestFaceMarks, KernelMesh::RequestEdgeMarks, KernelMesh::RequestFaceByteMarks,
        KernelMesh::RequestEdgeByteMarks, KernelMesh::RequestTetraByteMarks}) {
    // Each preparation's code is checked before the next one starts.
    kernel::CheckLegacyError(k, prepare(k));
  }
  kernel::TopoModel::InvalidateSurfaceTopology(k);
}

// The context lives only for this call, and an exception from Run passes through to the caller.
void DoJobTask(Kernel& k) {
  kernel::LogLine(k, 1, "Crack Front Morphing");
  CrackFrontContext context(k);
  context.Run();
}

}  // namespace kyt::volume::CrackFrontJobs
