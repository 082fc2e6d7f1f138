#pragma once
// The per-vertex context with which the crack-front step and the morph engine call the
// vertex morph routine and its relaxation operators. The caller fills it; the routine
// changes only `vertex`, `relaxed` and `swapMemory`.
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {
struct IntList;
class LocalRemesher;
}

namespace kyt::volume {

struct VertexMorphContext {
  explicit VertexMorphContext(kernel::Kernel& k);

  kernel::Kernel* kernel;  // not owned
  std::uint32_t vertex = 0;
  // Vertices moved together with this one; a relaxation that merges the vertex into one of
  // them removes it.
  std::unordered_set<std::uint32_t> protectedVertices;
  double origin[3] = {0.0, 0.0, 0.0};  // where the vertex stood before the whole morph
  double target[3] = {0.0, 0.0, 0.0};  // where it has to go in this call
  double tolerance = 1e-8;             // handed to the local remesher
  double secondTolerance = 1e-6;
  // Largest |n . d| of a boundary triangle (unit normal n) whose plane the move direction d
  // may follow (about cos 70 degrees).
  double tangencyLimit = 0.342;
  std::uint8_t report = 0;          // log the per-vertex report at the end
  std::uint8_t quietReport = 0;     // a non-converged vertex reports one neutral line
  std::uint8_t errorWording = 0;    // reports say ERROR instead of WARNING
  std::uint8_t finalIncrement = 0;  // the call belongs to the last increment
  std::uint8_t firstIncrement = 0;  // the call belongs to the first increment
  std::uint8_t edgeCollapses = 0;   // the relaxation may collapse short and free edges
  std::uint8_t freeEdgeCollapses = 0;
  std::uint8_t slideOnSurface[2] = {0, 0};  // the vertex slides on the boundary; set together
  std::uint8_t relaxed = 0;                 // set when the routine relaxed its criteria
  // After a full move of a sliding vertex, swap the boundary edges around it.
  std::uint8_t surfaceSwapCleanup = 1;
  // The last edges swapped around the vertex, two vertex ids per edge; emptied at the start
  // of every call and after every collapse.
  std::vector<std::uint32_t> swapMemory;

  // MorphMesh::CollectVertexTriangles on the context's kernel.
  int CollectVertexTriangles(int v, kernel::IntList* out) const;
  // MorphMesh::IsInteriorTriangle on the context's kernel.
  bool IsInteriorTriangle(int t) const;

  // --- the vertex morph routine (vertex_morph.cpp, vertex_morph_projection.cpp)
  // Moves `vertex` to `target` (kernel coordinates) while every tetrahedron stays valid:
  // the remesher's move, part of the way when the whole way fails, the relaxation when
  // no move is possible, at most 60 iterations. A sliding vertex first has its target
  // projected onto the boundary surface. `failed` 0 once the vertex moved at all,
  // `notConverged` 0 once it reached the target; `vertexOut` the id it ends with (0: it was
  // collapsed away). Not reaching the target is not an error. -1 when the vertex has no
  // valid incident tetrahedron; operator codes are passed up.
  int MorphVertex(std::uint8_t& failed, std::uint8_t& notConverged, std::uint32_t& vertexOut);
  // The move of v to s in one step, else to the first of nine partial targets from 0.9 down
  // to 0.1 of the way that works.
  int TryMove(kernel::LocalRemesher& r, int v, const double* s, bool& partlyMoved, bool& fullyMoved);
  // Where a straight move of v toward s ends when it is kept on the boundary surface: the
  // boundary triangle at v that the direction follows best, then a walk across the
  // boundary triangles toward s. -1 for a target at v or no boundary triangle at v.
  int ProjectOnSurface(int v, const double* s, double* projected);
  // One step of the walk: s projected onto triangle t's plane, and whether it lies in t
  // (stop) or which boundary triangle lies across the side it left t by (0: none).
  int WalkStep(const double* s, int t, double* point, bool& stop, int& next);
  // The per-vertex report lines (level 1).
  void Report(int v, bool converged, int iterations, int limit);

  // --- relaxation of a blocked vertex (relaxation/). Every operator returns 0 or a kernel
  // code (-1 missing or inconsistent data, -5 memory, or the code of a kernel operation)
  // and reports through its out-parameters: `did` set when it changed the mesh, `extra`
  // when a tetrahedron it worked on changed, `vertexOut` the id with which the caller goes
  // on (0 when the vertex itself was collapsed away). Vertices, edges, triangles and
  // tetrahedra are kernel ids; `dir` is the unit move direction.

