#pragma once
// Metric tensors: six doubles xx, xy, yy, xz, yz, zz for the symmetric matrix with rows
// (xx, xy, xz), (xy, yy, yz), (xz, yz, zz). The desired edge length along a unit
// direction d is 1 / sqrt(d^T M d); an isotropic size h is the tensor diag(1 / h^2).
// A zero size stands for "no bound" and gives the weight 1e30.
namespace kyt::kernel {

struct SizeMetric {
  // Diagonal 1 / h^2 (1e30 when h^2 is not positive), off-diagonal 0. Nothing for null.
  static void SetIsotropic(double* tensor, double h);
  // 1 when xx + yy + zz <= 0; 0 for null.
  static int IsTraceNonPositive(const double* tensor);
};

// sum_i w_i e_i e_i^T with w_i = 1 / q_i (1e30 when q_i is not positive): the tensor of
// the squared sizes q_i along the directions e_i. Nothing when a pointer is null.
void MetricFromSquaredSizes(const double* e1, const double* e2, const double* e3, double q1, double q2, double q3,
                            double* out);

// Principal sizes of a tensor in ascending order: h_i = 1 / sqrt(lambda_i) for the
// eigenvalues in decreasing order (1e30 when lambda_i is not positive), e_i its
// eigenvector. Nothing unless all seven outputs are given.
void MetricToSizeSystem(const double* tensor, double* e1, double* e2, double* e3, double* h1, double* h2, double* h3);

}  // namespace kyt::kernel
