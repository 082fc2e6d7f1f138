/*
 * Runs the start, recovery, closing and stop steps of two insertion roads, a plain one and a
 * resilient one, on a single kernel. Each preparation frees stale marks and allocates the work
 * sets, split tables and labels that the matching finish step releases after compressing the
 * entity arrays. Between them, the closing step either finalises and removes uninserted entities
 * or reports the missing ones, then builds the lists the reporter walks. Both roads read the same
 * option copies in the kernel and share the test hooks, which sit behind one mutex.
 */
#include "surface/insertion/jobs/insertion_jobs.hpp"
#include "surface/insertion/jobs/insertion_enr_jobs.hpp"

#include <algorithm>
#include <mutex>
#include <string>
#include <utility>

#include "foundation/compression/compression_ops.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/connectivity/work_sets.hpp"
#include "foundation/debug/debug_file_ops.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/quality/measure_set_ops.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "kernel/operations/debug/volume_topology_file.hpp"
#include "surface/insertion/context/insertion_context.hpp"
#include "surface/insertion/context/insertion_enr_context.hpp"
#include "surface/insertion/driver/nru_finalisation.hpp"
#include "surface/insertion/driver/surface_recovery.hpp"
#include "surface/insertion/driver/uninserted_removal.hpp"
#include "surface/insertion/plain/enforcement_support.hpp"
#include "surface/insertion/reports/missing_reports.hpp"
#include "surface/insertion/reports/surface_messages.hpp"

