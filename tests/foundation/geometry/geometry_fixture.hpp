/*
 * Builds small kernels from listed coordinates and supplies random points and rotations for tests
 * to compare against. Vertices are written straight into the kernel's mesh and read back through
 * the same accessor, by vertex number rather than list position. The random helpers draw from the
 * caller's generator, so an extra draw changes all later values of a seeded test.
 */
#pragma once
// A kernel holding a few points, random rigid motions and random tetrahedra for the
// geometry tests.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"

namespace kyt::kernel::test {

using Point = std::array<double, 3>;

// A kernel whose vertices 1..n are the given points (kind surface).
inline std::unique_ptr<Kernel> KernelWithPoints(const std::vector<Point>& points) {
  auto k = std::make_unique<Kernel>();
  for (const Point& p : points) {
    const int v = KernelMesh::AppendVertex(*k, kKindSurface);
    EXPECT_NE(v, 0);
    for (int i = 0; i < 3; ++i) VertexPoint(k->mesh, v)[i] = p[i];
  }
  return k;
}

// Points into the kernel's own mesh, so the kernel must outlive the result.
inline const double* At(const Kernel& k, int v) { return VertexPoint(k.mesh, v); }

inline Point RandomPoint(std::mt19937& rng, double lo = -1.0, double hi = 1.0) {
  std::uniform_real_distribution<double> d(lo, hi);
  return {d(rng), d(rng), d(rng)};
}

inline double Distance(const double* a, const double* b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// Rotation by `angle` radians about the unit axis, then translation.
struct RigidMotion {
  double r[3][3];
  Point t;
  // The axis may have any nonzero length, since the by-value copy is normalised here; a zero axis
  // would give NaN entries.
  RigidMotion(Point axis, double angle, Point shift) : t(shift) {
    const double n = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    for (double& a : axis) a /= n;
    const double c = std::cos(angle), s = std::sin(angle), C = 1 - c;
    const double x = axis[0], y = axis[1], z = axis[2];
    // Axis-angle matrix, right-handed: axis (0, 0, 2) with a quarter turn gives c = 0, s = 1, C =
    // 1 and takes (1, 0, 0) to (0, 1, 0) before the shift.
    const double m[3][3] = {{c + x * x * C, x * y * C - z * s, x * z * C + y * s},
                            {y * x * C + z * s, c + y * y * C, y * z * C - x * s},
                            {z * x * C - y * s, z * y * C + x * s, c + z * z * C}};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) r[i][j] = m[i][j];
  }
  Point operator()(const Point& p) const {
    Point q;
    for (int i = 0; i < 3; ++i) q[i] = r[i][0] * p[0] + r[i][1] * p[1] + r[i][2] * p[2] + t[i];
    return q;
  }
};

inline RigidMotion RandomMotion(std::mt19937& rng) {
  std::uniform_real_distribution<double> angle(0.0, 6.283185307179586);
  return RigidMotion(RandomPoint(rng), angle(rng), RandomPoint(rng, -10.0, 10.0));
}

}  // namespace kyt::kernel::test
