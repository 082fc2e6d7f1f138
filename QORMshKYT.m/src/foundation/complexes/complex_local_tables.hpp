#pragma once
// Local numbering of the elements a complex stands for: vertex, face and edge counts by
// kind, and the local faces and edges as 1-based local vertices in storage order. The
// tetrahedron rows are those of the kernel's face table A and edge table.
//
// Vertex orders: pyramid base (1..4) counter-clockwise seen from the apex 5; prism bottom
// (1..3) counter-clockwise seen from the top, top vertex i + 3 above i; hexahedron bottom
// (1..4) counter-clockwise seen from the top, top vertex i + 4 above i.
#include "foundation/mesh/mesh_constants.hpp"

namespace kyt::kernel {

// Volume complex kinds.
inline constexpr int kComplexTetra = 0;
inline constexpr int kComplexPyramid = 1;
inline constexpr int kComplexPrism = 2;
inline constexpr int kComplexHexahedron = 3;
inline constexpr int kComplexPolyhedron = 4;
// Surface complex kinds.
inline constexpr int kSurfaceComplexTriangle = 0;
inline constexpr int kSurfaceComplexQuadrangle = 1;
inline constexpr int kSurfaceComplexPolygon = 2;

// By volume kind; the polyhedron stores its vertex count and has no local faces or edges.
inline constexpr int kComplexVertexCount[5] = {4, 5, 6, 8, 0};
inline constexpr int kComplexFaceCount[5] = {4, 5, 5, 6, 0};
inline constexpr int kComplexEdgeCount[5] = {6, 8, 9, 12, 0};
// By surface kind; the polygon stores its vertex count.
inline constexpr int kSurfaceComplexVertexCount[3] = {3, 4, 0};
// The four triangles of a quadrilateral q0 q1 q2 q3, as positions in its cycle: the two of
// the diagonal q0 q2, then the two of the diagonal q1 q3.
inline constexpr int kQuadTriangles[4][3] = {{0, 1, 2}, {2, 3, 0}, {3, 0, 1}, {1, 2, 3}};

struct ComplexLocalFace {
  int size;
  int v[4];
};

inline constexpr ComplexLocalFace kTetraComplexFaces[4] = {
    {3, {kFaceTableA[1][0], kFaceTableA[1][1], kFaceTableA[1][2], 0}},
    {3, {kFaceTableA[2][0], kFaceTableA[2][1], kFaceTableA[2][2], 0}},
    {3, {kFaceTableA[3][0], kFaceTableA[3][1], kFaceTableA[3][2], 0}},
    {3, {kFaceTableA[4][0], kFaceTableA[4][1], kFaceTableA[4][2], 0}}};
inline constexpr ComplexLocalFace kPyramidComplexFaces[5] = {
    {4, {1, 2, 3, 4}}, {3, {5, 2, 1, 0}}, {3, {5, 3, 2, 0}}, {3, {5, 4, 3, 0}}, {3, {5, 1, 4, 0}}};
inline constexpr ComplexLocalFace kPrismComplexFaces[5] = {
    {3, {1, 2, 3, 0}}, {3, {6, 5, 4, 0}}, {4, {1, 4, 5, 2}}, {4, {2, 5, 6, 3}}, {4, {3, 6, 4, 1}}};
inline constexpr ComplexLocalFace kHexahedronComplexFaces[6] = {
    {4, {1, 2, 3, 4}}, {4, {2, 6, 7, 3}}, {4, {3, 7, 8, 4}}, {4, {1, 4, 8, 5}}, {4, {5, 6, 2, 1}}, {4, {6, 5, 8, 7}}};

inline constexpr int kTetraComplexEdges[6][2] = {
    {kEdgeTable[1][0], kEdgeTable[1][1]}, {kEdgeTable[2][0], kEdgeTable[2][1]}, {kEdgeTable[3][0], kEdgeTable[3][1]},
    {kEdgeTable[4][0], kEdgeTable[4][1]}, {kEdgeTable[5][0], kEdgeTable[5][1]}, {kEdgeTable[6][0], kEdgeTable[6][1]}};
inline constexpr int kPyramidComplexEdges[8][2] = {{1, 2}, {2, 3}, {3, 4}, {4, 1}, {1, 5}, {2, 5}, {3, 5}, {4, 5}};
inline constexpr int kPrismComplexEdges[9][2] = {{1, 2}, {2, 3}, {3, 1}, {4, 6}, {6, 5}, {5, 4}, {1, 4}, {2, 5}, {3, 6}};
inline constexpr int kHexahedronComplexEdges[12][2] = {{1, 2}, {2, 3}, {3, 4}, {4, 1}, {8, 7}, {7, 6},
                                                       {6, 5}, {5, 8}, {1, 5}, {2, 6}, {3, 7}, {4, 8}};

// Local face f (1-based) of a volume kind; null for a polyhedron or f outside the kind.
constexpr const ComplexLocalFace* ComplexLocalFaceOf(int kind, int f) {
  if (kind < kComplexTetra || kind > kComplexHexahedron || f < 1 || f > kComplexFaceCount[kind]) return nullptr;
  switch (kind) {
    case kComplexTetra: return &kTetraComplexFaces[f - 1];
    case kComplexPyramid: return &kPyramidComplexFaces[f - 1];
    case kComplexPrism: return &kPrismComplexFaces[f - 1];
    default: return &kHexahedronComplexFaces[f - 1];
  }
}

// Local edge e (1-based) of a volume kind; null for a polyhedron or e outside the kind.
constexpr const int* ComplexLocalEdgeOf(int kind, int e) {
  if (kind < kComplexTetra || kind > kComplexHexahedron || e < 1 || e > kComplexEdgeCount[kind]) return nullptr;
  switch (kind) {
    case kComplexTetra: return kTetraComplexEdges[e - 1];
    case kComplexPyramid: return kPyramidComplexEdges[e - 1];
    case kComplexPrism: return kPrismComplexEdges[e - 1];
    default: return kHexahedronComplexEdges[e - 1];
  }
}

}  // namespace kyt::kernel
