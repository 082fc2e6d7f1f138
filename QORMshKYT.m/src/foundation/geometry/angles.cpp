// Angles between segments and between triangles, in degrees.
#include "foundation/geometry/angles.hpp"

#include <algorithm>
#include <cmath>

#include "foundation/geometry/mesh_geometry_ops.hpp"
#include "foundation/geometry/orientation.hpp"
#include "foundation/geometry/vector3.hpp"
#include "foundation/kernel/single_kernel.hpp"

namespace kyt::kernel {

double VectorAngle(const double* a, const double* p, const double* b) {
  double u[3], w[3];
  Sub3(a, p, u);
  Sub3(b, p, w);
  const double x = SquaredNorm3(u) * SquaredNorm3(w);
  double scale = 1.0;
  if (x > 0.0) {
    const double r = std::sqrt(x);
    if (r > 0.0) scale = 1.0 / r;
  }
  return std::acos(std::clamp(Dot3(u, w) * scale, -1.0, 1.0)) * kDegreesPerRadian;
}

double KernelMesh::DihedralAngle(const Kernel& k, int a1, int a2, int a3, int b1, int b2, int b3) {
  const double* xyz = k.mesh.coordinates;
  const auto at = [xyz](int v) { return xyz + 3L * (v - 1); };
  double na[3], nb[3];
  TriangleUnitNormal(at(a1), at(a2), at(a3), na);
  TriangleUnitNormal(at(b1), at(b2), at(b3), nb);
  return std::acos(std::clamp(Dot3(na, nb), -1.0, 1.0)) * kDegreesPerRadian;
}

double KernelMesh::TriangleDihedralAngle(const Kernel& k, int s, int t) {
  const int* sv = k.mesh.triangleVertices + 3L * (s - 1);
  const int* tv = k.mesh.triangleVertices + 3L * (t - 1);
  return DihedralAngle(k, sv[0], sv[1], sv[2], tv[0], tv[1], tv[2]);
}

}  // namespace kyt::kernel
