#pragma once
// Inside tarnvelt: the constrained triangulation of a planar domain that the surface
// mesher builds in each face's parameter plane.
#include <array>
#include <vector>

namespace tarnvelt_mesher {

struct PlanePoint {
  double x = 0.0, y = 0.0;
};

// A segment between two points (indices into the point list) that the triangulation must
// contain. A boundary segment separates the domain from what lies outside it (crossing it
// switches between inside and outside); an inner one lies inside with the domain on both
// sides.
struct PlaneSegment {
  int a = 0, b = 0;
  bool boundary = true;
};

// Triangulates the region bounded by the boundary segments (the outermost region lies
// outside; each boundary crossed switches), with every point as a vertex and every
// segment as a side of triangles, none added. The triangles come counter-clockwise.
// Predicates are exact on the points rounded to a grid of 2^26 steps across their extent.
// False, with no triangles, when the input cannot be triangulated so: two points that
// round to one, a point on a segment it does not end, crossing segments, boundaries that
// do not close. A point outside the region is in no triangle.
bool TriangulateDomain(const std::vector<PlanePoint>& points, const std::vector<PlaneSegment>& segments,
                       std::vector<std::array<int, 3>>* triangles);

}  // namespace tarnvelt_mesher
