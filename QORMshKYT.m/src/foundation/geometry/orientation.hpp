#pragma once
// Orientation of points: the signed-volume determinant, triangle unit normals and the
// in-plane normal of a triangle side. Points are three consecutive doubles (x, y, z).
//
// Sign convention used by the whole kernel: the normal of triangle (a, b, c) is
// (b - a) x (c - a), and a tetrahedron (a, b, c, d) is positive when d lies on the side
// that normal points to.
namespace kyt::kernel {

// (b - a) . ((c - a) x (d - a)): six times the signed volume of tetrahedron (a, b, c, d).
inline double OrientedVolume(const double* a, const double* b, const double* c, const double* d) {
  const double bx = b[0] - a[0], by = b[1] - a[1], bz = b[2] - a[2];
  const double cx = c[0] - a[0], cy = c[1] - a[1], cz = c[2] - a[2];
  const double dx = d[0] - a[0], dy = d[1] - a[1], dz = d[2] - a[2];
  return bx * (cy * dz - cz * dy) + by * (cz * dx - cx * dz) + bz * (cx * dy - cy * dx);
}

// Writes the unit normal of (a, b, c) into n and returns the length of the cross product
// (twice the area). The cross product is taken over the two sides meeting at the vertex
// opposite the shortest side, which keeps slivers accurate. When the squared length is
// not positive, n holds the unnormalised (zero) vector and that squared length is
// returned.
double TriangleUnitNormal(const double* a, const double* b, const double* c, double* n);

// Unit vector in the plane of (p0, p1, p2), perpendicular to side (p0, p1) and pointing
// toward p2's side. A degenerate triangle gives the zero vector.
void InPlaneEdgeNormal(const double* p0, const double* p1, const double* p2, double* out);

}  // namespace kyt::kernel
