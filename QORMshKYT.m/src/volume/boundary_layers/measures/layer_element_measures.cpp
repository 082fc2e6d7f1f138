// Growth ratios, edge ratios and shape qualities of boundary-layer elements.
#include "volume/boundary_layers/measures/layer_element_measures.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "foundation/geometry/angles.hpp"
#include "foundation/geometry/mesh_geometry_ops.hpp"
#include "foundation/geometry/orientation.hpp"
#include "foundation/geometry/triangle_measures.hpp"
#include "foundation/geometry/vector3.hpp"
#include "foundation/quality/element_measures.hpp"
#include "foundation/quality/quality_factors.hpp"
#include "volume/complexes/pyramid_measures.hpp"

namespace kyt::volume {

using namespace kernel::quality_detail;
using kernel::Dot3;
using kernel::SquaredDistance3;
using kernel::TriangleArea;
using kernel::TriangleUnitNormal;
using kernel::VectorAngle;
namespace KernelMesh = kernel::KernelMesh;

namespace {

// Corner tuples, 0-based (corner 1 is index 0).
constexpr int kPrismTetras[12][4] = {{0, 1, 2, 3}, {4, 2, 3, 5}, {3, 1, 2, 4}, {0, 1, 2, 5},
                                     {0, 1, 5, 4}, {0, 4, 5, 3}, {3, 1, 5, 4}, {5, 0, 1, 3},
                                     {2, 0, 1, 4}, {2, 0, 4, 3}, {4, 2, 0, 5}, {1, 2, 3, 5}};
// Two complete splits into five tetrahedra, one per row. The first has 4-1-3-6 at its centre and
// the second 0-5-2-7, so both diagonals of each face are covered and a corner pushed inwards shows
// in at least one tetrahedron.
constexpr int kHexaTetras[10][4] = {{0, 1, 3, 4}, {1, 2, 3, 6}, {4, 3, 7, 6}, {4, 5, 1, 6}, {4, 1, 3, 6},
                                    {4, 5, 0, 7}, {7, 5, 2, 6}, {0, 2, 3, 7}, {0, 1, 2, 5}, {0, 5, 2, 7}};
// The base is split along diagonal 1-3 by the first two and along 0-2 by the last two, so a
// non-planar base is tested both ways.
constexpr int kPyramidTetras[4][4] = {{0, 1, 3, 4}, {1, 2, 3, 4}, {3, 0, 2, 4}, {0, 1, 2, 4}};
constexpr int kPrismEdges[9][2] = {{0, 1}, {1, 2}, {2, 0}, {3, 4}, {4, 5}, {5, 3}, {0, 3}, {1, 4}, {2, 5}};
constexpr int kHexaEdges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                   {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
// Corners go round each face in cyclic order, which the angle and planarity scores rely on;
// swapping two of them would describe a crossed quad.
constexpr int kPrismQuadFaces[3][4] = {{0, 3, 4, 1}, {1, 4, 5, 2}, {2, 5, 3, 0}};
constexpr int kPrismTriangleFaces[2][3] = {{0, 1, 2}, {5, 4, 3}};
constexpr int kHexaFaces[6][4] = {{0, 1, 2, 3}, {0, 4, 5, 1}, {1, 5, 6, 2}, {2, 6, 7, 3}, {3, 7, 4, 0}, {4, 5, 6, 7}};

// Dihedral normals. Prism: 0 bottom, 1 top (both by the corner order 1-2-3, 4-5-6), 2-4
// the sides by their mean normal. Hexahedron: six mean face normals.
constexpr int kPrismSideNormals[3][4] = {{4, 1, 0, 3}, {3, 0, 2, 5}, {5, 2, 1, 4}};
// These index the normals array, not corners: side f of kPrismSideNormals sits in slot 2 + f.
// There is one pair for each of the nine edges.
constexpr int kPrismDihedralPairs[9][2] = {{2, 0}, {3, 0}, {4, 0}, {1, 2}, {1, 3}, {1, 4}, {3, 2}, {4, 2}, {4, 3}};
// The order differs from kHexaFaces and belongs to kHexaDihedralPairs, so change the two together.
// Slots 2 to 5 go round the sides.
constexpr int kHexaNormalFaces[6][4] = {{0, 1, 2, 3}, {7, 6, 5, 4}, {0, 1, 5, 4},
                                        {0, 4, 7, 3}, {3, 7, 6, 2}, {2, 6, 5, 1}};
// One pair per edge, twelve in all. The opposite faces 0-1, 2-4 and 3-5 share no edge and are left
// out.
constexpr int kHexaDihedralPairs[12][2] = {{0, 2}, {0, 3}, {0, 4}, {0, 5}, {1, 2}, {1, 3},
                                           {1, 4}, {1, 5}, {2, 3}, {3, 4}, {4, 5}, {5, 2}};

double Distance(const double* a, const double* b) { return std::sqrt(SquaredDistance3(a, b)); }

// The longest over the shortest of the element's edges (a table of corner pairs); 0 when
// an edge has no length.
template <std::size_t N>
double EdgeRatioOver(const double* const* p, const int (&edges)[N][2]) {
  // Starting from HUGE_VAL lets the first edge set the minimum. Lengths 1, 2 and 4 give 4. A
  // measurable element gives at least 1, so a result of 0 cannot be mistaken for a good ratio.
  double shortest = HUGE_VAL, longest = 0.0;
  for (const auto& e : edges) {
    const double l = Distance(p[e[0]], p[e[1]]);
    shortest = std::min(shortest, l);
    longest = std::max(longest, l);
  }
  return shortest > 0.0 ? longest / shortest : 0.0;
}

// max(r, |top edge| / |base edge|) over the cycle of n corners, skipping base edges
// without length.
double EdgeGrowth(double r, const double* const* s, const double* const* t, int n) {
  // The index wraps, so the closing edge from the last corner to the first is compared too. Corner
  // i of the top must stand over corner i of the base.
  for (int i = 0; i < n; ++i) {
    const int j = (i + 1) % n;
    const double base = Distance(s[i], s[j]);
    if (base != 0.0) r = std::max(r, Distance(t[i], t[j]) / base);
  }
  return r;
}

// The triples step round the cycle so that each corner is measured once; a, b, c, d must therefore
// follow the outline.
double QuadAngleScore(const double* a, const double* b, const double* c, const double* d) {
  return QuadCornerScore(VectorAngle(a, b, c), VectorAngle(b, c, d), VectorAngle(c, d, a), VectorAngle(d, a, b));
}

double TriangleAngleScore(const double* a, const double* b, const double* c) {
  return TriangleCornerScore(VectorAngle(a, b, c), VectorAngle(b, c, a), VectorAngle(c, a, b));
}

template <int NQ>
double QuadFacesFlatness(const double* const* p, const int (&faces)[NQ][4]) {
  FaceScores s;
  for (const auto& f : faces) s.Add(QuadPlanarityScore(p[f[0]], p[f[1]], p[f[2]], p[f[3]]));
  return s.Combined();
}

// Applies the sign of the smallest sub-volume: q = 0.8 with vmin = -0.1 gives -0.8, and a vmin of
// exactly 0 counts as inverted too. A q that is already negative stays so instead of flipping back
// to positive.
double Finish(double q, double vmin) {
  if (vmin <= 0.0 && q > 0.0) q = -q;
  return std::clamp(q, -1.0, 1.0);
}

}  // namespace

// The larger of the area ratio and the three edge ratios, top over base. Edges are needed because
// area can hide stretching: right-angled legs 1 and 1 below and 3 and 0.2 above give an area ratio
// of 0.6, but an edge ratio of 3. A base without area starts at 0 and leaves the result to the
// edges.
double PrismGrowthRatio(const double* s1, const double* s2, const double* s3, const double* t1, const double* t2,
                        const double* t3) {
  const double base = TriangleArea(s1, s2, s3);
  double r = base > 0.0 ? TriangleArea(t1, t2, t3) / base : 0.0;
  const double* s[3] = {s1, s2, s3};
  const double* t[3] = {t1, t2, t3};
  return EdgeGrowth(r, s, t, 3);
}

double HexaGrowthRatio(const double* s1, const double* s2, const double* s3, const double* s4, const double* t1,
                       const double* t2, const double* t3, const double* t4) {
  const double base = TriangleArea(s1, s2, s3) + TriangleArea(s4, s2, s3);
  double r = base > 0.0 ? (TriangleArea(t1, t2, t3) + TriangleArea(t4, t2, t3)) / base : 0.0;
  const double* s[4] = {s1, s2, s3, s4};
  const double* t[4] = {t1, t2, t3, t4};
  return EdgeGrowth(r, s, t, 4);
}

double PrismEdgeRatio(const double* p1, const double* p2, const double* p3, const double* p4, const double* p5,
                      const double* p6) {
  const double* p[6] = {p1, p2, p3, p4, p5, p6};
  return EdgeRatioOver(p, kPrismEdges);
}

// Uses the four sides and not the diagonals; a side of zero length gives 0 instead of a division
// by zero.
double QuadEdgeRatio(const double* q1, const double* q2, const double* q3, const double* q4) {
  const double l[4] = {Distance(q1, q2), Distance(q2, q3), Distance(q3, q4), Distance(q4, q1)};
  const double shortest = std::min({l[0], l[1], l[2], l[3]});
  return shortest > 0.0 ? std::max({l[0], l[1], l[2], l[3]}) / shortest : 0.0;
}

double HexaEdgeRatio(const double* p1, const double* p2, const double* p3, const double* p4, const double* p5,
                     const double* p6, const double* p7, const double* p8) {
  const double* p[8] = {p1, p2, p3, p4, p5, p6, p7, p8};
  return EdgeRatioOver(p, kHexaEdges);
}

// Multiplies up to three factors, each raised to its weight, and then lets the sub-volumes decide
// the sign. A weight of 0 skips its factor, so with all three at 0 the result is 1 for a prism
// whose sub-volumes are all positive and -1 otherwise.
double PrismShapeQuality(const double* p1, const double* p2, const double* p3, const double* p4, const double* p5,
                         const double* p6, double dihedralWeight, double angleWeight, double flatnessWeight) {
  const double* p[6] = {p1, p2, p3, p4, p5, p6};
  // Computed whatever the weights are, since Finish needs it even when no factor is in use.
  const double vmin = SmallestSubVolume(p, kPrismTetras);
  double q = 1.0;
  if (dihedralWeight != 0.0) {
    double n[5][3];
    TriangleUnitNormal(p1, p2, p3, n[0]);
    TriangleUnitNormal(p4, p5, p6, n[1]);
    for (int f = 0; f < 3; ++f) {
      const int* v = kPrismSideNormals[f];
      KernelMesh::TetraMeanFaceNormal(p[v[0]], p[v[1]], p[v[2]], p[v[3]], n[2 + f]);
    }
    q *= SignedPower(DihedralFactor(LargestDihedral(n, kPrismDihedralPairs)), dihedralWeight);
  }
  if (angleWeight != 0.0) {
    FaceScores s;
    for (const auto& f : kPrismQuadFaces) s.Add(QuadAngleScore(p[f[0]], p[f[1]], p[f[2]], p[f[3]]));
    for (const auto& f : kPrismTriangleFaces) s.Add(TriangleAngleScore(p[f[0]], p[f[1]], p[f[2]]));
    q *= SignedPower(s.Combined(), angleWeight);
  }
  // The triangular faces are flat by nature, so just the three quads are scored.
  if (flatnessWeight != 0.0) q *= SignedPower(QuadFacesFlatness(p, kPrismQuadFaces), flatnessWeight);
  return Finish(q, vmin);
}

// Works as the prism quality does, with six mean normals and twelve dihedral pairs. All six faces
// are quads, so the same face table serves both the angle and the flatness factor.
double HexaShapeQuality(const double* p1, const double* p2, const double* p3, const double* p4, const double* p5,
                        const double* p6, const double* p7, const double* p8, double dihedralWeight,
                        double angleWeight, double flatnessWeight) {
  const double* p[8] = {p1, p2, p3, p4, p5, p6, p7, p8};
  const double vmin = SmallestSubVolume(p, kHexaTetras);
  double q = 1.0;
  if (dihedralWeight != 0.0) {
    double n[6][3];
    for (int f = 0; f < 6; ++f) {
      const int* v = kHexaNormalFaces[f];
      KernelMesh::TetraMeanFaceNormal(p[v[0]], p[v[1]], p[v[2]], p[v[3]], n[f]);
    }
    q *= SignedPower(DihedralFactor(LargestDihedral(n, kHexaDihedralPairs)), dihedralWeight);
  }
  if (angleWeight != 0.0) {
    FaceScores s;
    for (const auto& f : kHexaFaces) s.Add(QuadAngleScore(p[f[0]], p[f[1]], p[f[2]], p[f[3]]));
    q *= SignedPower(s.Combined(), angleWeight);
  }
  if (flatnessWeight != 0.0) q *= SignedPower(QuadFacesFlatness(p, kHexaFaces), flatnessWeight);
  return Finish(q, vmin);
}

// With weight 0 this is a plain validity test that returns 1 or -1, and a flat pyramid (smallest
// sub-volume 0) gets -1. Otherwise the pyramid quality is raised to the weight: 0.25 with weight
// 0.5 becomes 0.5.
double PyramidShapeQuality(const double* p1, const double* p2, const double* p3, const double* p4, const double* p5,
                           double volumeWeight) {
  if (volumeWeight == 0.0) {
    const double* p[5] = {p1, p2, p3, p4, p5};
    return SmallestSubVolume(p, kPyramidTetras) <= 0.0 ? -1.0 : 1.0;
  }
  double q = PyramidQuality(p1, p2, p3, p4, p5);
  // A negative q is left unraised, because std::pow of a negative base with a fractional exponent
  // is NaN.
  if (q > 0.0 && volumeWeight != 1.0) q = std::pow(q, volumeWeight);
  return q;
}

// Rates a quad through a pyramid built on it, so the volume-based quality can be reused for a flat
// face, and multiplies in the corner angles. For a unit square the apex lies at height 1 above the
// centre.
double QuadShapeQuality(const double* q1, const double* q2, const double* q3, const double* q4, double volumeWeight,
                        double angleWeight) {
  const double s = std::max({SquaredDistance3(q1, q2), SquaredDistance3(q2, q3), SquaredDistance3(q3, q4),
                             SquaredDistance3(q4, q1)});
  double na[3], nb[3], nc[3], nd[3];
  TriangleUnitNormal(q1, q2, q3, na);
  TriangleUnitNormal(q3, q4, q1, nb);
  TriangleUnitNormal(q2, q3, q4, nc);
  TriangleUnitNormal(q1, q2, q4, nd);
  // The first pair of normals belongs to the halves on either side of diagonal q1-q3, the second
  // to those of q2-q4. Halves that turn by 90 degrees or more against each other count as folded.
  const bool folded = Dot3(na, nb) <= 0.0 || Dot3(nc, nd) <= 0.0;
  double apex[3];
  for (int i = 0; i < 3; ++i)
    apex[i] = (q1[i] + q2[i] + q3[i] + q4[i]) * 0.25 + s * (na[i] + nb[i] + nc[i] + nd[i]) * 0.25;
  const double p = PyramidShapeQuality(q1, q2, q3, q4, apex, volumeWeight);
  const double c = angleWeight == 0.0 ? 1.0 : SignedPower(kernel::QuadCornerAngles(q1, q2, q3, q4), angleWeight);
  double r = p * c;
  // Folding makes a positive score negative; one that is already negative must not be flipped
  // back.
  if (folded && r >= 0.0) r = -r;
  return r;
}

}  // namespace kyt::volume
