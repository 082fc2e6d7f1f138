#pragma once
// Making the edges and triangles of the kernel's work sets exist in the mesh by local
// swaps, within the tetrahedra of one byte stamp: each missing edge is walked from one
// end to the other and the faces and edges the segment meets are swapped away; each
// missing triangle has the edges that pierce it, found in the shells of its own sides,
// swapped away. Three stages with increasingly permissive criteria.
//
// The fill calls it with the three side triangles of the tetrahedron it wants on a front
// face; the crack-front morphing calls it with the pairs it must connect.
//
// Needs what the face swap, the shell operators, the segment walk and the tetrahedron
// lookups need: tetrahedron neighbours, vertex -> tetra links, tetra marks, the scratch
// list and the measure functions. The kernel's random state advances (segment walk,
// random acceptance), so results depend on the order of calls on that kernel.
#include <memory>
#include <vector>

#include "kernel/operations/kernel_ref.hpp"
#include "kernel/operations/shell_swap_options.hpp"
#include "volume/filling/regular_context.hpp"

namespace kyt::kernel {
struct KeyTable2;
struct ShellSwapper;
}

namespace kyt::volume::Regular {

// The criteria of one stage, handed to the face swap and the shell swap.
using LocalOperationRow = kernel::ShellSwapOptions;

// Stages 0, 1, 2: tolerance 1e-6, 1e-8, 1e-8 and quality factor 1.0, 0.5, 0.0; rings
// of 3 to 6 vertices; surface edges and faces and work-set edges refused (0x301C).
inline constexpr int kLocalOperationStages = 3;
inline constexpr LocalOperationRow kLocalOperationRows[kLocalOperationStages] = {
    {1e-6, 0.0, 0.0, 1.0, 0.0, 0.0, 3, 6, 0x301C},
    {1e-8, 0.0, 0.0, 0.5, 0.0, 0.0, 3, 6, 0x301C},
    {1e-8, 0.0, 0.0, 0.0, 0.0, 0.0, 3, 6, 0x301C},
};

// Capacity of the shell contexts, and the bounds of one edge walk and one triangle.
inline constexpr int kLocalShellCapacity = 21;
inline constexpr int kRecoverEdgeSteps = 21;
inline constexpr int kRecoverTriangleTries = 8;

// Makes the work-set edges, then the work-set triangles, exist, with each stage's row in
// turn until none is missing. `context.kernel` is the kernel; every swap is restricted to
// tetrahedra whose byte stamp is `stamp` (0: no restriction). `missingEdges` and
// `missingTriangles` receive what is still absent after the last stage tried.
// 0; -1 with nothing done for a missing out argument or a kernel without its edge or
// triangle work set; -5 when a shell context cannot be made; otherwise the first
// non-zero code of an operator (the swaps already done stay).
int LocalOperation(const RegularContext& context, int stamp, int* missingEdges, int* missingTriangles);

// What the tetrahedron look-ups of one work-set edge or triangle found, and the count of
// swaps done (MeshSwapCount) they saw: while that count stands, the mesh is the one they
// searched and a new look-up would find the same tetrahedra.
struct LookupMemo {
  long swaps = -1;  // -1: nothing looked up yet
  int found = 0;    // a tetrahedron holding the edge or the triangle, 0 when none
  bool hasHolders = false;
  int holders[3] = {0, 0, 0};  // a tetrahedron holding each side of a triangle
};

// The look-ups LocalOperation keeps for the work-set edges: `lookups[e]` is what
// FindTetraWithEdge found for entry e of `keys`, searched from the entry's first vertex.
// A triangle side stored in that direction is taken from there while the swap count
// stands; a side stored the other way round is looked up (a search from the other end may
// find another tetrahedron, and the shells start from it).
//
// On a mesh that is manifold at every edge (`manifold`), a triangle's look-up is answered
// from a side's while the swap count stands: no triangle on an absent side, otherwise a
// turn around the side from the tetrahedron found, which meets every tetrahedron holding
// it. Only whether the triangle exists is taken from there, which is all RecoverTriangle
// reports.
struct EdgeLookups {
  const kernel::KeyTable2* keys = nullptr;
  const LookupMemo* lookups = nullptr;
  bool manifold = false;
};

// The three shell contexts of LocalOperation, for a caller that runs it many times: made
// on the first call that needs them and reused, each shell being reset before every use;
// and the look-ups of the work-set entries, kept over the stages of one call.
struct LocalOperationShells {
  std::unique_ptr<kernel::ShellSwapper> shells[3];
  std::vector<LookupMemo> edgeLookups, triangleLookups;
  // The caller's mesh is manifold at every edge (see EdgeLookups).
  bool manifold = false;
  LocalOperationShells();
  ~LocalOperationShells();
  // Makes the missing ones. 0, or -5 when one cannot be made.
  int Make(kernel::Kernel& k);
};

// LocalOperation above with the caller's shell contexts.
int LocalOperation(const RegularContext& context, int stamp, LocalOperationShells& shells, int* missingEdges,
                   int* missingTriangles);

// The form the crack-front morphing calls: `tag` as `stamp` above, `unused` ignored (it
// passes 11). The work-set edges and triangles are made as above; `missingEdges` and
// `missingTriangles` as above and `third` always 0, so that three zero counts mean
// everything exists.
int LocalOperation(kernel::KernelRef holder, int tag, int unused, int* missingEdges, int* missingTriangles,
                   int* third);

// Walks the segment a -> b and swaps what it meets: a face (a 2-3 swap; done when the face
// separated a and b, otherwise the walk restarts), an edge (its shell, loaded into
// `shell`; a done swap restarts the walk, a shell that cannot be built gives up). At most
// kRecoverEdgeSteps steps over all restarts. `recovered` = 1 unless the attempt gave up
// (then the edge may still be absent). 0 or an operator's code.
int RecoverEdge(const RegularContext& context, int a, int b, int stamp, const LocalOperationRow& row,
                kernel::ShellSwapper& shell, int* recovered);

// Makes triangle (a, b, c) exist: up to kRecoverTriangleTries tries, each swapping the
// first ring edge of a side's shell (sides (a, b), (b, c), (c, a)) that pierces the
// triangle, a graze being kept with the probability its crossing weight gives. `first`
// holds the side shells, `second` the piercing edge's. `tetra` receives a tetrahedron
// holding the three vertices, 0 when the triangle stays absent (no side exists, or a try
// swapped nothing). With `memo`, the look-ups are taken from there while no swap has been
// done since they were made, and the last ones are left there; with `edges`, a side's
// look-up is taken from there as EdgeLookups says. 0 or an operator's code.
int RecoverTriangle(const RegularContext& context, const int* triangle, int stamp, const LocalOperationRow& row,
                    kernel::ShellSwapper& first, kernel::ShellSwapper& second, int* tetra,
                    LookupMemo* memo = nullptr, const EdgeLookups* edges = nullptr);

}  // namespace kyt::volume::Regular