  // The cascade after a failed move of v, whose remesher still holds the move's lists (the
  // triangles that stopped it, the ball it recorded); it stops at the first operation that
  // changes the mesh. Odd and even attempts order the last operators differently.
  int Relax(kernel::LocalRemesher& r, int v, int attempt, bool& did, int& vertexOut);
  // After a full move of a sliding vertex: up to one pass per incident edge, each swapping
  // the longest not-remembered surface edge at v whose two triangles meet at a dihedral
  // angle above theta degrees, or collapsing at its sharper triangle.
  int SwapSurfaceAround(kernel::LocalRemesher& r, int v, double theta, bool& did);

  // Swaps (relaxation/relax_swaps.cpp).
  int SwapTowardsTarget(kernel::LocalRemesher& r, const std::vector<int>& triangles, int v, const double* dir,
                        bool& did);
  int SwapFlatTriangleEdge(kernel::LocalRemesher& r, const std::vector<int>& triangles, int v, bool& did);
  int SwapAtSharpCorners(kernel::LocalRemesher& r, const std::vector<int>& excluded, int v, const double* dir,
                         bool& did);
  int SwapAtNarrowestCorner(kernel::LocalRemesher& r, int v, bool& did);
  int SwapEdgeAhead(kernel::LocalRemesher& r, int v, const double* dir, bool& did, bool& extra);
  int SwapEdgesOfBlockingTetras(const std::vector<int>& tetras, int v, bool& did);
  // The shell swap of edge (p, q) taken in tetrahedron t; a remembered pair is left alone.
  int ShellSwap(int p, int q, int t, bool& did);

  // Collapses (relaxation/relax_collapses.cpp). CollapseEdge moves a onto b.
  int CollapseEdge(kernel::LocalRemesher& r, int a, int b, double ridgeAngle, bool& did);
  int CollapseShortEdgeInDirection(kernel::LocalRemesher& r, int v, const double* dir, double ratio, double cosine,
                                   bool& did, int& vertexOut);
  int CollapseThinEdges(kernel::LocalRemesher& r, const std::vector<int>& triangles, int v, bool& did,
                        int& vertexOut);
  int CollapseAtSharpestCorner(kernel::LocalRemesher& r, int v, bool& did, int& vertexOut);
  int CollapseAtSharperTriangle(kernel::LocalRemesher& r, int v, int e, bool& did);
  int CollapseEdgesOfBlockingTetras(kernel::LocalRemesher& r, const std::vector<int>& tetras, int v, bool& did,
                                    bool& extra, int& vertexOut);
  int CollapseAtWorstBallTetra(kernel::LocalRemesher& r, int v, bool& did, bool& extra, int& vertexOut);
  int CollapseFreeEdgeAtVertex(kernel::LocalRemesher& r, int v, bool& did, int& vertexOut);

  // Pushes (relaxation/relax_pushes.cpp): u moved by up to m (kernel units), in tenths.
  int PushVertex(int u, const double* m, bool& moved);
  int PushAtFrontEdges(int v, bool& did);
  int PushWorstShellTetra(int v, int e, bool& moved);

  // Predicates (relaxation/relax_predicates.cpp). Cosines of -1 come with the code -1
  // when a side is shorter than 1e-8.
  int CornerCosine(int p, int q, int r, double& cosine) const;
  int TriangleCornerCosine(int t, int a, int b, double& cosine) const;
  void TriangleCosineRange(int a, int b, int c, double& largest, double& smallest) const;
  // Whether the surface edge (a, b) may be swapped: the two new triangles keep their
  // angles in 20..160 degrees, or do not make the smallest and largest angles worse than
  // the old ones by more than the allowed margins.
  bool IsSurfaceSwapAcceptable(int a, int b) const;
  static bool SmallestAngleAcceptable(double oldCosine, double newCosine);
  static bool LargestAngleAcceptable(double oldCosine, double newCosine);
  bool CanCollapse(int a, int b) const;
  bool IsFreeEdge(int a, int b) const;
  bool IsOnNonManifoldEdge(int v) const;
  // Two free edges, or one free edge and one of three triangles (where the front meets
  // another surface).
  bool IsCrackFrontVertex(int v) const;

  // The swap memory: at most six pairs, the oldest dropped first; a pair is remembered in
  // either order.
  void RememberSwap(int a, int b);
  bool IsSwapRemembered(int a, int b) const;
};

}  // namespace kyt::volume
