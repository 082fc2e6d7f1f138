// Metric tensors from principal sizes and back.
#include "foundation/metric/size_metric.hpp"

#include <cmath>

#include "foundation/metric/eigen_decomposition.hpp"
#include "foundation/metric/metric_ops.hpp"

namespace kyt::kernel {

namespace {

// Weight standing for an unbounded size.
constexpr double kNoBound = 1e30;

// out = sum_i w_i e_i e_i^T in the layout xx, xy, yy, xz, yz, zz.
void WeightedOuterSum(const double* e1, const double* e2, const double* e3, const double* w, double* out) {
  const double* e[3] = {e1, e2, e3};
  // The terms below accumulate, so out starts at zero; it must not overlap the directions or
  // weights, which are read only after this clearing.
  for (int j = 0; j < 6; ++j) out[j] = 0.0;
  for (int i = 0; i < 3; ++i) {
    const double* v = e[i];
    out[0] += w[i] * v[0] * v[0];
    out[1] += w[i] * v[0] * v[1];
    out[2] += w[i] * v[1] * v[1];
    out[3] += w[i] * v[0] * v[2];
    out[4] += w[i] * v[1] * v[2];
    out[5] += w[i] * v[2] * v[2];
  }
}

double WeightOfSize(double h) {
  // The square is tested, not h: a negative size weighs as its absolute value, and a square that
  // underflows to zero or is NaN takes the constant. A size of 0.5 gives 1 / 0.25 = 4.
  const double q = h * h;
  return q > 0.0 ? 1.0 / q : kNoBound;
}

double WeightOfSquaredSize(double q) { return q > 0.0 ? 1.0 / q : kNoBound; }

// 1 / sqrt(lambda), or no bound for a non-positive eigenvalue.
double SizeOfEigenvalue(double lambda) {
  // Inverts the weight: an eigenvalue of 4 gives the size 0.5. NaN fails the test and falls to the
  // constant, which here is a size, not a weight.
  if (lambda > 0.0) {
    const double r = std::sqrt(lambda);
    if (r > 0.0) return 1.0 / r;
  }
  return kNoBound;
}

}  // namespace

void SizeMetric::SetIsotropic(double* tensor, double h) {
  if (tensor == nullptr) return;
  const double w = WeightOfSize(h);
  tensor[0] = w;
  tensor[1] = 0.0;
  tensor[2] = w;
  tensor[3] = 0.0;
  tensor[4] = 0.0;
  tensor[5] = w;
}

int SizeMetric::IsTraceNonPositive(const double* tensor) {
  if (tensor == nullptr) return 0;
  // The trace is the sum of the eigenvalues, so a result of 0 does not mean that each of them is
  // positive; a NaN trace also gives 0.
  return tensor[0] + tensor[2] + tensor[5] <= 0.0 ? 1 : 0;
}

void KernelMesh::MetricFromEigenSystem(const double* e1, const double* e2, const double* e3, double h1,
                                          double h2, double h3, double* out) {
  if (e1 == nullptr || e2 == nullptr || e3 == nullptr || out == nullptr) return;
  const double w[3] = {WeightOfSize(h1), WeightOfSize(h2), WeightOfSize(h3)};
  WeightedOuterSum(e1, e2, e3, w, out);
}

void MetricFromSquaredSizes(const double* e1, const double* e2, const double* e3, double q1, double q2, double q3,
                            double* out) {
  if (e1 == nullptr || e2 == nullptr || e3 == nullptr || out == nullptr) return;
  const double w[3] = {WeightOfSquaredSize(q1), WeightOfSquaredSize(q2), WeightOfSquaredSize(q3)};
  WeightedOuterSum(e1, e2, e3, w, out);
}

void MetricToSizeSystem(const double* tensor, double* e1, double* e2, double* e3, double* h1, double* h2,
                        double* h3) {
  if (tensor == nullptr || e1 == nullptr || e2 == nullptr || e3 == nullptr || h1 == nullptr || h2 == nullptr ||
      h3 == nullptr) {
    return;
  }
  double vectors[3][3], values[3];
  // The tensor diag(1, 4, 0.25) gives the eigenvalues 4, 1, 0.25, hence the sizes 0.5, 1, 2 with
  // e1 along y. A failed decomposition yields unit axes and eigenvalues of 1, so all three sizes
  // become 1.
  SortedEigenDecomposition(tensor, vectors, values);
  double* e[3] = {e1, e2, e3};
  double* h[3] = {h1, h2, h3};
  for (int i = 0; i < 3; ++i) {
    *h[i] = SizeOfEigenvalue(values[i]);
    for (int j = 0; j < 3; ++j) e[i][j] = vectors[i][j];
  }
}

}  // namespace kyt::kernel