namespace kyt::surface {

namespace {

using kernel::CheckLegacyError;
using kernel::Kernel;
namespace KernelMesh = kernel::KernelMesh;

// Guards both hook values below. It is not recursive, so code that runs while it is held must not
// call the setters.
std::mutex gHookMutex;
std::optional<Insertion::KernelCopies> gKernelCopies;
std::optional<Insertion::FinalisationHooks> gFinalisationHooks;

// The write happens under the lock, so a concurrent setter cannot change the copies halfway. With
// no hook set, the kernel keeps its own options.
void ApplyKernelCopiesHook(Kernel& k) {
  const std::lock_guard<std::mutex> lock(gHookMutex);
  if (gKernelCopies) Insertion::WriteKernelCopies(k, *gKernelCopies);
}

// Built when the reporter has something to walk: a vertex's edges and an edge's triangles.
void BuildReporterLists(Kernel& k, const ReportSets& r) {
  // Building the lists costs a pass over the mesh, so it is skipped when all three report sets are
  // empty.
  if (r.ReportedVertices.empty() && r.ReportedEdges.empty() && r.ReportedTriangles.empty()) return;
  CheckLegacyError(k, KernelMesh::BuildVertexEdgeLists(k));
  CheckLegacyError(k, KernelMesh::BuildEdgeTriangleLists(k));
}

// Returns a copy so that the lock is released before a hook runs; a hook may then call the setter
// itself without deadlocking.
std::optional<Insertion::FinalisationHooks> FinalisationHooks() {
  const std::lock_guard<std::mutex> lock(gHookMutex);
  return gFinalisationHooks;
}

// The NRU finalisation, between the test hooks when they are set.
template <class Finalize>
void FinalizeBetweenHooks(Kernel& k, EntitySet& missing, const Finalize& finalize) {
  // One copy serves both calls, so a hook replaced during the finalisation takes effect only at
  // the next closing. If finalize throws, the after hook does not run.
  const std::optional<Insertion::FinalisationHooks> hooks = FinalisationHooks();
  if (hooks && hooks->before) hooks->before(k, missing);
  finalize();
  if (hooks && hooks->after) hooks->after(k);
}

}  // namespace

void Insertion::SetFinalisationHooksForTesting(std::optional<FinalisationHooks> hooks) {
  const std::lock_guard<std::mutex> lock(gHookMutex);
  gFinalisationHooks = std::move(hooks);
}

// The copies stay in force for each later preparation on either road until they are reset.
void Insertion::SetKernelCopiesForTesting(std::optional<KernelCopies> copies) {
  const std::lock_guard<std::mutex> lock(gHookMutex);
  gKernelCopies = copies;
}

// Takes no lock, because the preparation hook calls it with the mutex already held.
void Insertion::WriteKernelCopies(Kernel& k, const KernelCopies& copies) {
  k.mesh.options.resilientInsertion = copies.resilientInsertion;
  k.mesh.options.enforceNumericalResolution = copies.enforceNumericalResolution;
  k.mesh.options.surfaceInsertionEffort = copies.surfaceInsertionEffort;
}

void Insertion::PrepareKernel(Kernel& k) {
  // Must come first: resilientInsertion is read further down to choose the domain mode, and a
  // later write would leave mode and option disagreeing.
  ApplyKernelCopiesHook(k);
  KernelMesh::FreeFaceMarks(k);
  KernelMesh::FreeEdgeMarks(k);
  KernelMesh::FreeTetraByteStamps(k);
  KernelMesh::FreeFaceByteMarks(k);
  KernelMesh::FreeEdgeByteMarks(k);
  KernelMesh::FreeTetraByteMarks(k);
  CheckLegacyError(k, KernelMesh::RequestVertexMarks(k));
  CheckLegacyError(k, KernelMesh::CreateWorkSets(k, 211, 211, 211));
  KernelMesh::UseCheckedVolumeMeasures(k);
  // Only the resilient closing steps need this mode; FinishKernel later looks at domainMode to
  // pick its debug writer.
  if (k.mesh.options.resilientInsertion != 0) {
    kernel::TopoModel::SwitchToDomainBrepMode(k);
    kernel::TopoModel::InvalidateDomains(k);
  }
  CheckLegacyError(k, KernelMesh::RequestEdgeSplitTables(k));
  CheckLegacyError(k, KernelMesh::RequestTriangleLabels(k));
  CheckLegacyError(k, KernelMesh::CompressTetrahedra(k));
}

// A kernel error throws before the result is formed, so the resilient option hides an incomplete
// recovery but not a failing call.
bool Insertion::RunRecovery(Kernel& k, Context& context) {
  bool recovered = false;
  CheckLegacyError(k, RecoverSurface(k, context, &recovered));
  return recovered || k.mesh.options.resilientInsertion != 0;
}

// With the resilient option on, success is not consulted: the finalisation runs even after a full
// recovery. The reporter lists are built last, so they describe the mesh as it stands after the
// removal.
void Insertion::CloseRecovery(Kernel& k, Context& context, bool success) {
  if (k.mesh.options.resilientInsertion != 0) {
    // The hook receives the same missing list that FinalizeNru reads through the context, so a
    // triangle added there is seen by the finalisation.
    FinalizeBetweenHooks(k, context.missing, [&] { CheckLegacyError(k, FinalizeNru(k, context)); });
    RemoveUninsertedEntities(k);
  } else if (!success) {
    ReportMissingEntities(k, context);
  }
  BuildReporterLists(k, context.reports);
}

std::string Insertion::RecoveryFailureText(const Kernel& k) {
  std::string text = kCannotInsertSurfaceText;
  if (SurfaceIntersects(k)) text += kSurfaceIntersectsItselfText;
  return text;
}

// An unordered_set has no fixed iteration order; sorting makes reports repeatable. For example {7,
// 2, 5} gives 2, 5, 7.
std::vector<int> Insertion::SortedIds(const std::unordered_set<int>& ids) {
  std::vector<int> sorted(ids.begin(), ids.end());
  std::sort(sorted.begin(), sorted.end());
  return sorted;
}

void Insertion::FinishKernel(Kernel& k) {
  CheckLegacyError(k, KernelMesh::CompressTetrahedra(k));
  CheckLegacyError(k, KernelMesh::CompressTriangles(k));
  CheckLegacyError(k, KernelMesh::CompressEdges(k));
  CheckLegacyError(k, KernelMesh::CompressVertices(k));
  // The export follows the compression, so the file shows the final numbering. With the debug
  // prefix "run" the name is "run_after_surface_insertion.meshb".
  if (k.params.IsDebug()) {
    const std::string name = k.params.GetDebugPrefix() + "_after_surface_insertion.meshb";
    kernel::LogLine(k, 1, "Exporting volume : ", name);
    if (k.mesh.domainMode == kernel::kDomainModeBrep) {
      CheckLegacyError(k, KernelMesh::WriteVolumeTopologyFile(k, name.c_str()));
    } else {
      KernelMesh::WriteMeshFile(k, name.c_str(), false, true, 1, true, true, 1);
    }
  }
  KernelMesh::FreeEdgeSplitTables(k);
  KernelMesh::FreeTriangleLabels(k);
}

// ------------------------------------------------------------------ the resilient jobs

void InsertionENR::PrepareKernel(Kernel& k) {
  // Differs from the plain preparation in keeping the tetrahedron byte marks allocated for the
  // whole job, and in compressing triangles and edges as well as tetrahedra.
  ApplyKernelCopiesHook(k);
  KernelMesh::FreeEdgeMarks(k);
  KernelMesh::FreeTetraByteStamps(k);
  KernelMesh::FreeFaceByteMarks(k);
  KernelMesh::FreeEdgeByteMarks(k);
  CheckLegacyError(k, KernelMesh::RequestVertexMarks(k));
  CheckLegacyError(k, KernelMesh::RequestTetraByteMarks(k));
  CheckLegacyError(k, KernelMesh::CreateWorkSets(k, 211, 211, 211));
  KernelMesh::UseCheckedVolumeMeasures(k);
  if (k.mesh.options.resilientInsertion != 0) {
    kernel::TopoModel::SwitchToDomainBrepMode(k);
    kernel::TopoModel::InvalidateDomains(k);
  }
  CheckLegacyError(k, KernelMesh::RequestEdgeSplitTables(k));
  CheckLegacyError(k, KernelMesh::RequestTriangleLabels(k));
  CheckLegacyError(k, KernelMesh::CompressTriangles(k));
  CheckLegacyError(k, KernelMesh::CompressEdges(k));
  CheckLegacyError(k, KernelMesh::CompressTetrahedra(k));
}

// The outer cases are open-ended because the test hook can store any int: -4 gives 8 and 9 gives
// 1111.
int InsertionENR::IterationCapFor(int effort) {
  if (effort <= 1) return 8;
  if (effort == 2) return 50;
  return 1111;
}

void InsertionENR::CloseRecovery(Context& context, bool success) {
  Kernel& k = context.kernel;
  if (k.mesh.options.resilientInsertion != 0) {
    // This FinalizeNru yields no code to check; the plain road has to wrap its own in
    // CheckLegacyError.
    FinalizeBetweenHooks(k, context.missing, [&] { FinalizeNru(context); });
    RemoveUninsertedEntities(k);
  } else if (!success) {
    ReportMissingEntities(context);
  }
  BuildReporterLists(k, context.reports);
}

void InsertionENR::FinishKernel(Kernel& k) {
  CheckLegacyError(k, KernelMesh::CompressTetrahedra(k));
  CheckLegacyError(k, KernelMesh::CompressTriangles(k));
  CheckLegacyError(k, KernelMesh::CompressEdges(k));
  CheckLegacyError(k, KernelMesh::CompressVertices(k));
  // Tested after the compression, so the arrays are compact on both outcomes. The throw leaves
  // before the tables below are freed.
  if (k.mesh.intersectingEdgeCount + k.mesh.intersectingTriangleCount > 0) {
    kernel::ErrorLevel1(k, kIntersectingElementsRemainText);
    throw SurfaceException(kCannotInsertSurfaceText);
  }
  KernelMesh::FreeEdgeSplitTables(k);
  KernelMesh::FreeTriangleLabels(k);
  KernelMesh::FreeTetraByteMarks(k);
}

}  // namespace kyt::surface
