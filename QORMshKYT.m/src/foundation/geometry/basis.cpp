// Gram-Schmidt orthonormalisation of three vectors.
#include "foundation/geometry/basis.hpp"

#include <cmath>

#include "foundation/geometry/vector3.hpp"

namespace kyt::kernel {

// Subtracts from b its projection on a, and from c its projections on a and on what is left of b,
// then normalises only once all three lengths prove positive, and finally measures how orthogonal
// the rounded result is.
int OrthonormalizeBasis(const double* a, const double* b, const double* c, double* u, double* v, double* w) {
  // Local copies: the outputs may alias the inputs.
  const double A[3] = {a[0], a[1], a[2]};
  const double la2 = SquaredNorm3(A);
  if (!(la2 > 0.0)) return 0;
  // For a = (3, 0, 0) and b = (3, 4, 0), fb = 9 / 9 = 1, which leaves B = (0, 4, 0).
  const double fb = Dot3(b, A) / la2;
  const double B[3] = {b[0] - fb * A[0], b[1] - fb * A[1], b[2] - fb * A[2]};
  const double lb2 = SquaredNorm3(B);
  if (!(lb2 > 0.0)) return 0;
  const double fca = Dot3(c, A) / la2;
  const double fcb = Dot3(c, B) / lb2;
  const double C[3] = {c[0] - fca * A[0] - fcb * B[0], c[1] - fca * A[1] - fcb * B[1],
                       c[2] - fca * A[2] - fcb * B[2]};
  const double la = std::sqrt(la2), lb = std::sqrt(lb2), lc = std::sqrt(SquaredNorm3(C));
  if (!(la > 0.0) || !(lb > 0.0) || !(lc > 0.0)) return 0;
  for (int i = 0; i < 3; ++i) {
    u[i] = A[i] / la;
    v[i] = B[i] / lb;
    w[i] = C[i] / lc;
  }
  // When c lies almost in the plane of a and b, C is mostly rounding error, and scaling it to unit
  // length magnifies its tilt.
  const double uv = Dot3(u, v), uw = Dot3(u, w), vw = Dot3(v, w);
  const auto within = [](double x) { return x >= -0.1 && x <= 0.1; };
  return within(uv) && within(uw) && within(vw) ? 1 : 0;
}

}  // namespace kyt::kernel
