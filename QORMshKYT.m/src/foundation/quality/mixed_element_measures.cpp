// Quality measures of pyramids, prisms and hexahedra, and the shape of a quadrilateral.
#include <algorithm>
#include <cmath>

#include "foundation/geometry/angles.hpp"
#include "foundation/geometry/mesh_geometry_ops.hpp"
#include "foundation/geometry/orientation.hpp"
#include "foundation/geometry/vector3.hpp"
#include "foundation/mesh/mesh_store.hpp"
#include "foundation/quality/element_measures.hpp"
#include "foundation/quality/quality_factors.hpp"

namespace kyt::kernel {

using namespace quality_detail;

namespace {

// Shape constants: the ideal element's volume / (sum of squared edges)^(3/2) inverted,
// with the volume being the smallest of the element's corner tetrahedra. The right prism
// with nine equal edges and the unit cube score 1; the pyramid with eight equal edges
// scores 0.9758.
constexpr double kPyramidShapeConstant = 187.35294757360376;
constexpr double kPrismShapeConstant = 187.06148721743872;
constexpr double kHexShapeConstant = 249.41531628991834;  // 6 x 12^(3/2)

// Corner angles of the quadrilateral (a, b, c, d) at b, c, d and a.
double QuadScore(const double* a, const double* b, const double* c, const double* d) {
  return QuadCornerScore(VectorAngle(a, b, c), VectorAngle(b, c, d), VectorAngle(c, d, a), VectorAngle(d, a, b));
}

double TriangleScore(const double* a, const double* b, const double* c) {
  return TriangleCornerScore(VectorAngle(a, b, c), VectorAngle(b, c, a), VectorAngle(c, a, b));
}

// The factors that every mixed element computes the same way once its tables are given:
// the two shape factors, the edge-length factor and the sign rule. `q` enters with the
// product of the element's own factors (dihedral, angles, planarity).
template <int NE>
double FinishMixed(const double* const* p, const int (&edges)[NE][2], const double* metric, double constant,
                   double vmin, double e0, double e1, double e2, double q) {
  const bool useMetric = e1 != 0.0 || e2 != 0.0;
  if (e0 == 0.0 && !useMetric) return FinishQuality(q, false, vmin);
  const EdgeSums sums = SumEdges(p, edges, metric, e0 != 0.0, useMetric);
  if (e0 != 0.0) q *= MixedShapeFactor(constant, vmin, sums.euclidean, 1.0, e0);
  if (e1 != 0.0) q *= MixedShapeFactor(constant, vmin, sums.metric, MetricDeterminantRoot(metric), e1);
  if (e2 != 0.0) q *= SignedPower(1.0 - sums.lengthDefect / NE, e2);
  return FinishQuality(q, e0 != 0.0 || e1 != 0.0, vmin);
}

}  // namespace

double PyramidQualityMeasure(const double* const p[5], const double* metric, double e0, double e1, double e2,
                             double e3, double e4, double e5) {
  static constexpr int kEdges[8][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {0, 4}, {1, 4}, {2, 4}, {3, 4}};
  static constexpr int kTetras[4][4] = {{0, 1, 3, 4}, {1, 2, 3, 4}, {3, 0, 2, 4}, {0, 1, 2, 4}};
  // Lateral faces, normals all pointing out; pairs across the four apex edges.
  static constexpr int kLateral[4][3] = {{0, 1, 4}, {4, 1, 2}, {4, 2, 3}, {4, 3, 0}};
  static constexpr int kPairs[4][2] = {{1, 0}, {2, 1}, {3, 0}, {3, 2}};

  double q = 1.0;
  if (e3 != 0.0) {
    double n[4][3];
    for (int f = 0; f < 4; ++f) TriangleUnitNormal(p[kLateral[f][0]], p[kLateral[f][1]], p[kLateral[f][2]], n[f]);
    q *= SignedPower(DihedralFactor(LargestDihedral(n, kPairs)), e3);
  }
  if (e4 != 0.0) {
    FaceScores s;
    s.Add(QuadScore(p[0], p[1], p[2], p[3]));
    for (int i = 0; i < 4; ++i) s.Add(TriangleScore(p[4], p[(i + 1) % 4], p[i]));
    q *= SignedPower(s.Combined(), e4);
  }
  if (e5 != 0.0) {
    FaceScores s;
    s.Add(QuadPlanarityScore(p[0], p[1], p[2], p[3]));
    q *= SignedPower(s.Combined(), e5);
  }
  return FinishMixed(p, kEdges, metric, kPyramidShapeConstant, SmallestSubVolume(p, kTetras), e0, e1, e2, q);
}

double PrismQualityMeasure(const double* const p[6], const double* metric, double e0, double e1, double e2,
                           double e3, double e4, double e5) {
  static constexpr int kEdges[9][2] = {{0, 1}, {1, 2}, {2, 0}, {3, 4}, {4, 5}, {5, 3}, {0, 3}, {1, 4}, {2, 5}};
  static constexpr int kTetras[12][4] = {{0, 1, 2, 3}, {4, 2, 3, 5}, {3, 1, 2, 4}, {0, 1, 2, 5},
                                         {0, 1, 5, 4}, {0, 4, 5, 3}, {3, 1, 5, 4}, {5, 0, 1, 3},
                                         {2, 0, 1, 4}, {2, 0, 4, 3}, {4, 2, 0, 5}, {1, 2, 3, 5}};
  // Quadrilateral sides for planarity and corner angles.
  static constexpr int kQuads[3][4] = {{0, 3, 4, 1}, {1, 4, 5, 2}, {2, 5, 3, 0}};

  double q = 1.0;
  if (e3 != 0.0) {
    // Normals 0, 1: the two triangles; 2-4: the quadrilaterals; all point inward.
    static constexpr int kNormalQuads[3][4] = {{4, 1, 0, 3}, {3, 0, 2, 5}, {5, 2, 1, 4}};
    static constexpr int kPairs[9][2] = {{0, 2}, {0, 3}, {0, 4}, {1, 2}, {1, 3}, {1, 4}, {2, 3}, {3, 4}, {4, 2}};
    double n[5][3];
    TriangleUnitNormal(p[0], p[1], p[2], n[0]);
    TriangleUnitNormal(p[4], p[3], p[5], n[1]);
    for (int f = 0; f < 3; ++f) {
      const int* v = kNormalQuads[f];
      KernelMesh::TetraMeanFaceNormal(p[v[0]], p[v[1]], p[v[2]], p[v[3]], n[2 + f]);
    }
    q *= SignedPower(DihedralFactor(LargestDihedral(n, kPairs)), e3);
  }
  if (e4 != 0.0) {
    FaceScores s;
    for (const auto& f : kQuads) s.Add(QuadScore(p[f[0]], p[f[1]], p[f[2]], p[f[3]]));
    s.Add(TriangleScore(p[0], p[1], p[2]));
    s.Add(TriangleScore(p[5], p[4], p[3]));
    q *= SignedPower(s.Combined(), e4);
  }
  if (e5 != 0.0) {
    FaceScores s;
    for (const auto& f : kQuads) s.Add(QuadPlanarityScore(p[f[0]], p[f[1]], p[f[2]], p[f[3]]));
    q *= SignedPower(s.Combined(), e5);
  }
  return FinishMixed(p, kEdges, metric, kPrismShapeConstant, SmallestSubVolume(p, kTetras), e0, e1, e2, q);
}

namespace {
constexpr int kHexEdges[12][2] = {{3, 2}, {0, 1}, {4, 5}, {7, 6}, {3, 7}, {2, 6},
                                  {1, 5}, {0, 4}, {3, 0}, {7, 4}, {6, 5}, {2, 1}};
// Both five-tetrahedron splittings.
constexpr int kHexTetras[10][4] = {{0, 1, 3, 4}, {1, 2, 3, 6}, {4, 3, 7, 6}, {4, 5, 1, 6}, {4, 1, 3, 6},
                                   {4, 5, 0, 7}, {7, 5, 2, 6}, {0, 2, 3, 7}, {0, 1, 2, 5}, {0, 5, 2, 7}};
}  // namespace

double HexQuality(const double* const p[8]) {
  const double s = SumEdges(p, kHexEdges, nullptr, true, false).euclidean;
  const double s32 = s * std::sqrt(s);
  if (!(s32 > 0.0)) return 0.0;
  return kHexShapeConstant * SmallestSubVolume(p, kHexTetras) / s32;
}

double HexQualityMeasure(const double* const p[8], const double* metric, double e0, double e1, double e2,
                         double e3, double e4, double e5) {
  const auto& kEdges = kHexEdges;
  const auto& kTetras = kHexTetras;
  static constexpr int kFaces[6][4] = {{0, 1, 2, 3}, {0, 4, 5, 1}, {1, 5, 6, 2},
                                       {2, 6, 7, 3}, {3, 7, 4, 0}, {4, 5, 6, 7}};

  double q = 1.0;
  if (e3 != 0.0) {
    // Mean normals of bottom A, top B and the sides C (front), D (left), E (back),
    // F (right), all oriented to point into the hexahedron, so that every pair below
    // measures its true dihedral angle. The pairs are the twelve edges.
    static constexpr int kNormalFaces[6][4] = {{0, 1, 2, 3}, {7, 6, 5, 4}, {0, 4, 5, 1},
                                               {0, 3, 7, 4}, {3, 2, 6, 7}, {2, 1, 5, 6}};
    static constexpr int kPairs[12][2] = {{0, 2}, {0, 3}, {0, 4}, {0, 5}, {1, 2}, {1, 3},
                                          {1, 4}, {1, 5}, {2, 3}, {3, 4}, {4, 5}, {5, 2}};
    double n[6][3];
    for (int f = 0; f < 6; ++f) {
      const int* v = kNormalFaces[f];
      KernelMesh::TetraMeanFaceNormal(p[v[0]], p[v[1]], p[v[2]], p[v[3]], n[f]);
    }
    q *= SignedPower(DihedralFactor(LargestDihedral(n, kPairs)), e3);
  }
  if (e4 != 0.0) {
    FaceScores s;
    for (const auto& f : kFaces) s.Add(QuadScore(p[f[0]], p[f[1]], p[f[2]], p[f[3]]));
    q *= SignedPower(s.Combined(), e4);
  }
  if (e5 != 0.0) {
    FaceScores s;
    for (const auto& f : kFaces) s.Add(QuadPlanarityScore(p[f[0]], p[f[1]], p[f[2]], p[f[3]]));
    q *= SignedPower(s.Combined(), e5);
  }
  return FinishMixed(p, kEdges, metric, kHexShapeConstant, SmallestSubVolume(p, kTetras), e0, e1, e2, q);
}

double QuadCornerAngles(const double* a, const double* b, const double* c, const double* d) {
  return QuadScore(a, b, c, d);
}

double QuadShapeMeasure(const double* a, const double* b, const double* c, const double* d, const double* metric,
                        double e0, double ea, double e5) {
  const double l2 = std::max({SquaredDistance3(a, b), SquaredDistance3(b, c), SquaredDistance3(c, d),
                              SquaredDistance3(d, a)});
  double n1[3], n2[3], n3[3], n4[3];
  TriangleUnitNormal(a, b, c, n1);
  TriangleUnitNormal(c, d, a, n2);
  TriangleUnitNormal(b, c, d, n3);
  TriangleUnitNormal(a, b, d, n4);
  const bool folded = Dot3(n1, n2) <= 0.0 || Dot3(n3, n4) <= 0.0;

  // Apex over the centroid at the height of the longest side along the mean normal, so
  // the verdict does not depend on the size of the quadrilateral.
  const double h = std::sqrt(l2) * 0.25;
  double apex[3];
  for (int i = 0; i < 3; ++i)
    apex[i] = (a[i] + b[i] + c[i] + d[i]) * 0.25 + h * (n1[i] + n2[i] + n3[i] + n4[i]);
  const double* p[5] = {a, b, c, d, apex};
  double q = PyramidQualityMeasure(p, metric, e0, 0.0, 0.0, 0.0, 0.0, e5);
  if (ea != 0.0) q *= SignedPower(QuadCornerAngles(a, b, c, d), ea);
  if (folded && q >= 0.0) q = -q;
  return q;
}

}  // namespace kyt::kernel
