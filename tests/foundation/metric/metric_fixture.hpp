#pragma once
// Tensor helpers for the metric tests: rotations, tensors from eigen pairs, reconstruction.
#include <algorithm>
#include <array>
#include <cmath>
#include <random>

namespace kyt::kernel::test {

using Tensor = std::array<double, 6>;  // xx, xy, yy, xz, yz, zz
using Frame = std::array<std::array<double, 3>, 3>;  // three row vectors

inline Frame Axes() { return {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}; }

// Rows of the rotation by `angle` radians about the (normalised) axis.
inline Frame Rotation(std::array<double, 3> axis, double angle) {
  const double n = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
  for (double& a : axis) a /= n;
  const double c = std::cos(angle), s = std::sin(angle), C = 1 - c;
  const double x = axis[0], y = axis[1], z = axis[2];
  return {{{c + x * x * C, x * y * C - z * s, x * z * C + y * s},
           {y * x * C + z * s, c + y * y * C, y * z * C - x * s},
           {z * x * C - y * s, z * y * C + x * s, c + z * z * C}}};
}

inline Frame RandomRotation(std::mt19937& rng) {
  std::normal_distribution<double> n(0.0, 1.0);
  std::uniform_real_distribution<double> a(0.0, 6.283185307179586);
  return Rotation({n(rng), n(rng), n(rng)}, a(rng));
}

// sum_i l_i v_i v_i^T.
inline Tensor FromEigen(const double l[3], const double v[3][3]) {
  Tensor t{};
  for (int i = 0; i < 3; ++i) {
    t[0] += l[i] * v[i][0] * v[i][0];
    t[1] += l[i] * v[i][0] * v[i][1];
    t[2] += l[i] * v[i][1] * v[i][1];
    t[3] += l[i] * v[i][0] * v[i][2];
    t[4] += l[i] * v[i][1] * v[i][2];
    t[5] += l[i] * v[i][2] * v[i][2];
  }
  return t;
}

inline Tensor FromEigen(const double l[3], const Frame& f) {
  const double v[3][3] = {{f[0][0], f[0][1], f[0][2]}, {f[1][0], f[1][1], f[1][2]}, {f[2][0], f[2][1], f[2][2]}};
  return FromEigen(l, v);
}

inline double MaxAbs(const Tensor& t) {
  double m = 0;
  for (double x : t) m = std::max(m, std::fabs(x));
  return m;
}

inline double MaxDifference(const Tensor& a, const Tensor& b) {
  double m = 0;
  for (int i = 0; i < 6; ++i) m = std::max(m, std::fabs(a[i] - b[i]));
  return m;
}

}  // namespace kyt::kernel::test
