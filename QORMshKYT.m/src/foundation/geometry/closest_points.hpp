#pragma once
// Closest points of lines, segments and triangles, and the tolerant meeting point of two
// segments. Points are three consecutive doubles; tolerances are squared distances in the
// units of the coordinates.
namespace kyt::kernel {

// The closest points pa = a0 + sa (a1 - a0) and pb = b0 + sb (b1 - b0) of the two infinite
// lines. False, with nothing written, when a direction has every component below 1e-8 in
// absolute value or the lines are parallel (|dA|^2 |dB|^2 - (dA.dB)^2 below 1e-8 in
// absolute value).
bool LineClosestPoints(const double* a0, const double* a1, const double* b0, const double* b1, double* pa,
                       double* pb, double* sa = nullptr, double* sb = nullptr);

// Where segments a0a1 and b0b1 meet within tol2: the two lines' closest points must lie
// below tol2 (squared distance) of each other, and their midpoint, written to `out`, below
// tol2 of both segments; with tol2 = 0 nothing meets. Parallel and collinear segments
// never meet here.
bool SegmentsIntersect(const double* a0, const double* a1, const double* b0, const double* b1, double tol2,
                       double* out);

// The closest points of segments a0a1 and b0b1, both parameters clamped to [0, 1]; a
// zero-length segment answers with its parameter 0. Returns their squared distance.
double SegmentClosestPoints(const double* a0, const double* a1, const double* b0, const double* b1, double* pa,
                            double* pb);

// Closest points pa on triangle a and pb on triangle b (three points each). The six
// vertex-to-triangle answers give a candidate, the nearest; when its squared distance
// exceeds 1e-8 the nine edge pairs are tried (edges (second, third), (third, first), (first,
// second) of a, each against the same edges of b), and the first pair whose closest points
// X, Y are separated along V = Y - X from both third vertices and nearer than the candidate
// is the answer. Returns the squared distance of the answer.
double TriangleClosestPoints(const double* const a[3], const double* const b[3], double* pa, double* pb);

}  // namespace kyt::kernel
