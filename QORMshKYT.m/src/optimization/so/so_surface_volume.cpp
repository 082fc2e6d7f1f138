// The pass sequence of the surface optimization step.
#include "optimization/so/so_surface_volume.hpp"

#include <algorithm>

#include "foundation/errors/exceptions.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "optimization/so/so_cross_patterns.hpp"
#include "optimization/so/so_finalize.hpp"
#include "optimization/so/so_log.hpp"
#include "optimization/so/so_quality.hpp"
#include "optimization/so/so_slivers.hpp"
#include "optimization/so/so_statistics.hpp"

namespace kyt::kernel {

namespace {

// Higher efforts have no name here; they are tested as "above kStandard".
enum Effort { kLight = 0, kStandard = 1 };

// { sweep; pass } while the pass reports a count; the debug export runs before a failing
// code is mapped.
void CrossLoop(Kernel& k, so_context& c, int (*pass)(so_context&, int*)) {
  // The pass runs at least once on success, and the loop ends with the first repetition that
  // reports 0. A failing code leaves through the exception.
  int n = 0;
  do {
    int code = so_statistics(c);
    if (code == 0) code = pass(c, &n);
    if (code != 0) {
      so_debug_export(c);
      CheckLegacyError(k, code);
    }
  } while (n != 0);
}

}  // namespace

double so_raised_sliver_bound(double b1, double b2) {
  // For positive bounds this is the harmonic mean of b1 and b2, limited to half of b2: 0.01 and
  // 0.2 give 1 / max(10, 52.5), about 0.019. The final minimum matters only when b2 is not
  // positive.
  const double inverse1 = b1 > 0.0 ? 1.0 / b1 : 1.0;
  const double inverse2 = b2 > 0.0 ? 1.0 / b2 : 1.0;
  const double raised = 1.0 / std::max(2.0 * inverse2, (inverse1 + inverse2) * 0.5);
  return std::min(raised, b2);
}

void so_optimize_surface_volume(Kernel& k, so_context& c) {
  const int effort = k.params.GetSurfaceOptimizationEffort();
  const bool cross = k.params.GetCrossSurfaceVolumeOptimization();
  CheckLegacyError(k, so_remove_slivers_and_min_edges(c));
  if (effort != kLight) CheckLegacyError(k, so_enhance_quality(c));
  if (effort > kStandard) {
    so_class_group& srf = c.statistics.srf;
    // The new bound stays in the context, so later sweeps sort by it and the second sliver pass
    // below works with it.
    srf.bounds[kSoSliver] = so_raised_sliver_bound(srf.bounds[kSoSliver], srf.bounds[kSoBad]);
    if (cross) {
      Log(k, 1, "SO - Optimizing cross surface-volume");
      CrossLoop(k, c, &so_enhance_quality_cross_pinched);
      CrossLoop(k, c, &so_enhance_quality_cross_overlap);
      // Writes the state left by the last cross loop before the quality pass changes it.
      so_debug_export(c);
      CheckLegacyError(k, so_enhance_quality(c));
    }
    CheckLegacyError(k, so_remove_slivers_and_min_edges(c));
    CheckLegacyError(k, so_enhance_quality(c));
    CheckLegacyError(k, so_finalize(c));
  }
  // Leaves the counts, stamps and tables describing the final mesh.
  CheckLegacyError(k, so_statistics(c));
}

}  // namespace kyt::kernel
