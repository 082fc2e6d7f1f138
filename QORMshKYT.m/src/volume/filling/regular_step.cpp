/*
 * Carries one kernel through the regular volume fill. The preparation drops marks and lists and
 * builds the vertex grid and inside stamps; the fill task then seeds the constraint sizes, evens
 * them out and hands over to the caller's `insert`; the last task compacts the tetrahedra. The
 * tasks share nothing but the kernel, so they have to run in that order on the same one.
 */
#include "volume/filling/regular_step.hpp"

#include <new>
#include <string>

#include "foundation/compression/compression_ops.hpp"
#include "foundation/connectivity/mesh_grids.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/connectivity/regions.hpp"
#include "foundation/debug/debug_file_ops.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/kernel/user_constraints.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/quality/measure_set_ops.hpp"
#include "vertex/size_gradation.hpp"
#include "vertex/size_zones.hpp"
#include "volume/filling/regular_aniso_vertex_constraint_sizes.hpp"
#include "volume/filling/regular_iso_vertex_constraint_sizes.hpp"
#include "volume/filling/regular_shape_size_constraints.hpp"

namespace kyt::volume::Regular {

namespace {

using kernel::Kernel;
namespace KernelMesh = kernel::KernelMesh;

void ExportIfDebug(Kernel& k, const char* untouched, const char* volume) {
  if (k.params.IsDebug()) ExportRegularFiles(k, untouched, volume);
}

}  // namespace

RegularContext ContextOf(Kernel& k) { return {&k, k.mesh.insideStamp, k.mesh.middleStamp, k.mesh.outsideStamp}; }

void ExportRegularFiles(Kernel& k, const char* untouched, const char* volume) {
  // With the prefix "run" and the volume name "_before_regular", the mesh goes to
  // "run_before_regular.meshb" and its sizes to "run_before_regular.sol".
  const std::string untouchedMesh = k.params.GetDebugPrefix() + untouched + ".meshb";
  kernel::LogTextString(k, 1, "Exporting untouched : ", untouchedMesh);
  KernelMesh::WriteMeshFile(k, untouchedMesh.c_str(), false, true, kernel::kTagUntouched, true, false,
                            kernel::kTagUntouched);
  const std::string mesh = k.params.GetDebugPrefix() + volume + ".meshb";
  kernel::LogTextString(k, 1, "Exporting volume : ", mesh);
  KernelMesh::WriteMeshFile(k, mesh.c_str(), false, true, kernel::kTagInputTag, true, true, kernel::kTagInputTag);
  const std::string sizes = k.params.GetDebugPrefix() + volume + ".sol";
  kernel::LogTextString(k, 1, "Exporting volume : ", sizes);
  KernelMesh::WriteSolutionFile(k, sizes.c_str());
}

void StartTask(Kernel& k) {
  KernelMesh::FreeFaceMarks(k);
  KernelMesh::FreeEdgeMarks(k);
  KernelMesh::FreeFaceByteMarks(k);
  KernelMesh::FreeEdgeByteMarks(k);
  KernelMesh::DestroyVertexEdgeLists(k);
  KernelMesh::DestroyEdgeTriangleLists(k);
  // The grid and the inside stamps have to be ready before the auxiliary vertices are entered
  // below, since that call fills the grid by stamp.
  kernel::CheckLegacyError(KernelMesh::CreateVertexGrid(k));
  kernel::CheckLegacyError(KernelMesh::MarkInsideTetras(k));
  // The armor points left inside the region to fill count as its vertices for the
  // proximity filter.
  kernel::CheckLegacyError(KernelMesh::EnterAuxiliaryVerticesInGrid(k, k.mesh.insideStamp));
  KernelMesh::UseMetricMeasures(k);
  ExportIfDebug(k, "_before_regular_untouched", "_before_regular");
}

void FillTask(Kernel& k, bool hasShapeConstraints, const std::function<int(const RegularContext&)>& insert) {
  // Read before anything is changed, so an unset version throws while the flags and sizes are
  // still as they were.
  const int version = k.params.GetVersion();
  const bool hasVertexConstraints = version >= 6 ? kernel::UserConstraints::HasSizedNonSurfaceVertices(k)
                                                 : k.constraints.HasVertexSizeConstraints();
  const RegularContext context = ContextOf(k);
  const bool anisotropic = k.mesh.options.metricSize != 1;
  const bool constrained = hasShapeConstraints || hasVertexConstraints;
  // The marking precedes the shape lattices, so this loop flags the vertices already present and
  // not those the lattices add. Vertex numbers start at 1.
  if (version >= 6 && constrained) {
    for (int v = 1; v <= k.mesh.vertexCount; ++v) VertexFlags(k.mesh, v) |= kernel::kVertexUntouched;
  }
  if (hasShapeConstraints) kernel::CheckLegacyError(ApplyShapeSizeConstraints(context));
  // The vertex constraints come after the shapes and therefore work on a mesh that already holds
  // the lattice vertices.
  if (hasVertexConstraints) {
    kernel::CheckLegacyError(anisotropic ? UpdateAnisoVertexConstraintSizes(context)
                                         : UpdateIsoVertexConstraintSizes(context));
  }
  // Before version 6 the constraint sizes go to the fill as they are, with neither smoothing nor
  // shock.
  if (version >= 6) {
    ExportIfDebug(k, "_during_regular_untouched_1", "_during_regular_1");
    if (constrained) {
      kernel::VertexSizeClamp clamp(k);
      kernel::SizeField::SmoothSizes(clamp, 0.0);
    }
    ExportIfDebug(k, "_during_regular_untouched_2", "_during_regular_2");
    // Unlike the smoothing, the shock does not depend on constraints: any non-zero value applies
    // it, to sizes already smoothed if there were constraints.
    const double shock = k.mesh.options.volumeSizeShock;
    if (shock != 0.0) {
      kernel::VertexSizeClamp clamp(k);
      kernel::SizeField::ApplyVolumeSizeShock(clamp, shock, context.inside);
    }
  }
  HandleFillCode(k, insert(context));
}

void HandleFillCode(Kernel& k, int code) {
  // Tested first because kNoMemory is itself non-zero and would otherwise end as a mere warning.
  if (code == kNoMemory) throw std::bad_alloc();
  if (code != 0) kernel::Message(k, 1, "Regular filling ended early (code " + std::to_string(code) + ")");
}

void StopTask(Kernel& k) {
  // Compaction comes before the export, so the debug files show the compacted mesh.
  kernel::CheckLegacyError(KernelMesh::CompressTetrahedra(k));
  ExportIfDebug(k, "_after_regular_untouched", "_after_regular");
}

}  // namespace kyt::volume::Regular
