#pragma once
// The constructed inputs of the surface recovery tests, each with the "NumericalResolution"
// it is normalised with. The builders that make a claim about the Delaunay mesh (the
// X-edges, the 3-2 flips, the quads) set the input up and check the claim by brute force,
// throwing std::logic_error when it does not hold.
#include <array>
#include <memory>
#include <vector>

#include "support/recovery_setup.hpp"

namespace kyt::test {

// 1 x 1 x 0.01: a 10 x 10 vertex grid on top, a staggered 11 x 11 grid below, closed by
// four side strips of about 100:1 zipped between the two boundaries.
RecoveryInput PlateInput();
// sphere.off (surface 1) and its copy scaled by 0.98 about the centroid (surface 2):
// two domains, the ball and the shell.
RecoveryInput NestedSpheresInput();
// The cube [-1, 1]^3 with a 10 x 10 grid on every face, each square split along a
// diagonal drawn at random (fixed seed).
RecoveryInput RefinedCubeInput();
// cube.off (surface 1) and the free triangle (2, 2, 0), (0, 0, 2), (3, 3, 3) (surface 2),
// whose first edge has the cube vertex (1, 1, 1) as its exact midpoint. The resolution
// keeps every normalised coordinate exact (the cube's side below 2^26).
RecoveryInput TJunctionInput();
// The T-junction's vertex ids: the cube vertex on the free triangle's edge and the
// edge's ends.
inline constexpr int kTJunctionMiddle = 7;
inline constexpr std::array<int, 2> kTJunctionEdge = {9, 10};

// Two free input edges in the plane z = 0 that cross at the origin: (A, B) of length 2,
// a mesh edge after the set-up (its diametral ball is empty), and (C, D) of length 16,
// missing. Normalised coordinates are exact, so the four ends are exactly coplanar.
struct XEdges {
  std::unique_ptr<RecoveryRun> run;
  std::array<int, 2> present;  // vertex ids of (A, B)
  std::array<int, 2> missing;  // vertex ids of (C, D)
};
XEdges BuildXEdges();

// An input triangle (t0, t1, t2) pierced by exactly one mesh edge (a, b), whose shell is
// the three tetrahedra (a, b, ti, tj). In the plain form a and b are free vertices
// (kind 6); in the pierced form they are surface vertices and (a, b) an input edge.
struct FlipFixture {
  std::unique_ptr<RecoveryRun> run;
  std::array<int, 3> triangle;  // vertex ids
  std::array<int, 2> edge;      // vertex ids of (a, b)
};
FlipFixture BuildThreeTwoFlip(bool pierced);

// An L-shaped tetrahedral mesh with no box: three unit cubes of six tetrahedra each,
// scaled by 2^20, its boundary triangles the input surface (closed), prepared for the
// recovery like a set-up run.
std::unique_ptr<RecoveryRun> BuildLMesh();

// cube_quad.off, each quad a surface complex of two triangles split along the diagonal
// that the Delaunay mesh lacks (the first one when it has neither).
std::unique_ptr<RecoveryRun> BuildQuads();

// Brute-force helpers of the builders, also used by the tests.
// Whether segments (p, q) and (r, s), coplanar, cross at a point interior to both.
bool SegmentsCrossInside(const double* p, const double* q, const double* r, const double* s);
// The live mesh edges that cross the interior of triangle (a, b, c) properly.
std::vector<std::array<int, 2>> MeshEdgesCrossingTriangle(const kernel::Kernel& k, int a, int b, int c);
// The faces of the tetrahedra (vertex ids into `coordinates`) that only one of them
// holds, each turned outward, in the order of their sorted vertex ids.
std::vector<std::array<int, 3>> OutwardBoundaryFaces(const std::vector<double>& coordinates,
                                                    const std::vector<std::array<int, 4>>& tetras);
// Whether (a, b) is an edge of a live tetrahedron.
bool IsMeshEdge(const kernel::Kernel& k, int a, int b);
// The live tetrahedra holding both a and b.
std::vector<int> TetrahedraAroundEdge(const kernel::Kernel& k, int a, int b);

}  // namespace kyt::test
