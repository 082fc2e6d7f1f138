#pragma once
// Enforcement of a missing input edge (a, b): the segment between its end vertices is
// walked through the mesh and the faces and edges it crosses are removed by local
// operations until a and b are joined by a mesh edge.
//
//   EnforceEdge           face swaps and shell swaps only, with a few vertex-centred
//                         swap rounds as fallback; at most 881 walk steps per call.
//   EnforceEdgeRepairing  adds collapses of free vertices, random moves, a spare Steiner
//                         vertex next to the crossed face (RepairFaceCrossing) and a
//                         segment-wise face swap; at most 31 walk steps per call.
//
// Both check every met input edge and crossed input triangle against the enforced input
// edge: a robust crossing marks both entities (edge 0x10, triangle 0x04, each counted
// once) and is reported (ReportEdgeEdgeIntersection, ReportEdgeFaceIntersection); with
// intersectionsTolerated or resilientRound set the call stops there instead, done = 0.
//
// Every routine takes the kernel first, clears its out value on entry and returns 0, -1
// for a null required argument, -5 when memory runs out, or the first non-zero code of a
// kernel operation unchanged. A limit reached is not an error: the edge stays missing.
// The parameter block is read, never written. Work structures come from the context: the
// walk's shells use shell context 1, the vertex-centred swaps shell context 3 and the
// ball lists, the collapses work lists 2, the repairs' moves work lists 4 and the
// Steiner phase cavity map 1, so a callee never rebuilds its caller's ball.
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {
struct IntList;
struct ShellSwapper;
}  // namespace kyt::kernel

namespace kyt::surface {

struct RecoveryParams;

namespace Insertion {
struct Context;

// done = 1 when the mesh has the edge (edge[0], edge[1]) on return.
int EnforceEdge(kernel::Kernel& k, const int* edge, const RecoveryParams* params, Context& context, int* done);
int EnforceEdgeRepairing(kernel::Kernel& k, const int* edge, const RecoveryParams* params, Context& context,
                         int* done);

// Removes the crossed edge held (with its built shell) in `shell`: a shell swap, then up
// to ceil(randomMoveRounds) rounds of random moves of its free vertices, each followed by
// a shell swap. done = 1 once a swap made progress.
int RepairEdgeShell(kernel::Kernel& k, kernel::ShellSwapper& shell, const int* edge, const RecoveryParams* params,
                    Context& context, int* done);

// Removes local face `face` (1..4) of `tet`, which segment (edge[0], edge[1]) crosses: moves
// of the free apexes toward the segment, a Steiner vertex next to a surface apex, a swap
// of the faces along the segment, random moves of the apexes. done = 1 once one of them
// removed the face. A face on the hull returns 0 at once. The spare Steiner vertex (kind 5)
// is retired on every way out when it was never inserted.
int RepairFaceCrossing(kernel::Kernel& k, int tet, int face, const int* edge, const RecoveryParams* params,
                       Context& context, int* done);

// Vertex-centred swap rounds over the distinct vertices of the shell tetrahedra, or over
// the five vertices of `tet` and its neighbour across `face` (which must exist). Each
// vertex is processed with probability vertexOptimisationProbability; at most
// vertexOptimisationRounds rounds, a round without a swap ending them. `count` receives
// the number of successful swaps.
int OptimiseShellVertices(kernel::Kernel& k, const kernel::IntList* shellTetras, const RecoveryParams* params,
                          Context& context, int* count);
int OptimiseFaceVertices(kernel::Kernel& k, int tet, int face, const RecoveryParams* params, Context& context,
                         int* count);

// Tries to swap away one edge (v, w) of v's ball, w not `excluded` (about ballEdgeTries
// edges tried, from a random start); done = 1 after the first successful shell swap.
int SwapVertexEdge(kernel::Kernel& k, int v, int excluded, const RecoveryParams* params, Context& context,
                   int* done);
}  // namespace Insertion

}  // namespace kyt::surface
