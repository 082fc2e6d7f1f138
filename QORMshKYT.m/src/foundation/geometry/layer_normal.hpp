#pragma once
// The unit normal the boundary layers and the regular fill's layer code grow along.
#include "foundation/geometry/orientation.hpp"

namespace kyt::kernel {

// The normal of (p0, p1, p2): the cross product of the two sides other than the shortest,
// oriented as (p1 - p0) x (p2 - p0) (a tie with side p0 p1 counts p0 p1 as the shortest),
// divided by its length when that is positive (collinear points give the zero vector).
// The case table is exactly TriangleUnitNormal's, which this only drops the length of.
inline void TriangleUnitNormalForLayers(const double* p0, const double* p1, const double* p2, double* normal) {
  TriangleUnitNormal(p0, p1, p2, normal);
}

}  // namespace kyt::kernel
