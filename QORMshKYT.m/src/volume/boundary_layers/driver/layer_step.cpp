/*
 * Wraps the layer driver in three tasks that run in the order start, job, stop. StartTask builds
 * the connectivity and stamps that the driver relies on and refuses unsuitable metric settings,
 * JobTask settles the vertex sizes before any layer grows, and StopTask closes the gaps left in
 * storage and freezes the layer vertices. State passes between them through the kernel alone.
 * Kernel codes are raised by CheckLegacyError, while the driver's own code goes through
 * HandleDriverCode, where running out of memory is fatal and other codes end the growth early.
 */
#include "volume/boundary_layers/driver/layer_step.hpp"

#include <new>
#include <string>

#include "foundation/complexes/complex_ops.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/containers/owned.hpp"
#include "foundation/compression/compression_ops.hpp"
#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/mesh_grids.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/connectivity/regions.hpp"
#include "foundation/connectivity/work_sets.hpp"
#include "foundation/debug/debug_file_ops.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/metric/metric_ops.hpp"
#include "foundation/quality/measure_set_ops.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "vertex/size_zones.hpp"
#include "volume/boundary_layers/driver/layer_driver.hpp"
#include "volume/boundary_layers/layer_size_update.hpp"

namespace kyt::volume::BoundaryLayerStep {

namespace {

using kernel::Kernel;
namespace KM = kernel::KernelMesh;

void ExportIfDebug(Kernel& k, const char* suffix) {
  if (k.params.IsDebug()) ExportLayerFiles(k, suffix);
}

// The layers are built to the requested heights: the later steps (fill, conformity,
// optimisation) must keep them. Every layer vertex of an inserted complex gets the flag
// that the local operators read as "never moved or collapsed".
void FreezeLayerComplexVertices(Kernel& k) {
  kernel::MeshStore& m = k.mesh;
  // Layer vertices are recognised by their origin, so without the origin array there is nothing to
  // freeze.
  if (m.vertexLayerOrigins == nullptr) return;
  const kernel::Owned<kernel::IntList> vertices(kernel::IntList::Create(8));
  if (vertices == nullptr) throw std::bad_alloc();
  for (int c = 1; c <= KM::ComplexCount(k); ++c) {
    // A complex without a first tetrahedron was not recovered in the mesh, so it freezes none of
    // its vertices.
    if (KM::IsComplexDeleted(k, c) || KM::GetFirstTetraOfComplex(k, c) == 0) continue;
    kernel::CheckLegacyError(k, KM::GetComplexVertices(k, c, vertices.get()));
    for (int i = 1; i <= vertices->count; ++i) {
      const int v = kernel::IntList::At(vertices.get(), i);
      // Neighbouring complexes share vertices; setting the flag with an OR makes a second visit
      // harmless. Vertices with origin 0 stay free even when they belong to a layer complex.
      if (v >= 1 && v <= m.vertexCount && kernel::VertexLayerOrigin(m, v) != 0) {
        kernel::VertexFlags(m, v) |= kernel::kVertexFrozen;
      }
    }
  }
}

}  // namespace

std::function<void(Kernel&)>& StopTaskTestHook() {
  static std::function<void(Kernel&)> hook;
  return hook;
}

void ExportLayerFiles(Kernel& k, const char* suffix) {
  const std::string prefix = k.params.GetDebugPrefix();
  // With prefix "job" and suffix "_after_boundary_layers" this gives
  // "job_after_boundary_layers.meshb"; the sizes get the same stem.
  const std::string mesh = prefix + suffix + ".meshb";
  kernel::LogTextString(k, 1, "Exporting volume : ", mesh);
  KM::WriteMeshFile(k, mesh.c_str(), false, true, kernel::kTagInputTag, true, true, kernel::kTagInputTag);
  const std::string sizes = prefix + suffix + ".sol";
  kernel::LogTextString(k, 1, "Exporting volume : ", sizes);
  KM::WriteSolutionFile(k, sizes.c_str());
}

void PrepareKernel(Kernel& k) {
  KM::UseDefaultMeasures(k);
  // Raises at the first failing code, so no later builder runs on a table that could not be made.
  const auto check = [&](int code) { kernel::CheckLegacyError(k, code); };
  check(KM::BuildEdgeFaceHashes(k));
  check(KM::BuildVertexEdgeLists(k));
  check(KM::BuildEdgeTriangleLists(k));
  check(KM::BuildSurfaceComplexes(k));
  check(KM::BuildComplexes(k));
  check(KM::RequestVertexWorkArrayA(k));
  check(KM::RequestVertexWorkArrayB(k));
  check(KM::CreateWorkSets(k, 10, 10, 10));
  check(KM::ResetKeyTables(k));
  check(KM::RequestFaceMarks(k));
  check(KM::RequestEdgeMarks(k));
  check(KM::RequestFaceByteMarks(k));
  check(KM::RequestEdgeByteMarks(k));
  check(KM::RequestTetraByteMarks(k));
  check(KM::CreateVertexGrid(k));
  KM::MarkInsideTetras(k);
}

void StartTask(Kernel& k) {
  PrepareKernel(k);
  if (k.mesh.options.boundaryLayerImprinting != 0) {
    kernel::TopoModel::InvalidateSurfaceTopology(k);
    kernel::TopoModel::InvalidateToKeepTopology(k);
  }
  // Both metric checks follow the preparation, so a refused kernel already has its tables built
  // and its stamps set.
  if (k.mesh.options.metricSize == 1) throw VolumeException("Isotropic metric not supported for boundary layer insertion");
  if (k.mesh.options.metricPropagation != 2) {
    throw VolumeException("Boundary layer insertion needs to propagate metric toward isotropic");
  }
  // Comes last, so refused settings write no debug files.
  ExportIfDebug(k, "_before_boundary_layers");
}

void HandleDriverCode(Kernel& k, int code) {
  if (code == kNoMemory) throw std::bad_alloc();
  if (code != 0) kernel::Message(k, 1, "Boundary layer growth ended early (code " + std::to_string(code) + ")");
}

void JobTask(Kernel& k) {
  kernel::LogLine(k, 1, "Inserting volume boundary layers");
  // Updated before the bounding below, so the sizes this call leaves are bounded too.
  if (k.mesh.options.updateBoundaryLayersSize != 0) UpdateSizesForBoundaryLayers(k);
  if (k.params.GetVersion() >= 6) {
    kernel::VertexSizeClamp clamp(k);
    clamp.Apply(false, false);
  } else {
    kernel::CheckLegacyError(k, KM::BoundAllVertexMetrics(k, 0));
  }
  const kernel::MeshStore& m = k.mesh;
  // The stamps are read from the mesh that PrepareKernel stamped, so JobTask needs StartTask to
  // have run on the same kernel.
  HandleDriverCode(k, BoundaryLayerDriver(k, m.insideStamp, m.middleStamp, m.outsideStamp));
}

void StopTask(Kernel& k) {
  // Written before the compaction, so the files show the mesh as the driver left it.
  ExportIfDebug(k, "_after_boundary_layers");
  const auto check = [&](int code) { kernel::CheckLegacyError(k, code); };
  check(KM::CompactComplexTetraStorage(k));
  check(KM::CompactSurfaceComplexTriangleStorage(k));
  check(KM::CompressTetrahedra(k));
  check(KM::CompressTriangles(k));
  check(KM::CompressEdges(k));
  check(KM::CompressVertices(k));
  // Must follow the compression: it walks the complexes and vertices in their final numbering.
  FreezeLayerComplexVertices(k);
  if (const auto& hook = StopTaskTestHook()) hook(k);
}

}  // namespace kyt::volume::BoundaryLayerStep
