#pragma once
// Whether a point of a triangle's plane lies in the triangle, with a tolerance: the test of
// the vertex morph routine and of the target tracing.

namespace kyt::volume {

// The answer codes of PointInTriangle.
inline constexpr int kInTriangle = 1;
inline constexpr int kOutsideAcrossBC = -1;
inline constexpr int kOutsideAcrossAC = -2;
inline constexpr int kOutsideAcrossAB = -3;

// P against triangle ABC, with tau = tol^2: inside (1) when P is within tol of a corner or
// of a side (projection parameter in [0, 1], squared distance below tau), or when the
// triangle is degenerate (|(u.w)^2 - |u|^2 |w|^2| < tau); otherwise by its barycentric
// coordinates s (weight of B) and r (weight of C) against tau itself, not tol: s <= -tau
// is -2, r <= -tau is -3, 1 - s - r <= -tau is -1, else 1. Tested in that order.
int PointInTriangle(const double* a, const double* b, const double* c, const double* p, double tol);

}  // namespace kyt::volume
