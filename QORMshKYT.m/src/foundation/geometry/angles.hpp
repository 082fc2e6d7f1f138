#pragma once
// Angles in degrees. Radians convert with kDegreesPerRadian; the element dihedral test of
// the quality measures uses its own factor kDihedralDegreesPerRadian.
namespace kyt::kernel {

inline constexpr double kDegreesPerRadian = 57.29577951308232;
inline constexpr double kDihedralDegreesPerRadian = 57.29577319531843;

// Angle at p between p->a and p->b, in [0, 180] degrees. A zero-length side gives the
// angle whose cosine is the plain dot product (90 for the zero vector).
double VectorAngle(const double* a, const double* p, const double* b);

}  // namespace kyt::kernel
