/*
 * Averages metric tensors and measures edges under the metrics at their ends. The kernel's metric
 * size picks the path: at 6 both ends are read as tensors and two quadratic-form lengths are
 * averaged, otherwise only the first double of each size is used. The longer overloads just
 * forward to the shorter ones.
 */
#include "foundation/errors/result_codes.hpp"
#include "foundation/metric/metric_lengths.hpp"

#include <cassert>
#include <cmath>
#include <limits>

#include "foundation/kernel/single_kernel.hpp"

namespace kyt::kernel {

void MidPoint(const double* a, const double* b, double* out) {
  constexpr double kUnset = std::numeric_limits<double>::max();
  for (int i = 0; i < 6; ++i) {
    // An unset entry still counts in the mean: 4 against unset gives 2, not 4.
    const double x = a[i] >= kUnset ? 0.0 : a[i];
    const double y = b[i] >= kUnset ? 0.0 : b[i];
    out[i] = 0.5 * (x + y);
  }
}

double KernelMesh::MetricLength(const double* e, const double* metric) {
  const double q = MetricForm(e, metric);
  return q > 0.0 ? std::sqrt(q) : 0.0;
}

double KernelMesh::MetricLength(Kernel& /*context*/, const double* e, const double* metric) {
  return MetricLength(e, metric);
}

int KernelMesh::MetricEdgeLength(Kernel& k, const double* p0, const double* s0, const double* p1,
                                 const double* s1, double* out) {
  if (p0 == nullptr || s0 == nullptr || p1 == nullptr || s1 == nullptr || out == nullptr) return kFailed;
  const double e[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
  // The isotropic length depends on the order of the ends: for L = 1, sizes 1 then 2 give ln 2 =
  // 0.693, but 2 then 1 give 0.5.
  if (k.mesh.options.metricSize == 6) {
    *out = 0.5 * (MetricLength(e, s0) + MetricLength(e, s1));
    return 0;
  }
  *out = IsoEdgeLengths(*s0).Of(std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]), *s1);
  return 0;
}

int KernelMesh::MetricEdgeLength(Kernel& context, const double* p0, const double* s0, const double* p1,
                                 const double* s1, double factor, double* out, int mode) {
  assert(factor == 1.0 && mode == 1);
  (void)factor;
  (void)mode;
  return MetricEdgeLength(context, p0, s0, p1, s1, out);
}

}  // namespace kyt::kernel
