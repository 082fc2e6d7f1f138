#pragma once
// The morph engine's context for one run: what the crack-front step hands it (reference
// length, end vertices, requests) and what the engine keeps while it rebuilds the front
// (the front's tags, its chains, the working requests and the new front vertices).
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/kernel/kernel_fwd.hpp"
#include "volume/morphing/crack_front_records.hpp"

namespace kyt::kernel {
class LocalRemesher;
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
