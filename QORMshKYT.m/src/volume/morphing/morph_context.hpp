#pragma once
// The morph engine's context for one run: what the crack-front step hands it (reference
// length, end vertices, requests) and what the engine keeps while it rebuilds the front
// (the front's tags, its chains, the working requests and the new front vertices).
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "foundation/kernel/kernel_fwd.hpp"
#include "volume/morphing/crack_front_records.hpp"

namespace kyt::kernel {
class LocalRemesher;
struct KernelRef;
}

namespace kyt::volume {

struct VertexMorphContext;

struct MorphContext {
  explicit MorphContext(kernel::Kernel& k) : kernel(&k) {}
  // Frees every chain, then the front, neighbour and working requests, then the lists.
  ~MorphContext();
  MorphContext(const MorphContext&) = delete;
  MorphContext& operator=(const MorphContext&) = delete;

  // Appends newFrontVertices, in order, to `out`.
  void AppendFrontVertices(std::vector<std::uint32_t>& out) const;

  // Whether v is one of endVertices; whether some neighbour request has v as its new
  // front vertex (a chain end already in place).
  bool IsEndVertex(std::uint32_t v) const;
  bool IsNeighbourFrontVertex(std::uint32_t v) const;

  // --- placement of the new front vertices (engine/front_placement.cpp). The routines
  // return the kernel's codes (0, -1 a missing record or an impossible configuration, -5
  // memory, or an operator's code passed up) and report through their out-parameters;
  // all distances are factors of referenceLength.

  // Traces every working request of the chain, clears the old front vertex away from its
  // target and makes the new front vertex: an existing vertex moved onto the target
  // (placement 2), a split edge (3) or a split boundary triangle (4). Placements that
  // fail are retried once with a wider clearance and once more after the whole chain.
  int PlaceChain(kernel::LocalRemesher& remesher, FrontChain* chain);
  // Moves r's old vertex out of the ball of factor * referenceLength around r's anchor:
  // an end vertex back along the direction, any other one behind the target surface.
  // `notDone` stays set when the vertex was outside the ball already or moved less than
  // two thirds of the way.
  int ClearAroundTarget(const FrontChain* chain, MorphRequest* r, bool endFlag, VertexMorphContext& w, double factor,
                        bool& notDone);
  // The mean of the unit normals of the surface triangles at r's placement (not
  // normalised again); -1 when there is none.
  int AveragePlacementNormal(const MorphRequest& r, double* n);
  int PlaceFrontVertex(kernel::LocalRemesher& remesher, VertexMorphContext& w, MorphRequest* r);
  // A vertex of kind 3 (surface) or 6 appended at x and inserted on the edge (a, b); a
  // refused split retires it again (vertex 0). -1 when no tetrahedron holds a and b (the
  // vertex is left unconnected).
  int SplitEdgeAt(kernel::LocalRemesher& remesher, const double* x, int a, int b, bool surface, bool& done,
                  int& vertex);
  // At a chain end already in place: collapses the thin boundary triangle ahead of r's
  // vertex onto it, or the vertex onto the triangle.
  int TrimChainEnd(kernel::LocalRemesher& remesher, MorphRequest* r);
  // Collapses a onto b under a ridge limit that follows the sharpest surface edge at a;
  // `option` switches the remesher's extra collapse option on.
  int CollapseEdge(kernel::LocalRemesher& remesher, int a, int b, bool ridge, bool option, bool& done);

  // --- recovery of the new front edges (engine/front_edge_recovery.cpp)
  // Joins consecutive new front vertices, and each moving end vertex to its new one, by
  // mesh edges; records in the chain a fixed end whose boundary path to its neighbour
  // crosses a feature line. -1 when an edge cannot be made.
  int RecoverFrontEdges(kernel::LocalRemesher& remesher, FrontChain* chain);
  // The shell edge operator on (a, b), after pushing aside a surface vertex that sees
  // the edge at less than 15 degrees; at most six attempts. `attempts` (when not null)
  // receives the number of shell attempts.
  int RecoverEdge(kernel::LocalRemesher& remesher, int a, int b, bool& recovered, int* attempts = nullptr);
  // Moves the first surface neighbour w of a (in a's edge list) that sees (a, b) within
  // alpha (radians) to where it sees it at alpha from the nearer end.
  int RelaxAroundEdge(int a, int b, double alpha, bool& moved);

