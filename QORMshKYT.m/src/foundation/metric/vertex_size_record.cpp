// Size record state: setters, the two Ensure conversions and the getters.
#include "foundation/metric/vertex_size_record.hpp"

#include <cmath>
#include <cstring>

#include "foundation/metric/metric_ops.hpp"
#include "foundation/metric/size_metric.hpp"

namespace kyt::kernel {

namespace {
constexpr std::uint8_t kTensor = VertexSizeRecord::kTensorValid;
constexpr std::uint8_t kEigen = VertexSizeRecord::kEigenValid;

constexpr double kNoSize = 1e30;  // the size of a non-positive eigenvalue

void Copy3(const double* from, double* to) {
  to[0] = from[0];
  to[1] = from[1];
  to[2] = from[2];
}
// True when the eigen form of r gives back its tensor to 1e-6 of the largest entry, or
// cannot be compared (a size standing for "no bound", which the tensor form loses).
bool EigenFormRebuildsTensor(const VertexSizeRecord* r) {
  if (!(r->h[0] > 0.0) || r->h[2] >= kNoSize) return true;
  double rebuilt[6];
  KernelMesh::MetricFromEigenSystem(r->e1, r->e2, r->e3, r->h[0], r->h[1], r->h[2], rebuilt);
  double scale = 0.0, diff = 0.0;
  for (int i = 0; i < 6; ++i) {
    scale = std::fmax(scale, std::fabs(r->tensor[i]));
    diff = std::fmax(diff, std::fabs(r->tensor[i] - rebuilt[i]));
  }
  return diff <= 1e-6 * scale;
}
}  // namespace

void VertexSizeRecord::Clear(VertexSizeRecord* r) {
  if (r == nullptr) return;
  std::memset(static_cast<void*>(r), 0, sizeof(VertexSizeRecord));
}

void VertexSizeRecord::SetMetric(VertexSizeRecord* r, const double* tensor) {
  if (r == nullptr || tensor == nullptr) return;
  for (int i = 0; i < 6; ++i) r->tensor[i] = tensor[i];
  r->flags = static_cast<std::uint8_t>((r->flags & ~kEigen) | kTensor);
}

int VertexSizeRecord::SetEigenSystem(VertexSizeRecord* r, const double* e1, const double* e2, const double* e3,
                                     double h1, double h2, double h3) {
  if (r == nullptr || e1 == nullptr || e2 == nullptr || e3 == nullptr) return 0;
  const double* e[3] = {e1, e2, e3};
  const double h[3] = {h1, h2, h3};
  // Stable sort of three: equal sizes keep their given order.
  int o[3];
  if (h[1] >= h[0]) {
    if (h[2] >= h[1]) {
      o[0] = 0, o[1] = 1, o[2] = 2;
    } else if (h[2] >= h[0]) {
      o[0] = 0, o[1] = 2, o[2] = 1;
    } else {
      o[0] = 2, o[1] = 0, o[2] = 1;
    }
  } else {
    if (h[2] >= h[0]) {
      o[0] = 1, o[1] = 0, o[2] = 2;
    } else if (h[2] >= h[1]) {
      o[0] = 1, o[1] = 2, o[2] = 0;
    } else {
      o[0] = 2, o[1] = 1, o[2] = 0;
    }
  }
  // Read every input before writing: the directions may be the record's own.
  double d[3][3];
  for (int i = 0; i < 3; ++i) Copy3(e[o[i]], d[i]);
  Copy3(d[0], r->e1);
  Copy3(d[1], r->e2);
  Copy3(d[2], r->e3);
  for (int i = 0; i < 3; ++i) r->h[i] = h[o[i]];
  r->flags = static_cast<std::uint8_t>((r->flags & ~kTensor) | kEigen);
  return r->flags;
}

void VertexSizeRecord::SetIsotropicEigenSystem(VertexSizeRecord* r, double h) {
  static constexpr double kAxes[3][3] = {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}};
  SetEigenSystem(r, kAxes[0], kAxes[1], kAxes[2], h, h, h);
}

