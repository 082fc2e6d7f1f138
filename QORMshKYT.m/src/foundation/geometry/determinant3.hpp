#pragma once
// The 3x3 determinant of the rows (x2, x5, x8), (x0, x3, x6), (x1, x4, x7), in the
// argument order the edge walks use: with x0..x8 = C.x, Q.x, P.x, C.y, Q.y, P.y, C.z,
// Q.z, P.z it is det(P, C, Q) = Q . (P x C). Plain floating point: a score for choosing
// among candidates, never a topological decision.
namespace kyt::kernel {

inline double Determinant3(double x0, double x1, double x2, double x3, double x4, double x5, double x6, double x7,
                           double x8) {
  return (x2 * x3 - x0 * x5) * x7 + (x0 * x8 - x2 * x6) * x4 + (x5 * x6 - x3 * x8) * x1;
}

// det(P, C, Q) for three vectors of three doubles each.
inline double Determinant3(const double* P, const double* C, const double* Q) {
  return Determinant3(C[0], Q[0], P[0], C[1], Q[1], P[1], C[2], Q[2], P[2]);
}

}  // namespace kyt::kernel
