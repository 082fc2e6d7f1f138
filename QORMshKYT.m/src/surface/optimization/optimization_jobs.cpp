// The tasks of the "Surface-Optimization" step's jobs.
#include "surface/optimization/optimization_jobs.hpp"

#include <string>
#include <unordered_set>

#include "foundation/compression/compression_ops.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/connectivity/work_sets.hpp"
#include "foundation/containers/generator.hpp"
#include "foundation/debug/debug_file_ops.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/grid/mesh_bucket_grid_ops.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "foundation/kernel/user_constraints.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/process/mesh_release.hpp"
#include "foundation/quality/measure_set_ops.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/topology/corrupted_domains.hpp"
#include "foundation/topology/topo_generators.hpp"
#include "kernel/operations/debug/volume_topology_file.hpp"
#include "optimization/so/so_context.hpp"
#include "optimization/so/so_cross_patterns.hpp"
#include "optimization/so/so_density.hpp"
#include "optimization/so/so_pass_support.hpp"
#include "optimization/so/so_surface_volume.hpp"
#include "surface/optimization/so_surface_sizes.hpp"
#include "topology/domain_modes.hpp"

namespace kyt::surface::OptimizationJobs {

using kernel::CheckLegacyError;
using kernel::Kernel;
namespace KernelMesh = kernel::KernelMesh;

namespace {

// The version from which the proximity layers and the surface constraints decide the
// preparation passes, and the sizes are no longer imposed by this step.
constexpr int kSizesByVertexStep = 6;

// The volume mesh (the volume topology in BREP mode) named prefix + stem + ".meshb", and
// with `sizes` the solution prefix + stem + ".sol".
void WriteDebugFiles(Kernel& k, const std::string& stem, bool sizes) {
  // Both names share the stem, so for "_before_surface_optimization" the mesh and its sizes end up
  // side by side as prefix + stem with the two extensions.
  const std::string prefix = k.params.GetDebugPrefix();
  const std::string mesh = prefix + stem + ".meshb";
  kernel::LogTextString(k, 1, "Exporting volume : ", mesh);
  KernelMesh::WriteVolumeTopologyMapping(k, mesh.c_str());
  if (!sizes) return;
  const std::string solution = prefix + stem + ".sol";
  kernel::LogTextString(k, 1, "Exporting volume : ", solution);
  CheckLegacyError(k, KernelMesh::WriteSolutionFile(k, solution.c_str()));
}

// The triangles of the box-constrained faces: "Volume-BoxOptimization" treats them.
std::unordered_set<int> BoxTriangles(Kernel& k) {
  std::unordered_set<int> out;
  // Without box constraints the set stays empty and DoJobTask marks every triangle that is not
  // deleted.
  if (!k.constraints.HasBoxConstraints()) return out;
  kernel::Generator<int> g = kernel::TopoFaceGenerator::Make(k);
  g.resume();
  // The generator is resumed once before the loop, because it has no value until it has run to its
  // first yield; each value is read before the next resume.
  while (!g.done()) {
    out.insert(g.value());
    g.resume();
  }
  return out;
}

// Resets the flag on all four kinds of topology record. StopJobTask calls it after the idealizer
// is gone.
void ClearInserted(Kernel& k) {
  kernel::TopoModel& t = k.topology;
  for (kernel::TopoRecord& r : t.topoDomains) r.inserted = false;
  for (kernel::TopoRecord& r : t.topoFaces) r.inserted = false;
  for (kernel::TopoRecord& r : t.topoEdges) r.inserted = false;
  for (kernel::TopoVertexRecord& r : t.topoVertices) r.inserted = false;
}

}  // namespace

RunFlags ComputeRunFlags(const Kernel& k) {
  const kernel::UserParams& p = k.params;
  RunFlags f;
  f.sizedSurfaceVertices = kernel::UserConstraints::HasSizedSurfaceVertices(k);
  // A frozen surface overrides everything else: with it set and true, proximity is false even for
  // 2 layers. Otherwise a layer count of 0 is the same as none, but a proximity constraint still
  // turns the flag on.
  f.proximity = p.surfaceFrozen.isSet && p.surfaceFrozen.value
                    ? false
                    : (p.volumeProximityLayers.isSet && p.volumeProximityLayers.value != 0.0) ||
                          k.constraints.HasProximityLayerConstraints();
  const bool density = p.GetSurfaceOptimizationDensity();
  // Version 5 with only proximity layers gives no preparation, while version 6 does. Vertex size
  // constraints count below 6, sized surface vertices from 6 on, and the density option counts in
  // both.
  f.preparation = p.GetVersion() >= kSizesByVertexStep
                      ? f.sizedSurfaceVertices || f.proximity || density
                      : k.constraints.HasVertexSizeConstraints() || density;
  return f;
}

// The usual argument for DoJobTask's density parameter; its return value is an error code that
// DoJobTask checks.
int DefaultDensity(kernel::so_context& c) { return kernel::so_adjust_density(c); }

void StartJobTask(Kernel& k) {
  KernelMesh::FreeWorkSets(k);
  KernelMesh::UseDefaultMeasures(k);
  // Has to follow UseDefaultMeasures, which would otherwise put the default measures back.
  if (k.params.GetSurfaceOptimizationENR()) KernelMesh::UseCheckedVolumeMeasures(k);
  // The requests run in the listed order, and each result is checked before the next request
  // starts.
  for (int (*request)(Kernel&) :
       {KernelMesh::RequestTetraFlags, KernelMesh::BuildVertexEdgeLists, KernelMesh::BuildEdgeTriangleLists,
        KernelMesh::RequestVertexMarks, KernelMesh::RequestFaceMarks, KernelMesh::RequestEdgeMarks,
        KernelMesh::RequestFaceByteMarks, KernelMesh::RequestEdgeByteMarks, KernelMesh::RequestTetraByteMarks}) {
    CheckLegacyError(k, request(k));
  }
  kernel::TopoModel::SwitchToDomainTetraMode(k);
  kernel::TopoModel::ConsolidateDomains(k);
  kernel::TopoModel::ConsolidateSurfaceTopology(k);
  kernel::TopoModel::ConsolidateToKeepTopology(k);
  // Invalidation comes after the consolidation steps.
  kernel::TopoModel::InvalidateSurfaceTopology(k);
  kernel::TopoModel::InvalidateDomains(k);
  // The tessellation comes first and its grid second. StopJobTask frees the grids.
  kernel::TopoModel::CreateBackgroundTessellation(k);
  kernel::TopoModel::CreateTessellationGrid(k);
  if (k.params.IsDebug()) WriteDebugFiles(k, "_before_surface_optimization", true);
}

void DoJobTask(Kernel& k, const RunFlags& flags, const DensityCall& density) {
  kernel::Log(k, 1, "Surface-Volume optimization");
  const int version = k.params.GetVersion();
  // Looked up before the marking loop, so the box-constrained triangles are left out from the
  // start.
  const std::unordered_set<int> boxed = BoxTriangles(k);
  // Owns the optimization context until the end of the function, also when a check throws; c
  // refers into it and must not outlive it.
  kernel::so_scoped_context owned(k);
  kernel::so_context& c = owned.context;
  kernel::so_set_defaults(c);
  // Triangle ids run from 1 to triangleCount inclusive, and deleted triangles keep their slots
  // until the compression, so they have to be skipped here.
  for (int t = 1; t <= k.mesh.triangleCount; ++t) {
    if (!KernelMesh::IsTriangleDeleted(k, t) && boxed.count(t) == 0) kernel::so_mark_triangle(c, t);
  }
  if (flags.preparation) {
    // Below version 6 the sizes at constrained vertices are imposed and then smoothed over the
    // surface. From 6 on nothing is imposed: sized vertices or proximity set the gradation log to
    // 0, and a run prepared for density alone keeps the default.
    if (version < kSizesByVertexStep) {
      if (kernel::so_is_anisotropic(k)) {
        kernel::so_update_sizes_at_vertex_constraints_aniso(k, c);
      } else {
        kernel::so_update_sizes_at_vertex_constraints_iso(k, c);
      }
      kernel::so_smooth_surface_sizes(c);
    } else if (flags.sizedSurfaceVertices || flags.proximity) {
      kernel::so_set_gradation_log(c, 0.0);
    }
    CheckLegacyError(k, density(c));
    // Cross patterns are treated after the density step, first by removal and then by swaps, so
    // that the main optimization starts from the cleaned-up surface.
    CheckLegacyError(k, kernel::so_remove_cross_patterns(c));
    CheckLegacyError(k, kernel::so_swap_cross_patterns(c));
  }
  // Runs with or without the preparation.
  kernel::so_optimize_surface_volume(k, c);
}

void StopJobTask(Kernel& k) {
  if (k.params.IsDebug()) WriteDebugFiles(k, "_after_surface_optimization", true);
  // The passes leave the vertices they could not place (refused splits and armor points)
  // without tetrahedra: the compression drops them with the deleted ones.
  KernelMesh::DeleteDanglingVertices(k);
  // The vertices come last, after the elements that refer to them. Ids kept from before this loop
  // are no longer valid after it.
  for (int (*compress)(Kernel&) : {KernelMesh::CompressTetrahedra, KernelMesh::CompressTriangles,
                                   KernelMesh::CompressEdges, KernelMesh::CompressVertices}) {
    CheckLegacyError(k, compress(k));
  }
  KernelMesh::FreeTessellationGrids(k);
  KernelMesh::FreeMultiMaps(k);
  KernelMesh::DestroyVertexEdgeLists(k);
  {
    // The inner block ends the idealizer's lifetime before the inserted flags are cleared.
    kernel::CorruptedDomainIdealizer idealizer(k);
    Kernel::IdealizeCorruptedDomains(idealizer);
  }
  ClearInserted(k);
  // Written under its own stem so that the first output is not overwritten, and without a solution
  // file.
  if (k.params.IsDebug()) WriteDebugFiles(k, "_after_surface_optimization_topo", false);
}

}  // namespace kyt::surface::OptimizationJobs
