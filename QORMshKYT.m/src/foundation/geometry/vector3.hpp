#pragma once
// Small inline 3-vector helpers over plain arrays of three doubles. Every geometric and
// metric routine of the kernel builds on these, so their rounding is part of the results.
#include <cmath>

namespace kyt::kernel {

inline double Dot3(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

inline double SquaredNorm3(const double* a) { return a[0] * a[0] + a[1] * a[1] + a[2] * a[2]; }

// out = a - b (out may alias a or b).
inline void Sub3(const double* a, const double* b, double* out) {
  out[0] = a[0] - b[0];
  out[1] = a[1] - b[1];
  out[2] = a[2] - b[2];
}

// out = a x b (out must not alias a or b).
inline void Cross3(const double* a, const double* b, double* out) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

inline double SquaredDistance3(const double* a, const double* b) {
  const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return dx * dx + dy * dy + dz * dz;
}

// Scales v to unit length when its squared length and its length are both positive;
// otherwise (zero, denormal underflow or NaN) leaves it unchanged.
inline void Vector3Normalize(double* v) {
  const double s = SquaredNorm3(v);
  if (!(s > 0.0)) return;
  const double l = std::sqrt(s);
  if (!(l > 0.0)) return;
  v[0] /= l;
  v[1] /= l;
  v[2] /= l;
}

// The name the frame field and the crack-front morphing use.
inline void Normalize3(double* v) { Vector3Normalize(v); }

}  // namespace kyt::kernel
