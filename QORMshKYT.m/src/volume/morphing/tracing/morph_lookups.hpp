#pragma once
// Lookups and snaps of the target tracing over the kernel's owner lists (vertex -> edge and
// edge -> triangle), not over the edge and triangle hashes: the tracer sees the lists the
// crack-front step keeps up to date while it changes the surface. Free functions of the open
// namespace kyt::volume::MorphMesh.
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::volume {
struct VertexMorphContext;
}

namespace kyt::volume::MorphMesh {

// The surface triangle with vertices a, b and c in any order (a fresh triangle stamp marks
// the triangles looked at), 0 when there is none or the triangle marks are missing.
int FindTriangle(kernel::Kernel& k, int a, int b, int c);
// The first edge of a's incident-edge list that holds b, 0 when none.
int FindEdgeOfPair(const kernel::Kernel& k, int a, int b);
inline int FindEdge(const kernel::Kernel& k, int a, int b) { return FindEdgeOfPair(k, a, b); }
// The first edge at t1's first or second vertex whose triangle list holds both t1 and t2,
// 0 when none.
int SharedEdge(const kernel::Kernel& k, int t1, int t2);
// A triangle of the body's outer boundary: a tetrahedron lies on each side of it and
// exactly one of the two is in an infinite domain.
bool IsOuterBoundaryTriangle(kernel::Kernel& k, int t);

// The vertex among a, b, c (in this order, `excluded` skipped) strictly nearer to p than
// f1 * referenceLength and nearer than every earlier one; false when none. With `move`,
// a vertex farther than f2 * referenceLength from p is moved onto p by the vertex morph
// routine on `context` (sliding exactly when it is a surface vertex, no surface swaps
// afterwards), and `vertex` becomes the id the routine ends with when the morph did not
// fail. True once a vertex was found, whatever the morph did.
bool SnapToVertex(kernel::Kernel& k, const double* p, int excluded, int a, int b, int c, VertexMorphContext* context,
                  double referenceLength, bool move, double f1, double f2, int& vertex);

// The edge among (a, b), (a, c), (b, c) nearest to p with its projection parameter in
// [0, 1] and its squared distance below (factor * referenceLength)^2; an edge whose two
// ends are both among x1, x2 is skipped, and on equal distances the earlier edge stays.
// `projection` receives the nearest point of the edge. False when none.
bool SnapToEdge(const kernel::Kernel& k, const double* p, int a, int b, int c, int x1, int x2,
                double referenceLength, double factor, double* projection, int& e1, int& e2);

}  // namespace kyt::volume::MorphMesh
