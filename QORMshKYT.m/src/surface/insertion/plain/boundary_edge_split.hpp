#pragma once
// The two mesh services of the edge recovery geometry: the split of a boundary edge at a
// vertex inserted on it, and the shaking of a few vertices that block an insertion.
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::surface {

namespace Insertion {
struct Context;

// Splits boundary edge e = (a, b) at vertex v lying on it: each half (a, v), (v, b) that
// already exists as an edge of two surface vertices shares one topological edge with e,
// any other becomes a new edge carrying e's attributes; v is recorded as e's split
// vertex; and every triangle on e joins the context's missing triangles (once), to be
// recovered again through v. Needs the edge -> triangle lists and the split tables. A
// kernel code: 0, or that of the first failing call (-5 when a list cannot grow); the
// halves made before a failure stay.
int SplitBoundaryEdge(kernel::Kernel& k, int e, int v, Context& context);

// Shakes the n given vertices, and the neighbours of those that cannot move, on a grid of
// step 0.1 D around each, over passes 0 to r + 2, to free an insertion they block. Uses
// the context's work lists 7 and small vertex table. A move of a surface vertex or of one
// in the kernel's vertex work set counts as effective: the routine ends once the effective
// displacement reaches D. `displacement` receives the total displacement of the moves
// made, also when a ball cannot be built (which ends the routine). A kernel code; -1 for a
// null vertex array or out pointer.
//
// The move record is a BallOperatorCriteria with minVolume 1e-8 and nothing else: it
// carries neither kBallRefuseSurfaceCentre nor kBallRefuseWorkSetCentre, because the
// routine moves surface and work-set vertices by design. After a pass without change and
// without an effective move, its relativeVolume and qualityFactor become 1.000001 and the
// two MoveBall bounds are divided by 10 (tMin not below 1e-12, tFirst not below 1e-4);
// MoveBall itself clamps tMin to at least 1e-6, so dividing below that changes nothing.
int PerturbVertices(kernel::Kernel& k, Context& context, const int* vertices, int n, int r, double D,
                    double* displacement);
}  // namespace Insertion

namespace InsertionENR {
struct Context;
// The same split on the resilient context; a failing kernel call is thrown
// (kernel::CheckLegacyError).
void SplitBoundaryEdge(Context& context, int e, int v);
}  // namespace InsertionENR

}  // namespace kyt::surface
