#pragma once
// The resilient recovery's generalised insertion of one missing triangle T = (a, b, c),
// called by the resilient driver once per missing triangle and iteration, after the
// edges have been recovered.
//
// From the polygon front of T (its sides, with the vertices that split them) the call
// grows a surface of mesh faces across T in cycles over the front edges:
//   apex pass   the first admissible front vertex of the edge's shell ring, else the
//               off-front ring vertex nearest T's plane within the reach r, is the apex
//               of the triangle the front advances by;
//   split pass  a ring edge that crosses T's plane by r on both sides is swapped away
//               once, or split at its plane point by a Steiner vertex (kind 5); a refused
//               split goes to the backtracking in resilient iterations with it on.
// The cycles end after 21 cycles without progress (triangles added and swaps), at the
// operation budget (7111111), at the Steiner cap (311, 111111 in resilient iterations) or
// when the front is closed. What stays open is reduced and wrapped polygon by polygon
// when the polygon wrapper is on (and the kernel's ResilientInsertion); the vertices the
// surface took in are then collapsed away where possible (21 sweeps at most), and the
// created faces replace T as surface triangles. r = 2.000001 x the scaled numerical
// resolution.
//
// Strict (the driver's resilient flag off): a triangle with split sides is refused, and a
// surface vertex or surface edge met inside T is flagged (vertex apex: T 0x04; crossing
// edge: the edge 0x10 and T 0x04, each counted once) and reported instead of used.
//
// Context members used: shell1 (front edges), shell2 (crossing edges), edgeWorkLists[0]
// (the front vertices of the last call), vertexTable (the link neighbours of a removal),
// edgeTable (the swapped edges), triangleTable2 (the committed triangles), statistics
// (debug mode of the strategy state), the strategy state and the missing lists.
//
// Kernel failures throw: std::bad_alloc for -5 and exhausted lists or tables,
// KernelException "A KYT Legacy kernel error occurred" for any other code; inconsistent
// front data throws the front's KernelException texts. The spare Steiner vertex of a call
// is retired on every way out.
#include <vector>

namespace kyt::surface::InsertionENR {

struct Context;

// True when (a, b, c) is a mesh face on return or was replaced by committed surface
// triangles that are all faces; false when it stays missing for this iteration (the
// partial work stays in the mesh).
bool InsertTriangleGeneralised(Context& context, int a, int b, int c);

// Test seam: what the calls did, while a probe is installed on the calling thread (the
// library never installs one). Every call resets the read-outs of the last call.
struct TriangleInsertionProbe {
  bool refuseSplits = false;   // every split counts as refused (the backtracking still runs)
  bool refuseBubbles = false;  // every bubble collection of the wrapper counts as failed

  // Added up over the calls:
  std::vector<int> backtrackResults;  // the backtracking's result, per refused split
  std::vector<int> removalResults;    // the removal's result, per clean-up removal
  int wrappedComponents = 0;          // open components handed to the wrap
  int failedComponents = 0;           // of them, those whose bubble or wrap failed
  // Of the last call:
  int frontEdgesAfterCycles = -1;     // front edges the cycles left open
  int remainingFrontEdges = -1;       // after the polygon wrapper
  bool lostVertex = false;            // a vertex of the clean-up had no tetrahedron
};
void SetTriangleInsertionProbe(TriangleInsertionProbe* probe);

}  // namespace kyt::surface::InsertionENR