  // --- the sweep of the crack surface (engine/crack_sweep.cpp)
  // Protects the old and new front edges in the edge work set, joins every old front
  // vertex to its new one by an edge or a path of kind-6 vertices and collapses it along
  // the path onto the new one. -1 when a protected edge cannot be made, a request is
  // missing, or positions are still not swept after three passes.
  int SweepChain(kernel::LocalRemesher& remesher, FrontChain* chain);
  // Makes the edge (a, b) exist through the volume local operation, clearing the faces
  // that block the segment; `connected` tells whether it exists at the end.
  int ConnectPair(kernel::LocalRemesher& remesher, kernel::KernelRef& holder, int a, int b, bool& connected);
  // The path from v to n: v, the vertices made or found where the segment crosses faces,
  // then n, each joined to the next.
  int ConnectThroughVolume(kernel::LocalRemesher& remesher, kernel::KernelRef& holder, int v, int n,
                           std::vector<int>& path, bool& connected);
  // The face around a that the segment a -> b leaves a's ball by, and where (a face of
  // zeros when none). -1 for |b - a| <= 1e-12.
  int FaceTowards(int a, int b, int* face, double* x);
  // Collapses the face's shortest edge when it is short against the segment (a, b), else
  // splits its three edges at their middles.
  int ClearBlockingFace(kernel::LocalRemesher& remesher, int a, int b, int p, int q, int r, bool& changed);
  // The first tip triangle at r's vertex (two odd sides and one inner side): its inner
  // side swapped, else split near the middle.
  int CleanTipTriangle(kernel::LocalRemesher& remesher, const MorphRequest* r);
  int SwapTipEdge(kernel::LocalRemesher& remesher, int e1, int e2, int triangle, bool& swapped);
  // Takes the old front edges at chain position p out of the edge work set.
  int ReleaseOldFrontEdges(const FrontChain* chain, std::size_t p);
  // Collapses the path's later vertices one by one onto its first (a kind-6 vertex goes
  // onto it, the first goes onto any other), with the local repairs between refusals.
  int CollapseOntoNewFront(kernel::LocalRemesher& remesher, const std::vector<int>& path,
                           const std::vector<int>& newFront, bool& done);

  // --- the local repairs that unblock a collapse (engine/collapse_repairs.cpp), at
  // levels 1, 2 and 3 (and above) of growing tolerances. Only plain vertices (no free or
  // non-manifold edge) that are not in the edge work set's edges are collapsed.
  int RepairForCollapse(kernel::LocalRemesher& remesher, int a, int b, const std::vector<int>& newFront, int level,
                        bool& done);
  int SwapWideAngles(kernel::LocalRemesher& remesher, int v, int level, bool& done);
  int CollapseShortEdges(kernel::LocalRemesher& remesher, int v, int a, int b, int level, bool& done);
  int CollapseAlignedVertex(kernel::LocalRemesher& remesher, int v, int a, int b, bool& done);
  int CollapseNeedles(kernel::LocalRemesher& remesher, int v, int a, int b, int level, bool& done);
  int CollapseTriangleEdges(kernel::LocalRemesher& remesher, int v, int p, int q, int a, int b, bool& done);
  int CollapseAroundWorstTetrahedra(kernel::LocalRemesher& remesher, int a, int b, const std::vector<int>& newFront,
                                    bool& done);

  // --- the run (engine/engine_run.cpp)
  // Builds what the engine reads that is missing: the vertex -> edge and edge -> triangle
  // lists, the tetrahedron and vertex marks, the vertex -> tetrahedron links, the face
  // marks and the tetrahedron flags; the first non-zero code.
  int RefreshKernelLists();
  // Groups the front requests into chains along free edges and, chain by chain, places,
  // recovers and sweeps; the new front vertices are appended to newFrontVertices.
  int Run();
  int BuildChains();
  int BuildChainFrom(std::uint32_t start, int s1, int s2);
  // `stoppedAt` receives the vertex taken already at which a walk stopped (0: none).
  int WalkFreeEdges(std::uint32_t from, int edge, int s1, int s2, bool atFront, std::deque<std::uint32_t>& vertices,
                    std::deque<std::uint32_t>& edges, std::uint32_t& stoppedAt);
  int ExtendChainEnd(std::uint32_t end, std::uint32_t previous, bool atFront, std::deque<std::uint32_t>& vertices,
                     std::deque<std::uint32_t>& edges);
  int CaptureFrontTags();
  int SelectChainRequests(const FrontChain* chain);
  void ClearRequestList();
  int ReleaseStaleFrontEdges();

  kernel::Kernel* kernel;  // not owned
  // Tetrahedron tag the sweep hands to the volume local operation; 0: no tag condition.
  std::int32_t localOperationTag = 0;
  // Scales every clearance and snap tolerance of the engine; copied from the step.
  double referenceLength = 0.0;
  std::uint32_t frontTriangleTag = 0;  // imported tag of a crack triangle at the front
  std::uint32_t frontTopoFace = 0;     // its topological face
  std::uint32_t frontEdgeTag = 0;      // imported tag of a front edge
  std::uint32_t frontTopoEdge = 0;     // its topological edge
  // The two ends of an open front: they slide along the boundary surface.
  std::vector<std::uint32_t> endVertices;
  std::vector<std::unique_ptr<FrontChain>> chains;
  // Copies of the step's requests: the moving front vertices, and the end vertices of an
  // open front that stay in place.
  std::vector<std::unique_ptr<MorphRequest>> frontRequests;
  std::vector<std::unique_ptr<MorphRequest>> neighbourRequests;
  // One per vertex of the chain in hand, in chain order.
  std::vector<std::unique_ptr<MorphRequest>> workingRequests;
  // The new front vertex of every working request, chain by chain.
  std::vector<std::uint32_t> newFrontVertices;
  // A chain walk that comes back to a vertex already taken ends successfully.
  bool closedFrontAllowed = false;
};

}  // namespace kyt::volume
