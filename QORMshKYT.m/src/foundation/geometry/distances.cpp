// Distances between points, segments and triangles.
#include <cmath>

#include "foundation/geometry/mesh_geometry_ops.hpp"
#include "foundation/geometry/vector3.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"

namespace kyt::kernel {

namespace {
// Absolute threshold on the unnormalised barycentric weights (not scaled by |N|^2).
constexpr double kPositiveWeight = 1e-12;

double ToVertex(const double* p, const double* v, double* closest) {
  if (closest != nullptr) {
    closest[0] = v[0];
    closest[1] = v[1];
    closest[2] = v[2];
  }
  return SquaredDistance3(p, v);
}
}  // namespace

double KernelMesh::VertexDistance(const Kernel& k, int u, int v) {
  return std::sqrt(SquaredDistance3(VertexPoint(k.mesh, u), VertexPoint(k.mesh, v)));
}

double KernelMesh::PointSegmentSquaredDistance(const double* p, const double* a, const double* b, double* t,
                                                    double* closest) {
  double d[3], e[3];
  Sub3(p, a, d);
  Sub3(b, a, e);
  const double u = Dot3(d, e);
  const double l = SquaredNorm3(e);
  if (t != nullptr) *t = l > 0.0 ? u / l : 0.0;
  double q[3];
  if (u <= 0.0) {
    q[0] = a[0], q[1] = a[1], q[2] = a[2];
  } else if (u >= l) {
    q[0] = b[0], q[1] = b[1], q[2] = b[2];
  } else {
    const double s = u / l;
    for (int i = 0; i < 3; ++i) q[i] = a[i] + s * e[i];
  }
  if (closest != nullptr) {
    closest[0] = q[0];
    closest[1] = q[1];
    closest[2] = q[2];
  }
  return SquaredDistance3(p, q);
}

double KernelMesh::PointTriangleSquaredDistance(const double* p, const double* a, const double* b,
                                                     const double* c, double* closest, double* weights) {
  double ab[3], ac[3], n[3];
  Sub3(b, a, ab);
  Sub3(c, a, ac);
  Cross3(ab, ac, n);

  // Each weight is its barycentric coordinate times |N|^2.
  double cb[3], pb[3], ab2[3], x1[3], x2[3];
  Sub3(c, b, cb);
  Sub3(p, b, pb);
  Sub3(a, b, ab2);
  Cross3(cb, pb, x1);
  Cross3(cb, ab2, x2);
  const double wA = Dot3(x1, x2);
  double pa[3], x3[3];
  Sub3(p, a, pa);
  Cross3(pa, ac, x3);
  const double wB = Dot3(x3, n);
  Cross3(ab, pa, x3);
  const double wC = Dot3(x3, n);
  if (weights != nullptr) {
    weights[0] = wA;
    weights[1] = wB;
    weights[2] = wC;
  }

  const bool pA = wA >= kPositiveWeight, pB = wB >= kPositiveWeight, pC = wC >= kPositiveWeight;
  if (pA && pB && pC) {
    // The projection falls inside: distance to the plane.
    double un[3] = {n[0], n[1], n[2]};
    Vector3Normalize(un);
    const double d = Dot3(un, pa);
    if (closest != nullptr) {
      for (int i = 0; i < 3; ++i) closest[i] = p[i] - d * un[i];
    }
    return d * d;
  }
  // Outside: first the feature the weights point to, then any side strictly nearer. The
  // weights alone name the nearest feature only when the angles at the vertices are not
  // obtuse; beyond an obtuse corner the nearest point lies on one of its sides. A
  // degenerate triangle (all weights 0) keeps its in-band answer, vertex a.
  double best;
  if (pA && pB) {
    best = PointSegmentSquaredDistance(p, a, b, nullptr, closest);
  } else if (pA && pC) {
    best = PointSegmentSquaredDistance(p, a, c, nullptr, closest);
  } else if (pB && pC) {
    best = PointSegmentSquaredDistance(p, b, c, nullptr, closest);
  } else if (pB) {
    best = ToVertex(p, b, closest);
  } else if (pC) {
    best = ToVertex(p, c, closest);
  } else {
    best = ToVertex(p, a, closest);
  }
  if (!(SquaredNorm3(n) > 0.0)) return best;
  const double* sides[3][2] = {{a, b}, {a, c}, {b, c}};
  for (const auto& side : sides) {
    double q[3];
    const double d = PointSegmentSquaredDistance(p, side[0], side[1], nullptr, q);
    if (d < best) {
      best = d;
      if (closest != nullptr) {
        closest[0] = q[0];
        closest[1] = q[1];
        closest[2] = q[2];
      }
    }
  }
  return best;
}

}  // namespace kyt::kernel