void VertexSizeRecord::EnsureEigenDecomposition(VertexSizeRecord* r) {
  if (r == nullptr || (r->flags & kEigen) != 0) return;
  // Eigenvalues come out decreasing, so the sizes come out increasing.
  MetricToSizeSystem(r->tensor, r->e1, r->e2, r->e3, &r->h[0], &r->h[1], &r->h[2]);
  if (!EigenFormRebuildsTensor(r)) {
    // The closed form keeps the diagonal of a tensor with tiny entries, and the iteration
    // barely turns on a nearly isotropic one: decompose it again at unit scale.
    double scale = 0.0;
    for (const double x : r->tensor) scale = std::fmax(scale, std::fabs(x));
    if (scale > 0.0 && std::isfinite(scale)) {
      double unit[6];
      for (int i = 0; i < 6; ++i) unit[i] = r->tensor[i] / scale;
      double e[3][3], h[3];
      MetricToSizeSystem(unit, e[0], e[1], e[2], &h[0], &h[1], &h[2]);
      const double root = std::sqrt(scale);
      VertexSizeRecord rescaled = *r;
      for (int i = 0; i < 3; ++i) {
        rescaled.h[i] = h[i] >= kNoSize ? h[i] : h[i] / root;
        Copy3(e[i], i == 0 ? rescaled.e1 : i == 1 ? rescaled.e2 : rescaled.e3);
      }
      if (EigenFormRebuildsTensor(&rescaled)) *r = rescaled;
    }
  }
  // Both forms are claimed valid only when they agree; else the eigen fields hold the
  // best decomposition found, the tensor stays the record's truth and the next call
  // decomposes it again.
  if (EigenFormRebuildsTensor(r)) r->flags = static_cast<std::uint8_t>(r->flags | kEigen);
}

void VertexSizeRecord::EnsureMetric(VertexSizeRecord* r) {
  if (r == nullptr || (r->flags & kTensor) != 0) return;
  KernelMesh::MetricFromEigenSystem(r->e1, r->e2, r->e3, r->h[0], r->h[1], r->h[2], r->tensor);
  r->flags = static_cast<std::uint8_t>(r->flags | kTensor);
}

void VertexSizeRecord::GetMetric(VertexSizeRecord* r, double* out) {
  if (r == nullptr) return;
  EnsureMetric(r);
  if (out == nullptr) return;
  for (int i = 0; i < 6; ++i) out[i] = r->tensor[i];
}

void VertexSizeRecord::GetEigenDecomposition(VertexSizeRecord* r, double* e1, double* e2, double* e3, double* h1,
                                             double* h2, double* h3) {
  if (r == nullptr || e1 == nullptr || e2 == nullptr || e3 == nullptr || h1 == nullptr || h2 == nullptr ||
      h3 == nullptr) {
    return;
  }
  EnsureEigenDecomposition(r);
  // Copy through locals so that outputs aliasing the record stay consistent.
  double d[3][3];
  Copy3(r->e1, d[0]);
  Copy3(r->e2, d[1]);
  Copy3(r->e3, d[2]);
  const double s0 = r->h[0], s1 = r->h[1], s2 = r->h[2];
  Copy3(d[0], e1);
  Copy3(d[1], e2);
  Copy3(d[2], e3);
  *h1 = s0;
  *h2 = s1;
  *h3 = s2;
}

double VertexSizeRecord::GetFirstEigenvalue(VertexSizeRecord* r) {
  if (r == nullptr) return 0.0;
  EnsureEigenDecomposition(r);
  return r->h[0];
}

double VertexSizeRecord::GetThirdEigenvalue(VertexSizeRecord* r) {
  if (r == nullptr) return 0.0;
  EnsureEigenDecomposition(r);
  return r->h[2];
}

int VertexSizeRecord::IsEigenSpreadWithin(VertexSizeRecord* r, double tolerance) {
  if (r == nullptr) return 0;
  EnsureEigenDecomposition(r);
  return r->h[2] - r->h[0] <= tolerance ? 1 : 0;
}

int VertexSizeRecord::IsUnset(const VertexSizeRecord* r) {
  if (r == nullptr) return 0;
  if ((r->flags & (kTensor | kEigen)) == 0) return 1;
  const double trace = (r->flags & kTensor) != 0 ? r->tensor[0] + r->tensor[2] + r->tensor[5]
                                                  : r->h[0] + r->h[1] + r->h[2];
  return trace > 0.0 ? 0 : 1;
}

}  // namespace kyt::kernel
