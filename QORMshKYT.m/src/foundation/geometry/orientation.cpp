// Triangle unit normals and in-plane side normals.
#include "foundation/geometry/orientation.hpp"

#include <cmath>

#include "foundation/geometry/mesh_geometry_ops.hpp"
#include "foundation/geometry/vector3.hpp"

namespace kyt::kernel {

// Each side is the difference of two vertices, so a pair of sides spans the same cross product
// whichever pair is taken, and the branches only choose the pair that leaves out the shortest.
// With squared lengths ab 1, ac 100 and bc 101 the last branch runs and multiplies ac by bc.
double TriangleUnitNormal(const double* a, const double* b, const double* c, double* n) {
  double ab[3], ac[3], bc[3];
  Sub3(b, a, ab);
  Sub3(c, a, ac);
  Sub3(c, b, bc);
  const double lAB = SquaredNorm3(ab), lAC = SquaredNorm3(ac), lBC = SquaredNorm3(bc);
  // All three products equal (b - a) x (c - a) in exact arithmetic.
  if (lAB > lAC && (lBC > lAB || lBC > lAC)) {
    Cross3(ab, bc, n);
  } else if (lAB > lAC || lAB > lBC) {
    Cross3(ab, ac, n);
  } else {
    Cross3(ac, bc, n);
  }
  const double s = SquaredNorm3(n);
  // The negated test also catches NaN, so the division below is skipped for it as well as for
  // zero.
  if (!(s > 0.0)) return s;
  const double l = std::sqrt(s);
  if (l > 0.0) {
    n[0] /= l;
    n[1] /= l;
    n[2] /= l;
  }
  return l;
}

void InPlaneEdgeNormal(const double* p0, const double* p1, const double* p2, double* out) {
  double n[3], e[3], v[3];
  TriangleUnitNormal(p0, p1, p2, n);
  Sub3(p1, p0, e);
  // For n along e x (p2 - p0), e x n points away from p2, so the sign test further down normally
  // flips it. With p0 (0,0,0), p1 (1,0,0), p2 (0,1,0), v starts as (0,-1,0).
  Cross3(e, n, v);
  // A degenerate triangle has no in-plane direction; the zero vector stands for it.
  const double l = std::sqrt(SquaredNorm3(v));
  if (l > 0.0) {
    v[0] /= l;
    v[1] /= l;
    v[2] /= l;
  }
  double gm[3];
  // The centroid minus the midpoint of p0 p1 equals a third of the vector from that midpoint to
  // p2, so its dot product with v tells whether v faces p2. In the example it is (-1/6, 1/3, 0),
  // the product is -1/3, and v becomes (0,1,0).
  for (int i = 0; i < 3; ++i) gm[i] = (p0[i] + p1[i] + p2[i]) / 3.0 - (p0[i] + p1[i]) / 2.0;
  if (Dot3(v, gm) < 0.0) {
    v[0] = -v[0];
    v[1] = -v[1];
    v[2] = -v[2];
  }
  out[0] = v[0];
  out[1] = v[1];
  out[2] = v[2];
}

void KernelMesh::TetraMeanFaceNormal(const double* a, const double* b, const double* c, const double* d,
                                          double* n) {
  // These four triangles are the two ways of cutting quadrilateral a, b, c, d along a diagonal,
  // wound alike so that their normals add up. A degenerate face adds zero. The points are read
  // after n is cleared, so n must not share storage with them.
  const double* faces[4][3] = {{a, b, c}, {d, a, c}, {d, a, b}, {d, b, c}};
  n[0] = n[1] = n[2] = 0.0;
  for (const auto& f : faces) {
    double fn[3];
    TriangleUnitNormal(f[0], f[1], f[2], fn);
    n[0] += 0.25 * fn[0];
    n[1] += 0.25 * fn[1];
    n[2] += 0.25 * fn[2];
  }
  Vector3Normalize(n);
}

}  // namespace kyt::kernel
