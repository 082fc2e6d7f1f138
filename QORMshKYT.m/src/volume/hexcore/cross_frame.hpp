#pragma once
// Cross frames (three orthogonal unit axes, stored as the rows of a 3 x 3 matrix) and the
// operations the frame field of the hexahedral core shares: matching one frame on another
// up to the symmetries of a cross, the quaternion of a frame and back, rotation about an
// axis and the interpolation of frames inside a tetrahedron.
//
// A cross frame has 24 equivalent matrices (rows permuted, rows negated); the operations
// below use that freedom and write permuted frames back into their arguments. The zero
// frame marks a point without a frame.
#include <array>

namespace kyt::volume {

// Nine doubles by rows; row a is axis a.
using CrossFrame = std::array<double, 9>;
// (w, x, y, z).
using Quaternion = std::array<double, 4>;

inline constexpr CrossFrame kIdentityFrame{1, 0, 0, 0, 1, 0, 0, 0, 1};
inline constexpr CrossFrame kZeroFrame{};

inline double* FrameRow(CrossFrame& f, int a) { return f.data() + 3 * a; }
inline const double* FrameRow(const CrossFrame& f, int a) { return f.data() + 3 * a; }

// Aligns g on f: for each row i of f in turn, the row of g (over all three) with the
// largest |f_i . g_j| (the first largest; j = i when every product is 0) is swapped into
// place i and signed like f_i. Returns the largest residual angle in degrees (0 to about
// 90) and writes the row it belongs to into `worst` (0 when every angle is 0).
double MatchFrame(const CrossFrame& f, CrossFrame& g, int* worst);

// The rotation's quaternion by the four cases of the largest diagonal term.
Quaternion FrameToQuaternion(const CrossFrame& m);
// The rotation matrix of a unit quaternion.
CrossFrame QuaternionToFrame(const Quaternion& q);

// v <- R v, R the right-handed rotation by t radians about `axis` (normalised first; a
// zero axis is used as it is).
void RotateAboutAxis(const double* axis, double t, double* v);

// Signed-volume barycentric coordinates of x in (p0, p1, p2, p3): coordinate i is the
// orientation determinant with x in place of p_i, over the absolute value of their sum.
std::array<double, 4> BarycentricCoordinates(const double* const p[4], const double* x);

// Orders points by their squared distance to a reference point.
struct CloserToPoint {
  const double* x;
  bool operator()(const double* a, const double* b) const;
};

// The frame at x inside tetrahedron (p0 .. p3) with the frames f0 .. f3 of its vertices:
// f1 is matched on f0, f2 on f1 and f3 on f2 in place (the callers' frames are permuted),
// the barycentric blend orthonormalised; when a row nearly vanishes, BlendTwoFrames of
// the two nearest vertices (weights wa, wb and their frames, read after the matching).
CrossFrame InterpolateTetraFrame(const double* const p[4], CrossFrame* const f[4], const double* x, double wa,
                                 const CrossFrame* fa, double wb, const CrossFrame* fb);
// wa fa + wb fb after matching fb on fa with the worst row moved first in both;
// MergeWorstAxis when the blend degenerates. Works on copies.
CrossFrame BlendTwoFrames(double wa, CrossFrame fa, double wb, CrossFrame fb);
// fa with its worst-matched row replaced by the sum of both frames' rows, moved first and
// orthonormalised without thresholds.
CrossFrame MergeWorstAxis(const CrossFrame& fa, CrossFrame fb);

}  // namespace kyt::volume
