// Setting vertex metrics and bounding them to the kernel's size limits.
#include <cmath>

#include "foundation/errors/result_codes.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/metric/metric_ops.hpp"
#include "foundation/metric/size_metric.hpp"
#include "foundation/metric/vertex_size_record.hpp"

namespace kyt::kernel {

namespace {

// The global limits leave a margin of 10 % on either side.
constexpr double kGlobalLowerFactor = 0.1;
constexpr double kGlobalUpperFactor = 1.1;
// A clamped tensor is unsound beyond this ratio between two of its sizes.
constexpr double kMaxSizeRatio = 10000.0;
// Compared with a squared length, so directions of length 1e-3 or shorter fail.
constexpr double kMinDirectionLength2 = 1e-6;

bool ValidVertex(const Kernel& k, int v) { return v >= 1 && v <= k.mesh.vertexCount; }

}  // namespace

// Checks sizes h against their directions e1 to e3. The tests accept only what compares true where
// it matters: a NaN size fails the positive test and a NaN direction fails the length test.
bool KernelMesh::IsSoundEigenForm(const double* h, const double* e1, const double* e2, const double* e3) {
  const double* e[3] = {e1, e2, e3};
  for (int i = 0; i < 3; ++i) {
    if (!(h[i] > 0.0)) return false;
  }
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      // Both orders of a pair are visited, so the large-over-small quotient is met whatever the
      // order of the sizes. Sizes 0.001, 1 and 20 fail because 20 / 0.001 is 20000.
      if (i != j && std::fabs(h[i] / h[j]) > kMaxSizeRatio) return false;
    }
    if (!(e[i][0] * e[i][0] + e[i][1] * e[i][1] + e[i][2] * e[i][2] > kMinDirectionLength2)) return false;
  }
  return true;
}

bool KernelMesh::IsSoundTensor(const double* tensor) {
  VertexSizeRecord r;
  VertexSizeRecord::Clear(&r);
  VertexSizeRecord::SetMetric(&r, tensor);
  double e[3][3], h[3];
  VertexSizeRecord::GetEigenDecomposition(&r, e[0], e[1], e[2], &h[0], &h[1], &h[2]);
  return IsSoundEigenForm(h, e[0], e[1], e[2]);
}

// The upper bound is applied last, so hi wins when lo exceeds hi. A NaN size fails the first
// comparison and becomes lo.
void ClampSize(double* size, double lo, double hi) {
  if (size == nullptr) return;
  double s = *size > lo ? *size : lo;
  if (s > hi) s = hi;
  *size = s;
}

// Clamps the sizes and keeps the directions. With lo 0.1 and hi 2, sizes 0.01, 0.5 and 9 become
// 0.1, 0.5 and 2. A size out of ascending order could be skipped, since each loop ends at the
// first one within its bound.
void ClampMetricEigenvalues(VertexSizeRecord* r, double lo, double hi) {
  if (r == nullptr) return;
  double e[3][3], h[3];
  VertexSizeRecord::GetEigenDecomposition(r, e[0], e[1], e[2], &h[0], &h[1], &h[2]);
  // The sizes are increasing, so each bound stops at the first size it leaves alone.
  bool changed = false;
  for (int i = 0; i < 3 && h[i] < lo; ++i) {
    h[i] = lo;
    changed = true;
  }
  for (int i = 2; i >= 0 && h[i] > hi; --i) {
    h[i] = hi;
    changed = true;
  }
  // A record already within the bounds is not rebuilt, which spares it the rounding of a round
  // trip through the eigen form.
  if (changed) VertexSizeRecord::SetEigenSystem(r, e[0], e[1], e[2], h[0], h[1], h[2]);
}

int KernelMesh::SetVertexMetric(Kernel& k, int v, const double* metric) {
  MeshStore& m = k.mesh;
  const int ms = m.options.metricSize;
  // metricSize is the number of doubles per vertex: one size or a six-entry tensor. The caller
  // must supply that many values.
  if (metric == nullptr || m.metric == nullptr || !ValidVertex(k, v) || (ms != 1 && ms != 6)) return kFailed;
  if (ms == 1) {
    VertexMetric(m, v)[0] = metric[0];
    return 0;
  }
  double* stored = VertexMetric(m, v);
  // Read through a copy: the caller may pass the stored tensor itself.
  double tensor[6];
  for (int i = 0; i < 6; ++i) tensor[i] = metric[i];
  for (int i = 0; i < 6; ++i) stored[i] = tensor[i];
  // The vertex's size record is derived from the tensor, so it is rebuilt from the values just
  // stored; otherwise the two would disagree.
  if (m.sizeRecords != nullptr) {
    VertexSizeRecord* r = VertexSizeRecordOf(m, v);
    VertexSizeRecord::Clear(r);
    VertexSizeRecord::SetMetric(r, stored);
  }
  return 0;
}

