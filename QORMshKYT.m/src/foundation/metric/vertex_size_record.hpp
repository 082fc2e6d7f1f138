#pragma once
// Per-vertex size record of an anisotropic kernel: a metric tensor together with its
// principal directions and sizes; either form may be stale and is rebuilt on demand.
//
// States: unset (no flag), tensor valid (kTensorValid), eigen form valid (kEigenValid),
// or both. Setters invalidate the other form and keep any other flag bits; the Ensure
// routines and getters fill the missing form without touching the valid one. Every
// routine taking a record pointer does nothing for null (getters then return 0.0 and
// predicates 0).
#include <cstdint>

namespace kyt::kernel {

struct VertexSizeRecord {
  double tensor[6];  // xx, xy, yy, xz, yz, zz
  double e1[3], e2[3], e3[3];
  double h[3];       // sizes along e1, e2, e3, increasing
  std::uint8_t flags;  // kTensorValid | kEigenValid

  static constexpr std::uint8_t kTensorValid = 1;
  static constexpr std::uint8_t kEigenValid = 2;

  // All fields zero.
  static void Clear(VertexSizeRecord* r);
  // Copies the tensor; only the tensor is valid afterwards.
  static void SetMetric(VertexSizeRecord* r, const double* tensor);
  // Stores the directions and sizes ordered by increasing size (equal sizes keep their
  // given order, each direction moving with its size); only the eigen form is valid
  // afterwards. Directions are kept as given. Returns the new flag byte (0 for null).
  static int SetEigenSystem(VertexSizeRecord* r, const double* e1, const double* e2, const double* e3,
                            double h1, double h2, double h3);
  // The unit axes with size h each; only the eigen form is valid afterwards.
  static void SetIsotropicEigenSystem(VertexSizeRecord* r, double h);

  // Decomposes the tensor (whatever it holds) when the eigen form is stale. Sizes are
  // 1 / sqrt(eigenvalue), 1e30 for a non-positive eigenvalue.
  static void EnsureEigenDecomposition(VertexSizeRecord* r);
  // Rebuilds the tensor from the eigen form when the tensor is stale.
  static void EnsureMetric(VertexSizeRecord* r);

  // Writes the tensor (rebuilt from the eigen form when stale) into `out` six doubles.
  static void GetMetric(VertexSizeRecord* r, double* out);
  // Copies out the eigen form (rebuilt when stale); nothing unless all seven outputs
  // are given.
  static void GetEigenDecomposition(VertexSizeRecord* r, double* e1, double* e2, double* e3,
                                    double* h1, double* h2, double* h3);
  // Smallest and largest size.
  static double GetFirstEigenvalue(VertexSizeRecord* r);
  static double GetThirdEigenvalue(VertexSizeRecord* r);
  // 1 when largest - smallest size <= tolerance.
  static int IsEigenSpreadWithin(VertexSizeRecord* r, double tolerance);
  // 1 when no form is valid, or when the trace of the valid form (the tensor's when
  // valid, else the sum of the sizes) is not positive.
  static int IsUnset(const VertexSizeRecord* r);

  // Squared size along direction d of a tensor: 1 / (d^T M d), 1e30 when that product
  // is not positive. For a unit d, the squared desired edge length along d.
  static double SquaredSizeAlongTensor(const double* d, const double* tensor);
  // The same from an eigen form: with c_i = (d . e_i) / h_i (1e30 when h_i is not
  // positive), 1 / (c1^2 + c2^2 + c3^2), 1e30 when that sum is not positive.
  static double SquaredSizeAlongEigen(const double* d, const double* e1, const double* e2, const double* e3,
                                      double h1, double h2, double h3);

  // out = b's axes with, along each, the smaller of a's and b's sizes. `out` may be null
  // (only a and b are brought to eigen form then).
  static void IntersectAlongAxes(VertexSizeRecord* a, VertexSizeRecord* b, VertexSizeRecord* out);
  // 1 when along each of a's axes a's size is at most b's size.
  static int IsFinerAlongAxes(VertexSizeRecord* a, VertexSizeRecord* b);

  // Size gradation over a distance t with growth g from `source` into `out` (the
  // source's axes; sizes floored at 0). Nothing unless source, d and out are given.
  // All sizes grow by g t.
  static void PropagateInAllDirections(VertexSizeRecord* source, const double* d, double g, double t,
                                       VertexSizeRecord* out);
  // The growth of a size over an edge of length t: every size + g t, directions kept.
  static void GrowSizes(VertexSizeRecord* source, const double* d, double g, double t, VertexSizeRecord* out) {
    PropagateInAllDirections(source, d, g, t, out);
  }
  // Each size grows by |d . e_i| t (g unused).
  static void PropagateInDirection(VertexSizeRecord* source, const double* d, double g, double t,
                                   VertexSizeRecord* out);
  // With delta = g t > 0 the smallest size grows by delta and the others are raised to
  // keep the order (the record tends to isotropy); delta < 0 shrinks every size.
  static void PropagateTowardIsotropic(VertexSizeRecord* source, const double* d, double g, double t,
                                       VertexSizeRecord* out);
};

// size = max(lo, size), then hi when that exceeds hi. Nothing for null.
void ClampSize(double* size, double lo, double hi);
// Bounds the record's sizes to [lo, hi] (lo > hi: every size ends at hi); the record is
// rewritten from its old directions only when a size changed.
void ClampMetricEigenvalues(VertexSizeRecord* r, double lo, double hi);

}  // namespace kyt::kernel
