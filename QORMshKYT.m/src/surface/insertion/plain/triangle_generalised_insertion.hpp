#pragma once
// The last resort for a missing input triangle T: a polygon front over its recovered
// sides is advanced through the mesh by apexes near T's plane and by Steiner vertices
// where mesh edges pierce it; the added vertices are cleaned away and T is either found
// as a mesh face or, in the second pass, replaced by the committed front triangles.
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::surface {

struct RecoveryParams;
class EntitySet;

// 0 when the edge (edge[0], edge[1]) pierces triangle tri and X holds the piercing
// point, 1 otherwise; t is the tolerance of the box, plane and volume tests (kernel
// units). The edge must run from the negative side of tri (against (b - a) x (c - a)) to
// the positive one; an edge from a corner pierces at that corner unless its other end
// lies more than t on the positive side. A null argument gives 1.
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
