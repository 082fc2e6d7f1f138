#pragma once
// Element quality measures on raw points. Every measure returns a value in [-1, 1]: 1 for
// the ideal element, near 0 for a poor one, negative for an inverted or folded one.
//
// A measure is the product of factors, each raised to its exponent (a factor whose
// exponent is 0 is neither computed nor applied):
//   e0  Euclidean shape: volume over the sum of squared edge lengths to the power 3/2;
//   e1  metric shape: the same measured in the metric tensor;
//   e2  metric edge length: how close every edge is to unit length in the metric;
//   e3  dihedral: 1 below 150 degrees, falling linearly to 0 at 180 degrees;
//   e4  face corner angles: distance of the corners from 60 (triangles) or 90 degrees;
//   e5  planarity of the quadrilateral faces.
// When neither shape factor is used, an element with a non-positive volume gets the
// negated product, so inverted elements stay negative.
//
// Points are pointers to three doubles (x, y, z) in the vertex order of the element
// (pyramid: base quadrilateral counter-clockwise seen from the apex, then the apex;
// prism: bottom triangle counter-clockwise seen from the top, then the top with vertex
// i + 3 above vertex i; hexahedron: bottom quadrilateral counter-clockwise seen from the
// top, then the top with vertex i + 4 above vertex i). Volumes are volume measures, six
// times the signed volume. A metric is six doubles (xx, xy, yy, xz, yz, zz); it is read
// only when e1 or e2 is non-zero, and a null metric then stands for the unit tensor.

namespace kyt::kernel {

double TetraQualityMeasure(const double* const points[4], const double* metric, double volume, double e0,
                           double e1, double e2, double e3, double e4);
double PyramidQualityMeasure(const double* const points[5], const double* metric, double e0, double e1,
                             double e2, double e3, double e4, double e5);
double PrismQualityMeasure(const double* const points[6], const double* metric, double e0, double e1,
                           double e2, double e3, double e4, double e5);
double HexQualityMeasure(const double* const points[8], const double* metric, double e0, double e1,
                         double e2, double e3, double e4, double e5);
// The plain shape of a hexahedron: 249.41531628991834 x Vmin / S^(3/2) over the edges and
// the ten sub-tetrahedra of HexQualityMeasure (Vmin the smallest signed volume, S the sum
// of the squared edge lengths), 0 when S^(3/2) is not positive. Unlike the measure it is
// not clamped: an inverted shape keeps its full negative value. 1 for a cube.
double HexQuality(const double* const points[8]);

// Corner-angle score of the quadrilateral (a, b, c, d) in [0, 1]: 1 when every corner is
// a right angle.
double QuadCornerAngles(const double* a, const double* b, const double* c, const double* d);

// Shape of the quadrilateral (a, b, c, d) judged as the base of a pyramid raised over
// its mean normal: shape exponent e0, corner-angle exponent ea and planarity exponent
// e5. Negative for a folded or non-convex quadrilateral. Not clamped.
double QuadShapeMeasure(const double* a, const double* b, const double* c, const double* d,
                        const double* metric, double e0, double ea, double e5);

// Whether the tetrahedron (p1..p4) of volume measure `volume` stands clear of the
// numerical resolution r: 1 when its volume, its edges and, for a thin element, its
// opposite-edge and vertex-face distances all exceed what r can resolve, else 0. A
// cosine limit c < 1 further rejects elements with a dihedral angle whose cosine exceeds
// c; the kernel passes c = 1.
int IsTetraResolvable(const double* p1, const double* p2, const double* p3, const double* p4, double volume,
                      double r, double c);

// Component-wise mean of n metric tensors (6 doubles each) into `out`. A component that
// is not below the largest finite double (unset or infinite sizes) is left out of the
// sum while the divisor stays n.
void MeanMetric4(const double* const tensors[4], double* out);
void MeanMetric5(const double* const tensors[5], double* out);
void MeanMetric6(const double* const tensors[6], double* out);
void MeanMetric8(const double* const tensors[8], double* out);

}  // namespace kyt::kernel
