#pragma once
// The morph engine's context for one run: what the crack-front step hands it (reference
// length, end vertices, requests) and what the engine keeps while it rebuilds the front
// (the front's tags, its chains, the working requests and the new front vertices).
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/kernel/kernel_fwd.hpp"
#include "volume/morphing/crack_front_records.hpp"

namespace kyt::volume {

struct MorphContext {
  explicit MorphContext(kernel::Kernel& k) : kernel(&k) {}
  // Frees every chain, then the front, neighbour and working requests, then the lists.
  ~MorphContext();
  MorphContext(const MorphContext&) = delete;
  MorphContext& operator=(const MorphContext&) = delete;

  // Appends newFrontVertices, in order, to `out`.
  void AppendFrontVertices(std::vector<std::uint32_t>& out) const;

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
