// Circumsphere of a tetrahedron of the kernel mesh.
#include "foundation/geometry/mesh_geometry_ops.hpp"
#include "foundation/geometry/vector3.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"

namespace kyt::kernel {

namespace {
// Relative margin on the squared radius: a point computed to lie on the sphere must
// still test inside it.
constexpr double kRadiusMargin = 1.00000002;
}  // namespace

void KernelMesh::TetraCircumsphere(const Kernel& k, const int* tetra, double* centre, double* radius2) {
  if (tetra == nullptr || centre == nullptr || radius2 == nullptr) return;
  const double* p[4];
  for (int i = 0; i < 4; ++i) p[i] = VertexPoint(k.mesh, tetra[i]);

  // Bisector plane of P4 and Pi, written relative to P4: with n = unit(P4 - Pi) it is
  // n . (x - P4) = -|P4 - Pi| / 2. The unit normals keep the system well scaled.
  double n[3][3], r[3];
  for (int i = 0; i < 3; ++i) {
    Sub3(p[3], p[i], n[i]);
    Vector3Normalize(n[i]);
    // n . (Pi - P4): -|Pi - P4| once normalised (0 when Pi = P4).
    double d[3];
    Sub3(p[i], p[3], d);
    r[i] = Dot3(n[i], d);
  }
  // Cramer's rule on rows n[0..2] with right-hand side r; the factor 0.5 / det solves
  // n . y = r / 2. A flat tetrahedron (det exactly 0) takes the factor 1.0 instead.
  double c01[3], c12[3], c20[3];
  Cross3(n[1], n[2], c12);
  Cross3(n[2], n[0], c20);
  Cross3(n[0], n[1], c01);
  const double det = Dot3(n[0], c12);
  const double f = det != 0.0 ? 0.5 / det : 1.0;
  double y[3];
  for (int j = 0; j < 3; ++j) y[j] = f * (r[0] * c12[j] + r[1] * c20[j] + r[2] * c01[j]);
  for (int j = 0; j < 3; ++j) centre[j] = p[3][j] + y[j];
  *radius2 = SquaredDistance3(centre, p[0]) * kRadiusMargin;
}

}  // namespace kyt::kernel
