#pragma once
// Area and shape of a triangle given by its three points.
namespace kyt::kernel {

// The area: half the norm of the cross product of two sides; never negative.
double TriangleArea(const double* a, const double* b, const double* c);

// The norm of the cross product (twice the area), 0 when its square is not positive.
double TriangleAreaMeasure(const double* a, const double* b, const double* c);

// Area / (longest side x sqrt(3)/12 x perimeter): 1 for an equilateral triangle, 0 for
// collinear points.
double TriangleShapeMeasure(const double* a, const double* b, const double* c);

// The shortest and the longest of the three side lengths.
void TriangleEdgeLengthRange(const double* a, const double* b, const double* c, double* shortest,
                             double* longest);
// The name the proximity refinement uses (sides taken first to second, second to third,
// third to first point).
inline void TriangleMinMaxSide(const double* a, const double* b, const double* c, double* shortest, double* longest) {
  TriangleEdgeLengthRange(a, b, c, shortest, longest);
}

// The largest of the three squared side lengths.
double TriangleLongestSideSquared(const double* a, const double* b, const double* c);

}  // namespace kyt::kernel
