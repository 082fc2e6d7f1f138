#pragma once
// The ball of a vertex (the tetrahedra holding it) and its collapse onto one of its other
// vertices, with the small helpers other operators share. Routines of the open namespace
// KernelMesh: `KernelMesh::BuildBall(bundle, criteria, &built)`.
//
// Calling order: set the bundle's `vertex` (and optionally `startTetra`, `stampFilter`,
// `maxTetra`, the labels, kBallMayBeOpen and kBallRecordFailures), build the ball, then
// collapse, move or optimize it on the same bundle while the mesh around the centre is
// unchanged. A successful collapse invalidates the ball.
//
// Preconditions: the kernel's tetra neighbours, vertex -> tetra links and both the tetra
// and the vertex mark arrays exist (missing ones give -1). Collapsing a surface vertex
// that carries edges or triangles also needs the edge and triangle hashes and the
// vertex -> edge and edge -> triangle lists.
//
// Codes: 0 (the out-value says whether the work was done), -1 bad argument or missing
// array, -5 out of memory, or the code of a failing storage routine. A refusal is 0 with
// the out-value cleared.
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {

struct KernelWorkLists;
struct BallOperatorCriteria;
struct IntList;
struct KeyTable2;
struct KeyTable3;

namespace KernelMesh {
// Fills the ball tetrahedra (start tetrahedron first, then breadth-first), the ball
// vertices other than the centre and, parallel to them, the tetrahedron each was first
// met in; stores the two visit stamps in the bundle. A ball reaching the mesh boundary
// (or a tetrahedron without the stampFilter byte stamp) is refused unless kBallMayBeOpen
// is set; it is then open, and complete (kBallIsComplete) only for a surface centre
// whose every edge ends in the ball and whose vertex flag 0x10 is clear. A closed ball
// is always complete. A tetrahedron above `maxTetra` refuses the ball. `criteria` is
// not read and may be null.
int BuildBall(KernelWorkLists& bundle, const BallOperatorCriteria* criteria, int* built);

// Collapses the centre onto `target` (0: the best of all ball vertices): the ball
// tetrahedra holding the target disappear and the others take the target in place of
// the centre; a surface centre hands its triangles and edges, with their attributes, to
// the target (which becomes a surface vertex if it was not). `kept` receives the target,
// 0 when nothing was done. The centre stays a live vertex without tetrahedra: deleting
// it is the caller's business. A target is refused when a vanishing tetrahedron would
// glue two tetrahedra that already share a face, or would press two faces on the mesh
// boundary onto each other. With kBallRecordFailures the failure list holds the
// tetrahedron that made the last rejected candidate fail on volume or quality.
int CollapseBall(KernelWorkLists& bundle, int target, const BallOperatorCriteria* criteria, int* kept);
int CollapseBallDefault(KernelWorkLists& bundle, const BallOperatorCriteria* criteria, int* kept);

// Topological defects of tetrahedron (a, b, c, d) near the surface. With `countFaces`:
// its faces that are stored triangles, minus one (never below 0). With `countEdges`:
// plus its edges between two surface vertices that are not stored edges.
int CountTetraDefects(Kernel& k, int a, int b, int c, int d, int countEdges, int countFaces);

// Writes a non-zero triangle label into the byte mark of the triangle's surface complex
// representative, and a non-zero edge label into the byte marks of its stored sides.
void SetTriangleByteMarks(Kernel& k, int t, int triangleLabel, int edgeLabel);

// Fills `outerEdges` and `outerFaces` (emptied first) with the edges and faces spanned
// by ball vertices that belong to tetrahedra outside the ball (never a face on the mesh
// boundary), walking outward from the ball over tetrahedra that touch a ball vertex.
// `work` is the walk's list. Takes two tetra stamps and one vertex stamp.
int CollectOuterBallEdgesAndFaces(Kernel& k, const IntList* ballTetras, KeyTable2* outerEdges,
                                  KeyTable3* outerFaces, IntList* work);
}  // namespace KernelMesh

}  // namespace kyt::kernel
