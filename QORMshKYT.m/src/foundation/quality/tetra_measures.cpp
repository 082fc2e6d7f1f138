// Tetrahedron quality measure, the numerical-resolution test and the mean metrics.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "foundation/geometry/angles.hpp"
#include "foundation/geometry/orientation.hpp"
#include "foundation/geometry/vector3.hpp"
#include "foundation/quality/element_measures.hpp"
#include "foundation/quality/quality_factors.hpp"

namespace kyt::kernel {

using namespace quality_detail;

namespace {

// 12 sqrt(3): the regular tetrahedron has volume measure / (sum of squared edges)^(3/2)
// equal to its inverse.
constexpr double kTetraShapeConstant = 20.784609690826528;

// Entries are zero-based positions in p, not mesh vertex ids.
constexpr int kTetraEdges[6][2] = {{0, 1}, {1, 2}, {2, 0}, {0, 3}, {1, 3}, {2, 3}};
// Faces with normals all pointing into a positive tetrahedron.
constexpr int kTetraNormalFaces[4][3] = {{0, 1, 2}, {0, 3, 1}, {1, 3, 2}, {0, 2, 3}};
// Entries are rows of kTetraNormalFaces. Any two faces of a tetrahedron share one edge, so the six
// pairs cover its six dihedral angles.
constexpr int kTetraFacePairs[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
// Faces for the corner angles.
constexpr int kTetraAngleFaces[4][3] = {{0, 1, 2}, {3, 1, 0}, {3, 2, 1}, {3, 0, 2}};

// Averages the six tensor components separately. A component that is DBL_MAX, positive infinity or
// NaN fails the comparison and adds nothing, while the divisor stays fixed: 2, 4, 6 and DBL_MAX
// with divisor 0.25 give 3. Each component is read from all tensors before it is written, so out
// may be one of the inputs.
template <int N>
void MeanMetric(const double* const* tensors, double divisor, double* out) {
  for (int c = 0; c < 6; ++c) {
    double sum = 0.0;
    for (int i = 0; i < N; ++i) {
      const double x = tensors[i][c];
      if (x < DBL_MAX) sum += x;
    }
    out[c] = sum * divisor;
  }
}

}  // namespace

// Multiplies up to five factors, each raised to its own exponent; a zero exponent skips the factor
// and the work behind it, so metric is used only when e1 or e2 is non-zero. The volume must be six
// times the geometric volume to suit the constant: a regular tetrahedron of edge 1 has volume
// 0.7071 and squared edges summing to 6, and 20.7846 * 0.7071 / 14.697 is 1.
double TetraQualityMeasure(const double* const p[4], const double* metric, double volume, double e0, double e1,
                           double e2, double e3, double e4) {
  const bool useMetric = e1 != 0.0 || e2 != 0.0;
  const EdgeSums sums = SumEdges(p, kTetraEdges, metric, e0 != 0.0, useMetric);
  // Written as a negated comparison so that a NaN sum is refused along with zero, before either
  // sum is used as a divisor.
  if ((e0 != 0.0 && !(sums.euclidean > 0.0)) || (e1 != 0.0 && !(sums.metric > 0.0))) return 0.0;

  double q = 1.0;
  // The sum times its square root is its 3/2 power, which makes the ratio independent of the
  // element's size.
  if (e0 != 0.0) q *= SignedPower(kTetraShapeConstant * volume / (sums.euclidean * std::sqrt(sums.euclidean)), e0);
  if (e1 != 0.0) {
    const double dm = MetricDeterminantRoot(metric);
    q *= SignedPower(dm * kTetraShapeConstant * volume / (sums.metric * std::sqrt(sums.metric)), e1);
  }
  if (e2 != 0.0) q *= SignedPower(1.0 - sums.lengthDefect / 6.0, e2);
  if (e3 != 0.0) {
    double n[4][3];
    for (int f = 0; f < 4; ++f) {
      const int* v = kTetraNormalFaces[f];
      TriangleUnitNormal(p[v[0]], p[v[1]], p[v[2]], n[f]);
    }
    q *= SignedPower(DihedralFactor(LargestDihedral(n, kTetraFacePairs)), e3);
  }
  if (e4 != 0.0) {
    FaceScores scores;
    for (const auto& f : kTetraAngleFaces) {
      const double* a = p[f[0]];
      const double* b = p[f[1]];
      const double* c = p[f[2]];
      // Rotating the three points through the argument order gives one angle per corner of the
      // face.
      scores.Add(TriangleCornerScore(VectorAngle(a, b, c), VectorAngle(b, c, a), VectorAngle(c, a, b)));
    }
    q *= SignedPower(scores.Combined(), e4);
  }
  // The flag says whether a factor containing the volume has already entered q.
  return FinishQuality(q, e0 != 0.0 || e1 != 0.0, volume);
}

// Runs the cheap volume and edge tests first, then the separation tests for thin elements, then
// the dihedral limit, and returns 0 at the first failure. As in TetraQualityMeasure, volume is six
// times the geometric volume; the thin-element bound depends on that.
int IsTetraResolvable(const double* p1, const double* p2, const double* p3, const double* p4, double volume,
                      double r, double c) {
  // The two margins work in different directions: a volume right at the cube of r still passes,
  // while a distance right at r is refused.
  const double rm = 0.999999 * r;
  const double rp = 1.000001 * r;
  const double rp2 = rp * rp;
  if (rm * rm * rm > volume) return 0;

  const double* p[4] = {p1, p2, p3, p4};
  constexpr int kEdges[6][2] = {{0, 1}, {1, 2}, {2, 0}, {3, 0}, {3, 1}, {3, 2}};
  double lmax2 = rp2;
  for (const auto& e : kEdges) {
    const double l2 = SquaredDistance3(p[e[0]], p[e[1]]);
    if (l2 <= rp2) return 0;
    lmax2 = std::max(lmax2, l2);
  }

  // Each separation tested below equals volume divided by the length of a cross product of two
  // edges, which is at most lmax2. A volume above lmax2 * rp therefore proves them all larger than
  // rp: with lmax2 = 4 and rp = 0.1, a volume of 0.5 leaves at least 0.125.
  if (volume <= lmax2 * rp) {
    // Thin element: the opposite edges or a vertex and its face may sit closer together
    // than the resolution even though every edge is long.
    constexpr int kOpposite[3][4] = {{0, 1, 2, 3}, {1, 2, 0, 3}, {2, 0, 1, 3}};
    for (const auto& o : kOpposite) {
      double u[3], w[3], n[3], d[3];
      Sub3(p[o[1]], p[o[0]], u);
      Sub3(p[o[3]], p[o[2]], w);
      Cross3(u, w, n);
      Sub3(p[o[2]], p[o[0]], d);
      const double n2 = SquaredNorm3(n);
      // Squared distance between the lines through the two opposite edges, found by projecting d
      // on their common normal. Parallel edges have no such normal and get 0, which the next test
      // refuses.
      const double dist2 = n2 > 0.0 ? Dot3(d, n) * Dot3(d, n) / n2 : 0.0;
      if (dist2 <= rp2) return 0;
    }
    constexpr int kFaces[4][4] = {{1, 3, 2, 0}, {0, 2, 3, 1}, {0, 3, 1, 2}, {0, 1, 2, 3}};
    for (const auto& f : kFaces) {
      double n[3], d[3];
      TriangleUnitNormal(p[f[0]], p[f[1]], p[f[2]], n);
      Sub3(p[f[3]], p[f[0]], d);
      // The last entry of each row is the vertex off the face, so this is its height above the
      // face's plane.
      if (std::fabs(Dot3(n, d)) <= rp) return 0;
    }
  }

  // c is the largest cosine allowed, so c = 0.5 refuses dihedral angles below 60 degrees. No
  // cosine exceeds 1, so a limit of 1 or more skips the test.
  if (c < 1.0) {
    // Inward face normals: the dihedral angle of faces i, j has cosine -(n_i . n_j).
    double n[4][3];
    for (int f = 0; f < 4; ++f) {
      const int* v = kTetraNormalFaces[f];
      TriangleUnitNormal(p[v[0]], p[v[1]], p[v[2]], n[f]);
    }
    for (const auto& pr : kTetraFacePairs)
      if (-Dot3(n[pr[0]], n[pr[1]]) > c) return 0;
  }
  return 1;
}

// The divisor passed by each wrapper has to be the reciprocal of its tensor count, since
// MeanMetric does not derive one from the other.
void MeanMetric4(const double* const tensors[4], double* out) { MeanMetric<4>(tensors, 0.25, out); }
void MeanMetric5(const double* const tensors[5], double* out) { MeanMetric<5>(tensors, 0.2, out); }
void MeanMetric6(const double* const tensors[6], double* out) { MeanMetric<6>(tensors, 0.16666666666666666, out); }
void MeanMetric8(const double* const tensors[8], double* out) { MeanMetric<8>(tensors, 0.125, out); }

}  // namespace kyt::kernel
