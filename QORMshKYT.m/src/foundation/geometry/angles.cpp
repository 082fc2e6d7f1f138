// Angles between segments and between triangles, in degrees.
#include "foundation/geometry/angles.hpp"

#include <algorithm>
#include <cmath>

#include "foundation/geometry/mesh_geometry_ops.hpp"
#include "foundation/geometry/orientation.hpp"
#include "foundation/geometry/vector3.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"

namespace kyt::kernel {

// Angle at p. With a = (1,0,0), p the origin and b = (0,2,0), x is 4, scale 0.5 and the result 90.
// If a or b coincides with p, scale stays 1 and the zero dot product also gives 90.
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
  // Rounding can push the cosine just past 1, where acos would return NaN.
  return std::acos(std::clamp(Dot3(u, w) * scale, -1.0, 1.0)) * kDegreesPerRadian;
}

// Measures between normals, so vertex order matters: coplanar triangles give 0 when wound alike
// and 180 when wound oppositely.
double KernelMesh::DihedralAngle(const Kernel& k, int a1, int a2, int a3, int b1, int b2, int b3) {
  double na[3], nb[3];
  TriangleUnitNormal(VertexPoint(k.mesh, a1), VertexPoint(k.mesh, a2), VertexPoint(k.mesh, a3), na);
  TriangleUnitNormal(VertexPoint(k.mesh, b1), VertexPoint(k.mesh, b2), VertexPoint(k.mesh, b3), nb);
  return std::acos(std::clamp(Dot3(na, nb), -1.0, 1.0)) * kDegreesPerRadian;
}

double KernelMesh::TriangleDihedralAngle(const Kernel& k, int s, int t) {
  const int* sv = TriangleVertices(k.mesh, s);
  const int* tv = TriangleVertices(k.mesh, t);
  return DihedralAngle(k, sv[0], sv[1], sv[2], tv[0], tv[1], tv[2]);
}

}  // namespace kyt::kernel
