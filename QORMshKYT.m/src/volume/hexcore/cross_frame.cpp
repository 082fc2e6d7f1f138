// Matching, conversion and interpolation of cross frames.
#include "volume/hexcore/cross_frame.hpp"

#include <cmath>
#include <utility>

#include "foundation/geometry/orientation.hpp"
#include "foundation/geometry/vector3.hpp"

namespace kyt::volume {

namespace {

using kernel::Dot3;
using kernel::SquaredNorm3;

constexpr double kDegreesPerRadian = 57.29577951307855;
// Squared row length below which a blended frame counts as degenerate.
constexpr double kDegenerateRow2 = 0.001;

// Exchanging two rows flips the sign of the determinant, so a permuted frame can turn left-handed;
// as a cross it stays the same.
void SwapRows(CrossFrame& f, int i, int j) {
  if (i == j) return;
  for (int c = 0; c < 3; ++c) std::swap(f[3 * i + c], f[3 * j + c]);
}

// r -= (r . u) u
void RemoveComponent(double* r, const double* u) {
  // Right only for a unit u, which is why each row is normalised before it is projected out of the
  // others.
  const double d = Dot3(r, u);
  for (int c = 0; c < 3; ++c) r[c] -= d * u[c];
}

// Gram-Schmidt from row 0 on. With `thresholds`, false as soon as a row's squared length
// is below the floor (or not a number) before its normalisation.
bool Orthonormalise(CrossFrame& m, bool thresholds) {
  double* r0 = FrameRow(m, 0);
  double* r1 = FrameRow(m, 1);
  double* r2 = FrameRow(m, 2);
  // Written as a negated >= so that a NaN length counts as degenerate too. The floor of 0.001 on
  // the square is a length of about 0.032.
  const auto degenerate = [thresholds](const double* r) { return thresholds && !(SquaredNorm3(r) >= kDegenerateRow2); };
  if (degenerate(r0)) return false;
  kernel::Vector3Normalize(r0);
  RemoveComponent(r1, r0);
  RemoveComponent(r2, r0);
  if (degenerate(r1) || degenerate(r2)) return false;
  kernel::Vector3Normalize(r1);
  kernel::Vector3Normalize(r2);
  RemoveComponent(r2, r1);
  // r2 had unit length before r1 was removed, so what is left measures the sine of the angle
  // between them: the test fails below about 1.8 degrees.
  if (degenerate(r2)) return false;
  kernel::Vector3Normalize(r2);
  return true;
}

}  // namespace

double MatchFrame(const CrossFrame& f, CrossFrame& g, int* worst) {
  *worst = 0;
  double largest = 0.0;
  // Example: f the identity and g with rows (0,-1,0), (1,0,0), (0,0,1). Row 0 finds its match in
  // row 1 and swaps; row 1 then holds (0,-1,0), gives d = -1 and is negated; g ends as the
  // identity with angle 0.
  for (int i = 0; i < 3; ++i) {
    const double* fi = FrameRow(f, i);
    int j = i;
    double best = 0.0;
    for (int r = 0; r < 3; ++r) {
      const double p = std::fabs(Dot3(fi, FrameRow(g, r)));
      if (p > best) {
        best = p;
        j = r;
      }
    }
    // The signed product is taken before the swap, while j still names the matching row.
    const double d = Dot3(fi, FrameRow(g, j));
    SwapRows(g, i, j);
    if (d < 0.0) {
      for (int c = 0; c < 3; ++c) g[3 * i + c] = -g[3 * i + c];
    }
    // A product rounded above 1 gives no angle and never becomes the worst row.
    const double angle = std::acos(best) * kDegreesPerRadian;
    if (angle > largest) {
      largest = angle;
      *worst = i;
    }
  }
  return largest;
}

Quaternion FrameToQuaternion(const CrossFrame& m) {
  const double trace = m[0] + m[4] + m[8];
  // Each case divides by four times the component it takes from the square root, picked to be well
  // away from 0. A quarter turn about z has trace 1, so s = 2.828 and w = z = 0.7071.
  if (trace > 0.0) {
    const double s = 2.0 * std::sqrt(trace + 1.0);
    return {s / 4.0, (m[7] - m[5]) / s, (m[2] - m[6]) / s, (m[3] - m[1]) / s};
  }
  // With trace <= 0 the largest diagonal term decides. The half turn diag(1,-1,-1) gives s = 4,
  // hence x = 1 and w = 0.
  if (m[0] > m[4] && m[0] > m[8]) {
    const double s = 2.0 * std::sqrt(1.0 + m[0] - m[4] - m[8]);
    return {(m[7] - m[5]) / s, s / 4.0, (m[1] + m[3]) / s, (m[2] + m[6]) / s};
  }
  if (m[4] > m[8]) {
    const double s = 2.0 * std::sqrt(1.0 + m[4] - m[0] - m[8]);
    return {(m[2] - m[6]) / s, (m[1] + m[3]) / s, s / 4.0, (m[5] + m[7]) / s};
  }
  const double s = 2.0 * std::sqrt(1.0 + m[8] - m[0] - m[4]);
  return {(m[3] - m[1]) / s, (m[2] + m[6]) / s, (m[5] + m[7]) / s, s / 4.0};
}

CrossFrame QuaternionToFrame(const Quaternion& q) {
  // Nothing is normalised here: a quaternion of length 2 would scale the matrix by 4. q and -q
  // give the same frame.
  const double w = q[0], x = q[1], y = q[2], z = q[3];
  return {w * w + x * x - y * y - z * z, 2 * (x * y - w * z),         2 * (x * z + w * y),
          2 * (x * y + w * z),         w * w - x * x + y * y - z * z, 2 * (y * z - w * x),
          2 * (x * z - w * y),         2 * (y * z + w * x),         w * w - x * x - y * y + z * z};
}

void RotateAboutAxis(const double* axis, double t, double* v) {
  double a[3] = {axis[0], axis[1], axis[2]};
  kernel::Vector3Normalize(a);
  const double c = std::cos(t), s = std::sin(t), u = 1.0 - c;
  const double ax = a[0], ay = a[1], az = a[2];
  const double r[9] = {c + ax * ax * u,      ax * ay * u - az * s, ax * az * u + ay * s,
                       ay * ax * u + az * s, c + ay * ay * u,      ay * az * u - ax * s,
                       az * ax * u - ay * s, az * ay * u + ax * s, c + az * az * u};
  // v is overwritten row by row, so the product reads a copy. A quarter turn about (0,0,1) takes
  // (1,0,0) to (0,1,0).
  const double x[3] = {v[0], v[1], v[2]};
  for (int i = 0; i < 3; ++i) v[i] = r[3 * i] * x[0] + r[3 * i + 1] * x[1] + r[3 * i + 2] * x[2];
}

std::array<double, 4> BarycentricCoordinates(const double* const p[4], const double* x) {
  std::array<double, 4> l{};
  double sum = 0.0;
  for (int i = 0; i < 4; ++i) {
    const double* q[4] = {p[0], p[1], p[2], p[3]};
    q[i] = x;
    l[i] = kernel::OrientedVolume(q[0], q[1], q[2], q[3]);
    sum += l[i];
  }
  // Dividing by the absolute value keeps the orientation's sign: at the centroid all four are 1/4,
  // or -1/4 when the sum is negative. Such a blend is a negated frame, which is the same cross.
  const double scale = std::fabs(sum);
  for (double& v : l) v /= scale;
  return l;
}

bool CloserToPoint::operator()(const double* a, const double* b) const {
  return kernel::SquaredDistance3(a, x) < kernel::SquaredDistance3(b, x);
}

CrossFrame InterpolateTetraFrame(const double* const p[4], CrossFrame* const f[4], const double* x, double wa,
                                 const CrossFrame* fa, double wb, const CrossFrame* fb) {
  int worst = 0;
  // The axes need a common order and sign before they are averaged entry by entry. Each match uses
  // the frame aligned just before it, so the three calls cannot be reordered.
  MatchFrame(*f[0], *f[1], &worst);
  MatchFrame(*f[1], *f[2], &worst);
  MatchFrame(*f[2], *f[3], &worst);
  const std::array<double, 4> l = BarycentricCoordinates(p, x);
  CrossFrame m{};
  for (int i = 0; i < 4; ++i) {
    for (int e = 0; e < 9; ++e) m[e] += l[i] * (*f[i])[e];
  }
  if (Orthonormalise(m, true)) return m;
  return BlendTwoFrames(wa, *fa, wb, *fb);
}

CrossFrame BlendTwoFrames(double wa, CrossFrame fa, double wb, CrossFrame fb) {
  int k = 0;
  MatchFrame(fa, fb, &k);
  // Orthonormalise keeps the direction of row 0 and bends the others to it, so the worst-matched
  // axis goes first. Both frames get the same swap to keep their rows paired.
  SwapRows(fa, 0, k);
  SwapRows(fb, 0, k);
  CrossFrame m{};
  for (int e = 0; e < 9; ++e) m[e] = wa * fa[e] + wb * fb[e];
  // The floor applies to the weighted sum: equal frames with wa = wb = 0.01 give a squared row
  // length of 0.0004 and fall through to the merge.
  if (Orthonormalise(m, true)) return m;
  return MergeWorstAxis(fa, fb);
}

CrossFrame MergeWorstAxis(const CrossFrame& fa, CrossFrame fb) {
  CrossFrame m = fa;
  int k = 0;
  MatchFrame(fa, fb, &k);
  for (int c = 0; c < 3; ++c) m[3 * k + c] = fa[3 * k + c] + fb[3 * k + c];
  SwapRows(m, 0, k);
  // Last resort of the interpolation, with no further fallback, so the outcome is not tested.
  Orthonormalise(m, false);
  return m;
}

}  // namespace kyt::volume
