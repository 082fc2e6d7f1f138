// The tasks of the "Volume-BoxOptimization" step.
#include "optimization/box_optimization_jobs.hpp"

#include "foundation/compression/compression_ops.hpp"
#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/mesh_grids.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/connectivity/work_sets.hpp"
#include "foundation/containers/generator.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "foundation/quality/measure_set_ops.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/topology/topo_generators.hpp"
#include "optimization/so/so_context.hpp"
#include "optimization/so/so_density.hpp"
#include "optimization/so/so_quality.hpp"
#include "optimization/so/so_slivers.hpp"
#include "optimization/so/so_statistics.hpp"
#include "topology/domain_modes.hpp"

namespace kyt::volume {

using kernel::CheckLegacyError;
using kernel::Kernel;
namespace KernelMesh = kernel::KernelMesh;

namespace {

// Degrees: the passes may move the box faces' vertices only within their plane.
constexpr double kBoxFlatAngle = 0.1;

}  // namespace

// Each request is checked before the next one runs, so the first failure throws and leaves the
// arrays already built in place; nothing here rolls them back. The old grid, stamps and work sets
// go first, so the passes do not start from what an earlier step left in them.
void BoxOptimizationStartBody(Kernel& k) {
  KernelMesh::FreeVertexGrid(k);
  KernelMesh::ResetByteStamps(k);
  KernelMesh::FreeWorkSets(k);
  KernelMesh::UseDefaultMeasures(k);
  for (int (*request)(Kernel&) :
       {KernelMesh::BuildEdgeFaceHashes, KernelMesh::BuildVertexEdgeLists, KernelMesh::BuildEdgeTriangleLists,
        KernelMesh::RequestFaceMarks, KernelMesh::RequestEdgeMarks, KernelMesh::RequestFaceByteMarks,
        KernelMesh::RequestEdgeByteMarks, KernelMesh::RequestTetraByteMarks}) {
    CheckLegacyError(k, request(k));
  }
  // Reached only when all eight requests succeeded.
  kernel::TopoModel::InvalidateSurfaceTopology(k);
}

void BoxOptimizationStopBody(Kernel& k) {
  // The passes leave the vertices they could not place without tetrahedra: dropped here,
  // the compression leaves dense ids (the volume step's closing would delete them after
  // it, leaving holes).
  KernelMesh::DeleteDanglingVertices(k);
  // The four compressions run one at a time and each code is checked at once: if the triangles
  // fail, the edges and vertices keep their holes and the byte marks below stay allocated.
  for (int (*compress)(Kernel&) : {KernelMesh::CompressTetrahedra, KernelMesh::CompressTriangles,
                                   KernelMesh::CompressEdges, KernelMesh::CompressVertices}) {
    CheckLegacyError(k, compress(k));
  }
  KernelMesh::FreeFaceByteMarks(k);
}

// The context lives in this function's scope, so an exception from a pass still releases it.
// Triangles are marked and switches set before the first pass because the passes receive nothing
// but the context.
void BoxOptimizationJobs::DoJobTask(Kernel& k) {
  kernel::Log(k, 1, "CFD-Box optimization");
  kernel::so_scoped_context owned(k);
  kernel::so_context& c = owned.context;
  {
    kernel::Generator<int> boxed = kernel::TopoFaceGenerator::Make(k);
    // The generator has no value until its first resume, hence the resume before the done test;
    // with no box faces the loop marks nothing and the passes still run.
    for (boxed.resume(); !boxed.done(); boxed.resume()) kernel::so_mark_triangle(c, boxed.value());
  }
  kernel::so_set_switch4(c, 1);
  kernel::so_set_switch2(c, 1);
  kernel::so_set_switch3(c, 1);
  kernel::so_set_flat_angle(c, kBoxFlatAngle);
  // All four share one context and run in this order. A nonzero code throws before the next pass,
  // so the statistics are reached only after density, slivers and quality have succeeded.
  for (int (*pass)(kernel::so_context&) : {kernel::so_adjust_density, kernel::so_remove_slivers_and_min_edges,
                                           kernel::so_enhance_quality, kernel::so_statistics}) {
    CheckLegacyError(k, pass(c));
  }
}

}  // namespace kyt::volume
