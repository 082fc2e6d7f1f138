// The task of the "Volume-Proximity" step's DoJob.
#include "optimization/proximity/proximity_jobs.hpp"

#include <memory>
#include <new>
#include <string>

#include "foundation/connectivity/tetra_links.hpp"
#include "foundation/connectivity/tetra_neighbours.hpp"
#include "foundation/containers/generator.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/debug/debug_file_ops.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/kernel/user_constraints.hpp"
#include "foundation/metric/metric_ops.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/topology/layer_generators.hpp"
#include "vertex/size_zones.hpp"

namespace kyt::volume::ProximityJobs {

using kernel::CheckLegacyError;
using kernel::Kernel;
namespace KernelMesh = kernel::KernelMesh;

namespace {

// From this version the surface step refines by proximity and the sizes are the
// constraints' and the clamp's; below it this step bounds and repairs them itself.
constexpr int kConstrainedSizes = 6;
// The walk list's first capacity.
constexpr int kCrossedCapacity = 1111;

// The mesh with its tetrahedra (tagged by input tag) and its sizes, named prefix + stem.
void WriteDebugFiles(Kernel& k, const std::string& stem) {
  const std::string prefix = k.params.GetDebugPrefix();
  const std::string mesh = prefix + stem + ".meshb";
  kernel::LogTextString(k, 1, "Exporting volume : ", mesh);
  KernelMesh::WriteMeshFile(k, mesh.c_str(), false, true, kernel::kTagInputTag, true, true, kernel::kTagInputTag);
  const std::string solution = prefix + stem + ".sol";
  kernel::LogTextString(k, 1, "Exporting sol : ", solution);
  CheckLegacyError(k, KernelMesh::WriteSolutionFile(k, solution.c_str()));
}

struct ListDeleter {
  void operator()(kernel::IntList* list) const { kernel::IntList::Free(list); }
};

}  // namespace

void DefaultRepair(Proximity::Context& context) { Proximity::OptimizeSurface(context); }

void DoJobTask(Kernel& k, const RepairCall& repair) {
  kernel::Log(k, 1, "Volume-Proximity");
  const bool debug = k.params.IsDebug();
  if (debug) WriteDebugFiles(k, "_before_volume_proximity");
  std::unique_ptr<kernel::IntList, ListDeleter> crossed(kernel::IntList::Create(kCrossedCapacity));
  if (crossed == nullptr) throw std::bad_alloc();
  kernel::Log(k, 1, "Updating sizes by proximity");
  const int version = k.params.GetVersion();
  // What the tetrahedron searches and the walks read; the shared start body builds the
  // surface's lists only.
  for (int (*request)(Kernel&) :
       {KernelMesh::RequestTetraMarks, KernelMesh::BuildTetraNeighbours, KernelMesh::BuildVertexToTetra}) {
    CheckLegacyError(k, request(k));
  }

  Proximity::Context context{k, crossed.get()};
  unsigned int refined = 0;
  if (version < kConstrainedSizes) {
    kernel::Generator<kernel::LayerTriangle<kernel::BoundaryLayerGeometricRecord>> records =
        kernel::GeometricLayerGenerator::Make(k);
    for (records.resume(); !records.done(); records.resume()) {
      const kernel::LayerTriangle<kernel::BoundaryLayerGeometricRecord> item = records.value();
      if (!item.record.secondFlag || !(item.record.fourthReal > 0.0)) continue;
      if (Proximity::RefineByLayerConstraint(context, item.triangle, item.side, item.record) == 1) ++refined;
    }
  }
  if (k.mesh.options.volumeProximityLayers > 0.0) {
    for (int t = 1; t <= k.mesh.triangleCount; ++t) {
      // A deleted slot is no surface (its vertex ids may be gone).
      if (KernelMesh::IsTriangleDeleted(k, t)) continue;
      for (int side = 0; side <= 1; ++side) {
        if (Proximity::RefineByProximityLayers(context, t, side) == 1) ++refined;
      }
    }
  }
  kernel::LogTextUIntText(k, 1, "Updated sizes on ", refined, " triangles for proximity refinement");
  if (debug) WriteDebugFiles(k, "_between_volume_proximity");

  if (k.params.GetVersion() < kConstrainedSizes) {
    CheckLegacyError(k, KernelMesh::BoundAllVertexMetrics(k, 0));
    if (k.mesh.options.surfaceFrozen == 0) repair(context);
  } else {
    kernel::VertexSizeClamp clamp(k);
    kernel::SizeField::ApplySizeConstraints(clamp);
    clamp.Apply(false, false);
  }
  if (debug) WriteDebugFiles(k, "_after_volume_proximity");
}

}  // namespace kyt::volume::ProximityJobs