void KernelMesh::ClampSizeToLimits(const Kernel& k, double* size) {
  const KernelOptions& o = k.mesh.options;
  ClampSize(size, kGlobalLowerFactor * o.globalMinSize, kGlobalUpperFactor * o.globalMaxSize);
}

void KernelMesh::ClampMetricToLimits(const Kernel& k, VertexSizeRecord* r) {
  const KernelOptions& o = k.mesh.options;
  ClampMetricEigenvalues(r, kGlobalLowerFactor * o.globalMinSize, kGlobalUpperFactor * o.globalMaxSize);
}

int KernelMesh::ClampVertexMetric(Kernel& k, int v, double lo, double hi) {
  const int ms = k.mesh.options.metricSize;
  if (!ValidVertex(k, v) || (ms != 1 && ms != 6)) return kFailed;
  double* metric = nullptr;
  if (KernelMesh::GetVertexMetric(k, v, &metric) != 0 || metric == nullptr) return kFailed;
  if (ms == 1) {
    // fmax ignores a NaN operand, so a NaN size becomes lo here as well.
    const double h = std::fmin(hi, std::fmax(lo, metric[0]));
    return SetVertexMetric(k, v, &h);
  }
  // The clamp works on a local record, so the vertex's own tensor and size record change only
  // through SetVertexMetric.
  VertexSizeRecord scratch;
  VertexSizeRecord::Clear(&scratch);
  VertexSizeRecord::SetMetric(&scratch, metric);
  ClampMetricEigenvalues(&scratch, lo, hi);
  double tensor[6];
  VertexSizeRecord::GetMetric(&scratch, tensor);
  return SetVertexMetric(k, v, tensor);
}

// Clamps each live vertex, then replaces tensors that are still unsound. With keepUnset nonzero,
// unset metrics are passed over; with zero they are clamped like the rest, so an unset scalar
// rises to lo.
int KernelMesh::BoundAllVertexMetrics(Kernel& k, int keepUnset) {
  MeshStore& m = k.mesh;
  const int ms = m.options.metricSize;
  if (m.metric == nullptr || (ms != 1 && ms != 6)) return kFailed;
  const KernelOptions& o = m.options;
  for (int v = 1; v <= m.vertexCount; ++v) {
    if (KernelMesh::IsVertexDeleted(k, v)) continue;
    const bool surface = KernelMesh::VertexKind(k, v) == kKindSurface;
    double* metric = nullptr;
    KYT_CHECK(KernelMesh::GetVertexMetric(k, v, &metric));
    if (keepUnset != 0) {
      const bool unset = ms == 6 ? SizeMetric::IsTraceNonPositive(metric) != 0 : metric[0] <= 0.0;
      if (unset) continue;
    }
    double lo, hi;
    // Below version 2 the bounds depend on whether the vertex lies on the surface; from 2 on, all
    // vertices share the widened global ones. Global sizes 1 and 10 give 0.1 and 11.
    if (k.params.version.Get("version") < 2) {
      lo = surface ? o.surfaceMinSize : o.volumeMinSize;
      hi = surface ? o.surfaceMaxSize : o.volumeMaxSize;
    } else {
      lo = kGlobalLowerFactor * o.globalMinSize;
      hi = kGlobalUpperFactor * o.globalMaxSize;
    }
    KYT_CHECK(ClampVertexMetric(k, v, lo, hi));
    if (ms != 6) continue;
    KYT_CHECK(KernelMesh::GetVertexMetric(k, v, &metric));
    // Clamping bounds the sizes but not their ratio: bounds of 0.001 and 100 still admit a ratio
    // of 100000, so soundness is tested afterwards.
    if (KernelMesh::IsSoundTensor(metric)) continue;
    double replacement[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    // With keepUnset nonzero the replacement stays all zero, which marks the vertex as unset.
    // Otherwise it takes the maximum of the vertex's kind, whichever version chose the bounds.
    if (keepUnset == 0) SizeMetric::SetIsotropic(replacement, surface ? o.surfaceMaxSize : o.volumeMaxSize);
    KYT_CHECK(SetVertexMetric(k, v, replacement));
  }
  return 0;
}

}  // namespace kyt::kernel
