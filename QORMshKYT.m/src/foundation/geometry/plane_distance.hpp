#pragma once
// Distances of a point to a triangle's plane and the smallest height of a tetrahedron.
// Points are three consecutive doubles.
namespace kyt::kernel {

// ((p - a) . ((b - a) x (c - a)))^2 / |(b - a) x (c - a)|^2; 0 for a degenerate triangle.
double SquaredDistanceToPlane(const double* p, const double* a, const double* b, const double* c);

// The smallest of 3 |V| / area over the four faces of (a, b, c, d), V its signed volume;
// a face of zero area is skipped (0 when every face is degenerate).
double TetraMinHeight(const double* a, const double* b, const double* c, const double* d);

}  // namespace kyt::kernel
