// Triangle area and shape measures.
#include "foundation/geometry/triangle_measures.hpp"

#include <algorithm>
#include <cmath>

#include "foundation/geometry/mesh_geometry_ops.hpp"
#include "foundation/geometry/vector3.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"

namespace kyt::kernel {

namespace {
// sqrt(3) / 12: the equilateral triangle scores exactly 1.
constexpr double kEquilateralShapeFactor = 0.14433756729740646;
}  // namespace

// Takes both sides from a, so the three points may come in any order without changing the area
// beyond rounding. Collinear or repeated points give 0.
double TriangleArea(const double* a, const double* b, const double* c) {
  double ab[3], ac[3], n[3];
  Sub3(b, a, ab);
  Sub3(c, a, ac);
  Cross3(ab, ac, n);
  return 0.5 * std::sqrt(SquaredNorm3(n));
}

// Expands the cross product over the coordinates themselves instead of over side vectors, so its
// last bits can differ from twice TriangleArea. Limits compared with it must be doubled areas: a
// right triangle with legs 3 and 4 measures 12, not 6.
double TriangleAreaMeasure(const double* a, const double* b, const double* c) {
  // Each component is the signed area of the projection on a coordinate plane.
  const double nx = (a[1] - c[1]) * b[2] + (b[1] - a[1]) * c[2] + (c[1] - b[1]) * a[2];
  const double ny = (a[2] - c[2]) * b[0] + (b[2] - a[2]) * c[0] + (c[2] - b[2]) * a[0];
  const double nz = (a[0] - c[0]) * b[1] + (b[0] - a[0]) * c[1] + (c[0] - b[0]) * a[1];
  const double s = nx * nx + ny * ny + nz * nz;
  return s > 0.0 ? std::sqrt(s) : 0.0;
}

double TriangleShapeMeasure(const double* a, const double* b, const double* c) {
  const double l1 = std::sqrt(SquaredDistance3(a, b));
  const double l2 = std::sqrt(SquaredDistance3(b, c));
  const double l3 = std::sqrt(SquaredDistance3(c, a));
  const double ux = b[0] - a[0], uy = b[1] - a[1], uz = b[2] - a[2];
  const double vx = c[0] - a[0], vy = c[1] - a[1], vz = c[2] - a[2];
  const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
  const double area = 0.5 * std::sqrt(nx * nx + ny * ny + nz * nz);
  // Leaves before the division for a zero or NaN area; a positive area implies that the longest
  // side and the perimeter are positive too.
  if (!(area > 0.0)) return 0.0;
  const double lmax = std::max(l1, std::max(l2, l3));
  // Numerator and denominator both grow with the square of the size, so the score does not depend
  // on scale. Sides 3, 4, 5 give 6 / (5 x 0.1443 x 12), about 0.69.
  return area / (lmax * kEquilateralShapeFactor * (l1 + l2 + l3));
}

// Looks the points up by vertex id at the time of the call, so the result follows moved vertices.
// The ids are not checked here.
double KernelMesh::TriangleShape(const Kernel& k, int a, int b, int c) {
  return TriangleShapeMeasure(VertexPoint(k.mesh, a), VertexPoint(k.mesh, b), VertexPoint(k.mesh, c));
}

// Both outputs are written unconditionally, so neither pointer may be null.
void TriangleEdgeLengthRange(const double* a, const double* b, const double* c, double* shortest,
                             double* longest) {
  const double ab = std::sqrt(SquaredDistance3(a, b));
  const double bc = std::sqrt(SquaredDistance3(b, c));
  const double ca = std::sqrt(SquaredDistance3(c, a));
  *shortest = std::min({ab, bc, ca});
  *longest = std::max({ab, bc, ca});
}

// The result stays squared and saves the roots, so it must be compared with squared limits: sides
// 3, 4, 5 give 25.
double TriangleLongestSideSquared(const double* a, const double* b, const double* c) {
  return std::max({SquaredDistance3(a, b), SquaredDistance3(b, c), SquaredDistance3(c, a)});
}

}  // namespace kyt::kernel
