// The three tasks of "Volume-ConsolidateSizes": the background sizes, the repair, the
// completion, the smoothing and the bounds of the volume sizes, with their debug exports.
#include "vertex/volume_size_consolidation.hpp"

#include <string>

#include "foundation/debug/debug_file_ops.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/metric/metric_ops.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "vertex/size_exports.hpp"
#include "vertex/size_gradation.hpp"

namespace kyt::volume {

namespace {

// The mesh and the sizes under the debug prefix and `suffix`, in debug mode only.
void Export(kernel::Kernel& k, const char* suffix) { kernel::SizeField::ExportSizeFiles(k, suffix); }

}  // namespace

void ConsolidateSizes::PrepareKernel(kernel::Kernel& k) {
  kernel::CheckLegacyError(k, kernel::KernelMesh::RequestTetraByteMarks(k));
  Export(k, "_before_sizes_consolidation");
}

void ConsolidateSizes::Consolidate(kernel::Kernel& k) {
  using kernel::CheckLegacyError;
  namespace KernelMesh = kernel::KernelMesh;
  namespace SizeField = kernel::SizeField;
  const bool fromVersion6 = k.params.IsVersionAtLeast(6);  // "No default for version" when unset
  // Without the versioned kernel initialisation (no scaling ran) the kernel has no size
  // kind and no size bounds: there is nothing to consolidate.
  const int kind = k.mesh.options.metricSize;
  if (kind != 1 && kind != 6) return;
  // A kernel that never received sizes has every size missing: the array of zeros lets
  // the completion and the bounds give each vertex one.
  CheckLegacyError(k, KernelMesh::RequestVertexMetric(k));
  bool backSizesExisted = false;
  if (fromVersion6) {
    if (k.mesh.backSizes != nullptr) {
      CheckLegacyError(k, KernelMesh::UpdateBackSizes(k));
      backSizesExisted = true;
    } else {
      CheckLegacyError(k, KernelMesh::RequestMetricCopy(k));
    }
    CheckLegacyError(k, kernel::TopoModel::SwitchSizesRepresentation(k, 1));
  }
  kernel::VertexSizeClamp clamp(k);  // no zones, no overrides; released on every exit
  Export(k, "_before_sizes_consolidation");
  if (fromVersion6) {
    clamp.Apply(true, false);
  } else {
    CheckLegacyError(k, KernelMesh::BoundAllVertexMetrics(k, 1));
  }
  Export(k, "_between_1_sizes_consolidation");
  CheckLegacyError(k, SizeField::CompleteMissingSizes(clamp));
  Export(k, "_between_2_sizes_consolidation");
  if (fromVersion6) {
    if (backSizesExisted) SizeField::SmoothSizes(clamp, 0.0);
    clamp.Apply(false, false);
  } else {
    CheckLegacyError(k, SizeField::ApplySurfaceSizeShock(clamp));
    SizeField::SmoothSizes(clamp, 0.0);
    CheckLegacyError(k, KernelMesh::BoundAllVertexMetrics(k, 0));
  }
}

void ConsolidateSizes::ExportAfter(kernel::Kernel& k) { Export(k, "_after_sizes_consolidation"); }

}  // namespace kyt::volume
