#pragma once
// Eigen decomposition of symmetric 3 x 3 tensors (layout xx, xy, yy, xz, yz, zz): an
// analytic solver through the characteristic cubic, a subspace iteration as fallback,
// and the sorted form the size records use. Eigenvectors are three rows of three doubles.
namespace kyt::kernel {

// Eigenvalues in decreasing order with their eigenvectors. When no method gives a
// result: the unit axes with eigenvalues 1.0.
void SortedEigenDecomposition(const double* tensor, double vectors[3][3], double values[3]);

// Runs the analytic solver, then the subspace iteration; the second result replaces
// the first only when its residual sqrt(sum |M v_i - l_i v_i|^2) (over positive l_i) is
// strictly smaller. A result holding a non-finite value, vector or residual counts as a
// failure of its method. 1 on success, 0 when no method gave a result.
int EigenDecomposition(const double* tensor, double values[3], double vectors[3][3]);

// Closed-form solver on the tensor scaled by its largest component: root-count code
// 1 (three distinct roots), 2 (a double root), 3 (a triple root), 0 on failure.
// Tensors below 5e-6 in every component, and diagonal ones, give the diagonal and the
// unit axes (code 1).
int AnalyticEigenDecomposition(const double* tensor, double values[3], double vectors[3][3]);

// Real roots of x^3 + p2 x^2 + p1 x + p0: code 1 (three distinct roots), 2 (roots[0] =
// roots[1] double, roots[2] simple), 3 (triple root), 0 when a root fails the residual
// tolerance 1e-10 or only one root is real.
int SolveCubic(double p0, double p1, double p2, double roots[3]);

// 100 steps of subspace iteration from the unit axes; eigenvalues |M e_i| (never
// negative). 1 on success, 0 when the basis degenerates.
int SubspaceIterationEigen(const double* tensor, double values[3], double vectors[3][3]);

}  // namespace kyt::kernel
