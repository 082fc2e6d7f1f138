#pragma once
// Tolerant crossing tests and constructions of segments against segments and planes, as
// the boundary recovery uses them. Points are three consecutive doubles; every tolerance
// is absolute, in kernel units.
namespace kyt::kernel {

// 1.0 when segment p0p1 meets segment p2p3, else 0.0: boxes apart by more than 1e-4 on an
// axis do not meet; the four points must be coplanar within 1e-12 (oriented volume);
// collinear segments (largest reference area at most 1e-8) meet when p2 or p3 lies
// between p0 and p1; otherwise each segment must straddle the other's line, seen from an
// apex lifted off the reference triangle, within 1e-12.
double SegmentSegmentIntersection(const double* p0, const double* p1, const double* p2, const double* p3);

// The cosine of the angle at m between a and c, clamped to [-1, 1]; 0 when a or c
// coincides with m.
double AngleCosine(const double* a, const double* m, const double* c);

// Writes where segment p0p1 meets the plane of (t0, t1, t2), at p0 + tau (p1 - p0) with
// tau clamped into [1e-8, 0.99999999] (0.99999999 when the segment is parallel to the
// plane, |s0 - s1| < 1e-8), so the point always lies strictly inside the segment. Returns 1.
int TriangleNormalProjection(const double* p0, const double* p1, const double* t0, const double* t1,
                             const double* t2, double* out);

}  // namespace kyt::kernel
