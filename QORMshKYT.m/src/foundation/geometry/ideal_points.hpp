#pragma once
// Ideal-point constructions: candidate vertex positions for the ball optimizer. The
// kernel-mesh forms (by vertex id) are in foundation/geometry/mesh_geometry_ops.hpp.
namespace kyt::kernel {

// The apex of a near-regular tetrahedron over triangle (a, b, c): the incentre
// raised by sqrt(6)/9 of the perimeter along the normal (b - a) x (c - a). 1 on success,
// 0 when an argument is null or the triangle is degenerate.
int RegularApexPoint(const double* a, const double* b, const double* c, double* out);

}  // namespace kyt::kernel
