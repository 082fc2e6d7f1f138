/*
 * Prepares the kernel for the volume optimizer, runs the optimizer and compacts the mesh
 * afterwards, with debug exports on both sides. The three tasks hand nothing to each other
 * directly: all state travels in the kernel, so the start task must come before the job and the
 * stop task after it. Running out of memory throws in each of them, while other optimizer failures
 * are only logged, which lets the stop task compress whatever mesh the optimizer left.
 */
#include "optimization/optimization_jobs.hpp"

#include <new>
#include <string>

#include "foundation/compression/compression_ops.hpp"
#include "foundation/compression/spatial_order.hpp"
#include "foundation/connectivity/mesh_grids.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/debug/debug_file_ops.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/quality/measure_set_ops.hpp"
#include "foundation/queries/entity_queries.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "kernel/operations/debug/volume_topology_file.hpp"
#include "optimization/volume_optimizer.hpp"

namespace kyt::volume::OptimizationJobs {

using kernel::Kernel;
namespace KernelMesh = kernel::KernelMesh;

namespace {

// The mesh (the volume topology in BREP mode) and the solution, named prefix + stem.
void WriteDebugFiles(Kernel& k, const std::string& stem) {
  // The stem is appended directly to the prefix, so a prefix of run gives
  // run_before_volume_optimization.meshb and the matching .sol. No result is checked here, so a
  // code returned by an export does not stop the job.
  const std::string prefix = k.params.GetDebugPrefix();
  const std::string mesh = prefix + stem + ".meshb";
  kernel::LogTextString(k, 1, "Exporting volume topology : ", mesh);
  if (KernelMesh::IsBrepMode(k)) {
    KernelMesh::WriteVolumeTopologyFile(k, mesh.c_str());
  } else {
    KernelMesh::WriteMeshFile(k, mesh.c_str(), false, true, 1, true, true, 1);
  }
  const std::string solution = prefix + stem + ".sol";
  kernel::LogTextString(k, 1, "Exporting sol : ", solution);
  KernelMesh::WriteSolutionFile(k, solution.c_str());
}

}  // namespace

int DefaultOptimize(VolumeOptimizer& optimizer) { return optimizer.Optimize(); }

void StartJobTask(Kernel& k) { StartJobTaskWithCurveFloor(k, kernel::kCurveOrderTetraFloor); }

// The floor is compared with live tetrahedra, not slots: with a floor of 1000, 1200 slots of which
// 250 are deleted give 950 and keep their order, while 200 deleted give exactly 1000 and are
// renumbered.
void StartJobTaskWithCurveFloor(Kernel& k, int curveOrderFloor) {
  KernelMesh::FreeFaceMarks(k);
  KernelMesh::FreeEdgeMarks(k);
  KernelMesh::FreeFaceByteMarks(k);
  KernelMesh::FreeEdgeByteMarks(k);
  KernelMesh::FreeVertexGrid(k);
  KernelMesh::ResetByteStamps(k);
  KernelMesh::DestroyVertexEdgeLists(k);
  KernelMesh::DestroyEdgeTriangleLists(k);
  // Once the mesh outgrows the caches, neighbours in space become neighbours in memory:
  // the passes walk balls and shells.
  if (k.mesh.tetraCount - k.mesh.deletedTetraCount >= curveOrderFloor) {
    // Only an out-of-memory code stops the step; any other result is let through, since the order
    // serves memory locality.
    if (KernelMesh::RenumberTetrahedraAlongCurve(k) == kNoMemory) throw std::bad_alloc();
  }
  KernelMesh::UseMetricMeasures(k);
  if (k.mesh.options.metricQuality != 0) KernelMesh::UseMetricQualityMeasure(k);
  // Written after the renumbering, so the exported mesh has the numbering the optimizer starts
  // from.
  if (k.params.IsDebug()) WriteDebugFiles(k, "_before_volume_optimization");
  if (k.params.IsDebugDeep()) kernel::TopoModel::DumpDomains(k);
}

void DoJobTask(Kernel& k, const OptimizeCall& optimize) {
  int code = 0;
  {
    // The inner block destroys the optimizer before the code is examined, so it is already gone
    // when the throw or the warning happens.
    VolumeOptimizer optimizer(k);
    code = optimize(optimizer);
  }
  if (code == kNoMemory) throw std::bad_alloc();
  if (code != 0) kernel::Message(k, 1, "Volume optimization ended early (code " + std::to_string(code) + ")");
}

void StopJobTask(Kernel& k) {
  // Exported before the compressions, so the files show the mesh as the optimizer left it.
  if (k.params.IsDebug()) WriteDebugFiles(k, "_after_volume_optimization");
  if (k.params.IsDebugDeep()) kernel::TopoModel::DumpDomains(k);
  for (int (*compress)(Kernel&) : {KernelMesh::CompressTetrahedra, KernelMesh::CompressVertices}) {
    const int code = compress(k);
    // Tested first so that memory exhaustion surfaces as bad_alloc; either exception skips the
    // remaining compression.
    if (code == kNoMemory) throw std::bad_alloc();
    if (code != 0) kernel::CheckLegacyError(code);
  }
}

}  // namespace kyt::volume::OptimizationJobs
