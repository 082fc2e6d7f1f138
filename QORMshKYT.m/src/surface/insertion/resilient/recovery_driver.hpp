#pragma once
// The driver of the resilient surface recovery and its small routines.
//
// RecoverSurface alternates passes over the missing edges (RecoverEdge) and over the
// missing triangles (InsertTriangleGeneralised); one pass is one iteration, and the run
// stops at the strategy state's iteration cap. A pass walks its list shuffled, within a
// budget of max(111, 6 x listed + 1) tries, and ends early once nothing is missing or the
// consecutive failures reach three times the missing entities. The strategy switches
// after fixed iterations: backtracking off at cap - 5; resilient iterations from the
// fourth on with the kernel's ResilientInsertion (the intersection marks cleared then);
// both wrappers from the eighth on once resilient. Between passes the Steiner vertices
// are collapsed and optimised at random (one pass in four) and, every second iteration,
// edges are swapped around the vertices of the missing entities.
//
// Kernel failures throw at once: std::bad_alloc for -5, KernelException "A KYT Legacy
// kernel error occurred" for any other code; the interruption check throws "User
// interruption requested".
namespace kyt::surface::InsertionENR {

struct Context;
struct Statistics;

// True when the run ended normally, also with entities missing and ResilientInsertion
// on; false when entities remain missing with ResilientInsertion off (message 5501 of
// severity 2 sent, intersection marks and split edges left as they are).
bool RecoverSurface(Context& context);

// One pass over the missing edges (edges) or the missing triangles: its tries (skipped
// entries included), the successes, the consecutive failures at its end and all failed
// tries, the budget after the last try, and the recovery ratio of its last try (0
// without try, -2 once nothing is missing).
struct PassOutcome {
  int tries = 0;
  int successes = 0;
  int failures = 0;
  int failed = 0;
  int budget = 0;
  double ratio = 0.0;
};
PassOutcome RunRecoveryPass(Context& context, bool edges);

// Clears bit 0x04 of every triangle and bit 0x10 of every edge and both counters.
void ClearIntersectionMarks(Context& context);
// The iteration line at level 1 (with ", recovery ratio " %f in debug mode when the
// ratio is not 0), the debug lines at level 2, and the intersections line when a counter
// is positive.
void LogIteration(Context& context, double ratio);
// Fills the means and standard deviations (0 for no entity) and prints the block.
void LogStatistics(Statistics& statistics);
// Swaps an edge around each live vertex of the missing entities; the vertices around
// which a swap succeeded.
int OptimizeVerticesAroundMissing(Context& context);
// The first successful swap of an edge (v, w) of v's ball, from a random start; false
// without ball or swap.
bool SwapEdgesAroundVertex(Context& context, int v);
// Optimises (collapses) the ball of every live Steiner vertex with a tetrahedron; the
// balls changed (the vertices removed, which are retired).
int OptimizeSteinerVertices(Context& context);
int CollapseSteinerVertices(Context& context);

}  // namespace kyt::surface::InsertionENR
