#pragma once
// Measures of a boundary-layer element judged before it is built, from its corner
// positions alone: how much its top outgrows its base (growth ratio), how stretched it
// is (edge ratio), and a composite shape quality of prisms, hexahedra and quadrangles.
// Pure functions: every position is a pointer to three doubles; nothing is read besides
// them, nothing written, nothing allocated.
//
// Corner numbering. Prism: p1 p2 p3 the bottom triangle, p4 p5 p6 the top with p4 over
// p1, p5 over p2, p6 over p3. Hexahedron: p1..p4 the bottom quadrangle in cyclic order,
// p5..p8 the top with p5 over p1 and so on. An element is the right way up when its top
// lies on the side toward which (p2 - p1) x (p3 - p1) points. Quadrangle: q1..q4 cyclic.
// Pyramid: p1..p4 the base quadrangle in cyclic order, p5 the apex.
//
// The shape weights (dihedral, corner angle, flatness) choose the factors: a weight of 0
// leaves its factor out (not even computed), 1 takes the factor as it is, any other w
// raises it to w with its sign kept. With all weights 0 the quality is an orientation
// test: 1 when every corner tetrahedron is positive, else -1.

namespace kyt::volume {

// The larger of the area ratio of top over base (0 for a base without area) and the
// largest ratio of a top edge over its base edge, among the base edges with a length.
double PrismGrowthRatio(const double* s1, const double* s2, const double* s3, const double* t1, const double* t2,
                        const double* t3);
double HexaGrowthRatio(const double* s1, const double* s2, const double* s3, const double* s4, const double* t1,
                       const double* t2, const double* t3, const double* t4);

// Longest over shortest of the nine prism edges or the four quadrangle sides; 0 when the
// shortest has no length.
double PrismEdgeRatio(const double* p1, const double* p2, const double* p3, const double* p4, const double* p5,
                      const double* p6);
double QuadEdgeRatio(const double* q1, const double* q2, const double* q3, const double* q4);
// Longest over shortest of the twelve hexahedron edges (the two quadrangles' sides and
// the four verticals p1-p5 .. p4-p8); 0 when the shortest has no length.
double HexaEdgeRatio(const double* p1, const double* p2, const double* p3, const double* p4, const double* p5,
                     const double* p6, const double* p7, const double* p8);

// Shape quality in [-1, 1]: the product of the weighted dihedral, corner-angle and
// flatness factors, negated when a corner tetrahedron is not positive.
double PrismShapeQuality(const double* p1, const double* p2, const double* p3, const double* p4, const double* p5,
                         const double* p6, double dihedralWeight, double angleWeight, double flatnessWeight);
double HexaShapeQuality(const double* p1, const double* p2, const double* p3, const double* p4, const double* p5,
                        const double* p6, const double* p7, const double* p8, double dihedralWeight,
                        double angleWeight, double flatnessWeight);

// Pyramid quality in [-1, 1]: with w = 0 the orientation test (1 or -1); else the
// smallest corner tetrahedron against the eight squared edges, a positive value raised
// to w.
double PyramidShapeQuality(const double* p1, const double* p2, const double* p3, const double* p4, const double* p5,
                           double volumeWeight);

// Quadrangle shape: the pyramid quality over an apex raised above the centroid by the
// largest squared side along the mean of four corner-triangle normals, times the
// corner-angle score raised to `angleWeight` (1 when 0). Not positive for a folded or
// self-crossing quadrangle.
double QuadShapeQuality(const double* q1, const double* q2, const double* q3, const double* q4, double volumeWeight,
                        double angleWeight);

}  // namespace kyt::volume
