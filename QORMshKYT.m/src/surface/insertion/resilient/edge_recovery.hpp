#pragma once
// The resilient recovery of a missing boundary edge (a, b) and the replacement of an edge
// that cannot be one mesh edge by the chain of its pieces.
//
// RecoverEdge walks from a toward b: the path runs from a to its current end p, a stack
// of targets holds b at the bottom and the vertex q the walk heads for on top. One step
// from p toward q follows the split vertex of an earlier replacement of (p, q), takes
// (p, q) when it is a mesh edge, and otherwise looks at the exit tetrahedron of p's ball
// (the greatest least determinant of the segment with the sides of the face opposite p):
// a vertex of the exit face within 2.000001 r of the segment joins the path; a face edge
// passed within 2.000001 r is swapped away once or split by a Steiner vertex; else the
// face is swapped away once or split. A step that cannot go on fails: with the polyline
// wrapper on (and the kernel's ResilientInsertion) the segment is re-routed along mesh
// edges (EdgePath), else it is forced (counted) and the walk goes on from q. Every step
// spends from a budget of 11111 operations and is tried at most four times, so the walk
// ends.
//
// With the driver's resilient mode off a crossing of another boundary entity (a surface
// vertex near the segment, a boundary edge crossed, a boundary triangle pierced) is
// flagged on both (edge 0x10, triangle 0x04, each counted once), reported once, and the
// call returns false. In resilient mode the crossing point joins both entities; refused
// insertions go to the backtracking when its switch is on.
//
// ReplaceEdgeNonCompatibility then removes the free vertices of the path (up to 21
// randomised passes of RemoveSteinerVertex). In resilient mode, when free vertices stay
// and no segment was forced, the boundary edge is replaced by the path: every path
// vertex becomes a surface vertex, every piece a boundary edge with e's attributes and
// topological edge, and the split records form a chain from e to the last piece.
//
// Lengths are kernel units; r is the kernel's scaled numerical resolution. Kernel
// failures throw: std::bad_alloc for -5 and lists, tables or vertex storage that cannot
// grow, KernelException "A KYT Legacy kernel error occurred" for any other code; the
// debug tests throw "No default for debug" / "No default for debug deep" when the debug
// parameters are unset. The spare Steiner vertex of a call is retired on every way out.
//
// Context members used: edgeWorkLists[0] (the path), [1] (the targets), [2] (initial
// cavities), vertexTable (path and target vertices), edgeTable (tried edges),
// triangleTable1 (tried faces), ballLists (the ball of p), cavityMap1, shell1, edgeChain
// (the polyline), missing, statistics and the strategy state.
#include <vector>

#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::surface::InsertionENR {

struct Context;

// True when (edge[0], edge[1]) is recovered: as a mesh edge, or in resilient mode as the
// chain that replaced it. False for a null pointer.
bool RecoverEdge(Context& context, const int* edge);

// 1 when (edge[0], edge[1]) counts as recovered after the removal of the path's free
// vertices (and, in resilient mode without forced segments, the replacement), else 0.
// e is the kernel edge of the pair (0 when none), forced the number of forced segments.
// Reads the path and the vertex table of the context; null edge gives 0.
int ReplaceEdgeNonCompatibility(Context& context, const int* edge, int e, int forced);

// Compresses the kernel's vertex storage and frees the renumbering map.
void CompressVertices(Context& context);

// The area of the live triangles (no 0x08 flag) listed as missing over the area of all
// of them; 1.0 when there is no such triangle or their total area is 0.
double MissingSurfaceAreaRatio(Context& context);

// Test seam: what the calls did, while a probe is installed on the calling thread (the
// library never installs one). Every RecoverEdge call resets the read-outs it fills.
struct EdgeRecoveryProbe {
  int startBudget = -1;            // >= 0: the budget every RecoverEdge call starts with
  bool refuseInsertions = false;   // every Steiner insertion counts as refused (the backtracking still runs)

  int forced = 0;                  // segments forced
  int swaps = 0;                   // edge and face swaps
  int steinerInserted = 0;         // Steiner vertices inserted
  int replacementCalls = 0;        // ReplaceEdgeNonCompatibility calls
  std::vector<int> stepTries;      // per failed step: the try it failed on
  std::vector<double> placedAt;    // per face-edge Steiner point placed: |s - X_e|^2 (0 at X_e)
  std::vector<int> passBudgets;    // per removal pass: the auxiliary-point budget H of its first removal
  std::vector<int> dropped;        // the vertices dropped from the polyline, in order
  int passes = 0;                  // removal passes run
};
void SetEdgeRecoveryProbe(EdgeRecoveryProbe* probe);
EdgeRecoveryProbe* CurrentEdgeRecoveryProbe();

}  // namespace kyt::surface::InsertionENR
