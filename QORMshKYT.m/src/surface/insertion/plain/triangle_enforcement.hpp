#pragma once
// Enforcement of a missing input triangle (t0, t1, t2) whose sides are (mostly) mesh
// edges: the mesh edges that pierce it are found among the ring edges of the shells of
// its sides and removed by local operations until a tetrahedron has the face.
//
//   EnforceTriangle           swaps a piercing edge's shell as soon as one is found;
//                             at most 3, 8 or 31 iterations for 1, 2 or 3 present sides.
//   EnforceTriangleRepairing  collects the piercing edges into a weighted crossing list
//                             (the context's steiner records, each pair once in edge
//                             table 1), extends it from the listed edges' shells and works
//                             through it twice: pushes of free ends off the plane, shell
//                             swaps, and in the second pass collapses of free ends onto
//                             the corners and RepairTriangleCrossing; at most 3, 8 or 71
//                             iterations.
//
// Both end every iteration with vertex swap rounds on the shells of the three sides and
// stop after an unproductive iteration from the third on. A piercing input edge of two
// surface vertices is checked against the input triangle: a robust crossing marks the
// edge 0x10 and the triangle 0x04 (each counted once) and is reported once per pair
// (ReportEdgeFaceIntersection); with intersectionsTolerated or resilientRound set the call
// stops there instead, done = 0.
//
// Every routine takes the kernel first, clears its out value on entry and returns 0, -1
// for a null parameter block or result pointer, -5 when a list or a vertex reservation
// cannot grow, or the first non-zero code of a kernel operation unchanged. A limit reached
// is not an error: the triangle stays missing for this call. The parameter block is read,
// never written. Work structures from the context: shell context 1 for the sides' shells,
// shell context 2 for the piercing edge's shell, work lists 3 for the balls of this step,
// cavity map 2 for its cavities (the vertex swap rounds use the ball lists and shell
// context 3).
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {
struct ShellSwapper;
}  // namespace kyt::kernel

namespace kyt::surface {

struct RecoveryParams;

namespace Insertion {
struct Context;

// Test seam (this thread): with false, EnforceTriangle looks the face, the sides, their
// holders and shells up again on every iteration instead of keeping them through the
// iterations that swapped nothing; the results are the same. True by default.
void SetTriangleEnforcementReuseForTesting(bool reuse);

// done = 1 when a tetrahedron has the face (tri[0], tri[1], tri[2]) on return.
int EnforceTriangle(kernel::Kernel& k, const int* tri, const RecoveryParams* params, Context& context, int* done);
int EnforceTriangleRepairing(kernel::Kernel& k, const int* tri, const RecoveryParams* params, Context& context,
                             int* done);

// Removes the piercing edge held (with its built shell) in `shell`: starring the shell
// from each ring vertex, a shell swap, with all three sides present a shell optimisation
// around the triangle and two Steiner vertices just off the plane (only when the whole
// shell lies on the surface), then random moves of the edge's free ends. done = 1 once
// one of them made progress. An empty shell returns 0 at once. A Steiner vertex that no
// cavity took is retired on every way out.
int RepairTriangleCrossing(kernel::Kernel& k, kernel::ShellSwapper& shell, const int* tri, int presentEdges,
                           const RecoveryParams* params, Context& context, int* done);

// Moves the free ends of edge (a, b) that lie within 0.001 L of the plane of triangle
// (t0, t1, t2) away from it, the lower end down and the upper end up (L the triangle's
// longest side). `moved` counts the moves (0 to 2).
int PushEdgeOffTriangle(kernel::Kernel& k, int a, int b, int t0, int t1, int t2, const RecoveryParams* params,
                        Context& context, int* moved);
}  // namespace Insertion

}  // namespace kyt::surface
