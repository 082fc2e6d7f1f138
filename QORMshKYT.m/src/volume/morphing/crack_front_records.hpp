#pragma once
// The records that the crack-front morphing step and its morph engine exchange: a requested
// front vertex with its target, the engine's request to advance one front vertex (and its
// answer), and a chain of front vertices with the free edges between them.
#include <cstdint>
#include <vector>

namespace kyt::volume {

// The status the front reading gives when no vertex size constraint names a vertex of the
// front's mesh. Negative as a 32-bit int, so every caller that fails on a non-zero code
// fails on it too.
inline constexpr int kNoSizeConstraint = static_cast<int>(0x80004005u);

// A requested front vertex. The target is in the caller's coordinates when read and in
// kernel (normalised) coordinates once the front is read.
struct FrontTarget {
  std::uint32_t vertex = 0;
  double target[3] = {0.0, 0.0, 0.0};
};

// Where a request's new front vertex went.
enum MorphPlacement : std::uint32_t {
  kNotPlaced = 0,
  kPlacedAtVertex = 2,
  kPlacedOnEdge = 3,
  kPlacedInTriangle = 4,
};

// One request of the step to the morph engine: advance `vertex` along the ray origin +
// s * direction, 0 <= s <= length. The engine writes the target, the anchor of the clearance
// ball (the point a found trace stopped at), the placement and the vertex that became the
// new front vertex. Zero-filled when made.
struct MorphRequest {
  std::uint32_t vertex = 0;
  double origin[3] = {0.0, 0.0, 0.0};
  double direction[3] = {0.0, 0.0, 0.0};
  double length = 0.0;
  double target[3] = {0.0, 0.0, 0.0};
  double anchor[3] = {0.0, 0.0, 0.0};
  std::uint32_t placement = kNotPlaced;
  std::uint32_t frontVertex = 0;
  std::uint32_t placementEdge = 0;
  std::uint32_t placementTriangle = 0;
};

// The layer vertex inserted behind a front vertex before the front moves: where the front
// vertex stood (its old position once it has moved) and where the layer vertex went. `done`
// is 0 when written and 1 once the edges joining the front vertex to old vertices across
// the crack have been swapped away.
struct LayerRecord {
  std::uint32_t frontVertex = 0;
  std::uint32_t layerVertex = 0;
  std::int32_t done = 0;
  double frontPosition[3] = {0.0, 0.0, 0.0};
  double layerPosition[3] = {0.0, 0.0, 0.0};
};

// A chain of front vertices in order, with the free edge between each two consecutive ones.
// The two bytes are set by the front-edge recovery when the boundary path from a fixed end
// vertex to its neighbouring new front vertex crosses a feature line; the sweep then leaves
// that new front edge alone.
struct FrontChain {
  std::vector<std::uint32_t> edges;
  std::vector<std::uint32_t> vertices;
  std::uint8_t firstEdgeCrossesFeature = 0;
  std::uint8_t lastEdgeCrossesFeature = 0;
};

}  // namespace kyt::volume
