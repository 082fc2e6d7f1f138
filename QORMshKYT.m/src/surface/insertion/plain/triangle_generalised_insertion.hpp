#pragma once
// The last resort for a missing input triangle T: a polygon front over its recovered
// sides is advanced through the mesh by apexes near T's plane and by Steiner vertices
// where mesh edges pierce it; the added vertices are cleaned away and T is either found
// as a mesh face or, in the second pass, replaced by the committed front triangles.
#include <vector>

#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::surface {

struct RecoveryParams;
class EntitySet;

// 0 when the edge (edge[0], edge[1]) pierces triangle tri and X holds the piercing
// point, 1 otherwise; t is the tolerance of the box, plane and volume tests (kernel
// units). The edge must run from the negative side of tri (against (b - a) x (c - a)) to
// the positive one; an edge from a corner pierces at that corner unless its other end
// lies more than t on the positive side. A null argument, or no volume function installed,
// gives 1.
int EdgeTrianglePiercePoint(kernel::Kernel& k, const int* tri, const int* edge, double* X, double t);

// A level-filtered line of two texts and two doubles.
void LogTextDoubleTextDouble(kernel::Kernel& k, int level, const char* text1, double value1, const char* text2,
                             double value2);

namespace Insertion {
struct Context;

// True when (tri[0], tri[1], tri[2]) is a face of the mesh on return or was replaced by
// committed triangles; false when it stays missing. Strict (first pass) when
// params->resilientRound is 0: a triangle with split sides is refused, and surface
// vertices and edges met inside it are reported instead of used. Non-strict calls may
// commit triangles and then need the side-domain arrays (BREP domain mode). Kernel
// failures throw: std::bad_alloc for -5 and exhausted containers, KernelException "A KYT
// Legacy kernel error occurred" for any other code.
bool InsertTriangleGeneralised(kernel::Kernel& k, const int* tri, const RecoveryParams* params, Context& context);

// The form for EnforceNumericalResolution (recovery state 7 with it on), strict when
// `secondPass` is 0: reach 2.000001 x the scaled numerical resolution, cycles ended by a
// patience of 21 cycles without progress, splits only where a ring edge crosses T's plane
// by the reach on both sides, a refused split handed to the backtracking in the second
// pass, no vertex moves, a marked side of a committed triangle only logged. A null triple
// gives false; failures throw as InsertTriangleGeneralised's.
bool InsertTriangleGeneralisedWithResolution(kernel::Kernel& k, const int* tri, int secondPass, Context& context);
// Test seam: the InsertTriangleGeneralisedWithResolution calls so far in the process, on
// any thread.
int ResolutionTriangleInsertionCalls();

// Test seam of the resolution form: what the calls did, added up while a probe is set.
struct GeneralisedInsertionProbe {
  int cycles = 0;                     // cycles that passed the patience test
  std::vector<int> backtrackResults;  // the backtracking's result, per refused split
  int progress = 0;                   // triangles added and swaps, in the last call
  bool refuseSplits = false;          // every split of the split pass counts as refused
};
void SetGeneralisedInsertionProbe(GeneralisedInsertionProbe* probe);

// Gives up surface triangle t after it has been replaced: off the missing-triangle list,
// its implicit sides of two surface vertices that only t holds off the missing-edge list,
// out of the mesh. Returns the kernel code of the removal (-5 when the list index cannot
// be built). Needs the edge -> triangle lists.
int DropRecoveredTriangle(kernel::Kernel& k, EntitySet& missing, int t);
}  // namespace Insertion

namespace InsertionENR {
struct Context;
// DropRecoveredTriangle on the resilient context; a failing code is thrown.
void DropTriangle(Context& context, int t);
}  // namespace InsertionENR

}  // namespace kyt::surface
