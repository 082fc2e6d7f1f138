#pragma once
// Lengths in the kernel metric and the mean of two metric tensors.
//
// Tensors are six doubles (xx, xy, yy, xz, yz, zz); q_M(e) = e^T M e.
#include <cmath>

#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {

// The quadratic form q_M(e) as it stands (negative or NaN for an unsound tensor).
inline double MetricForm(const double* e, const double* m) {
  return m[0] * e[0] * e[0] + m[2] * e[1] * e[1] + m[5] * e[2] * e[2] +
         2.0 * (m[1] * e[0] * e[1] + m[3] * e[0] * e[2] + m[4] * e[1] * e[2]);
}

// out = (a + b) / 2 component by component; a component at or above the largest double
// (an unset coefficient) counts as 0. out may alias a or b.
void MidPoint(const double* a, const double* b, double* out);

// An isotropic size with its logarithm, taken once, when a length first needs it.
class IsoSize {
 public:
  explicit IsoSize(double h) : h_(h) {}
  // With ln h already known (std::log(h), as Log() would take it).
  IsoSize(double h, double log) : h_(h), log_(log), logged_(true) {}
  double Value() const { return h_; }
  // Whether ln h is at hand (taken or given).
  bool HasLog() const { return logged_; }
  double Log() {
    if (!logged_) {
      log_ = std::log(h_);
      logged_ = true;
    }
    return log_;
  }

 private:
  double h_;
  double log_ = 0.0;
  bool logged_ = false;
};

// Isotropic lengths of edges from one end of size h0, as MetricEdgeLength gives them from
// the Euclidean length L and the other end's size h1; ln h0 is taken once, at the first
// edge that needs it, and so is ln h1 of an end the caller keeps for several lengths.
class IsoEdgeLengths {
 public:
  explicit IsoEdgeLengths(double h0) : h0_(h0) {}
  explicit IsoEdgeLengths(const IsoSize& h0) : h0_(h0) {}
  // The near end, with its log once a length has taken it.
  const IsoSize& Near() const { return h0_; }
  double Of(double length, double h1) {
    IsoSize end(h1);
    return Of(length, end);
  }
  double Of(double length, IsoSize& end) {
    const double h0 = h0_.Value();
    const double h1 = end.Value();
    if (!(h1 - h0 > 1e-6)) return h0 == 0.0 ? 0.0 : length / h0;
    const double result = (end.Log() - h0_.Log()) * length / (h1 - h0);
    if (result > 0.0) return result;
    return h0 != 0.0 ? length / h0 : (h1 == 0.0 ? 0.0 : length / h1);
  }

 private:
  IsoSize h0_;
};

namespace KernelMesh {
// sqrt(q_M(e)) when q_M(e) > 0, else 0 (also when the form is not a number).
double MetricLength(const double* e, const double* metric);
// The same, in the form the volume filling calls it; the kernel is not read.
double MetricLength(Kernel& context, const double* e, const double* metric);

// Length of the segment p0 p1 whose ends have the sizes s0 and s1 (one double, or six
// tensor coefficients on an anisotropic kernel):
// - anisotropic: the mean of the metric lengths of p1 - p0 under s0 and s1;
// - isotropic: with L = |p1 - p0|, (ln h1 - ln h0) L / (h1 - h0) when h1 - h0 > 1e-6
//   (L / h0, or 0 for h0 = h1 = 0, or L / h1 when that is not positive), otherwise
//   L / h0 (0 when h0 = 0). The test is one-sided: h1 < h0 takes L / h0.
// 0, or -1 for a null pointer (nothing written).
int MetricEdgeLength(Kernel& k, const double* p0, const double* s0, const double* p1, const double* s1,
                     double* out);
// The volume filling's form: the unit factor and the mode 1 are the only values it
// passes (asserted).
int MetricEdgeLength(Kernel& context, const double* p0, const double* s0, const double* p1, const double* s1,
                     double factor, double* out, int mode);
}  // namespace KernelMesh

}  // namespace kyt::kernel
