#pragma once
// The criteria record of the local operators that rebuild the tetrahedra around one vertex:
// the ball collapse, move and optimization, and the cavity builder of vertex insertion.
// Every operator reads only the fields it names; the others are left for the rest.
//
// Other steps know this record as the cavity parameters, the "wide record", and the layer
// cavity and layer ball options. Fill it with designated initialisers:
//   BallOperatorCriteria c{.minVolume = 1e-12, .qualityFactor = 1.0, .options = kBallRefuseSurfaceCentre};
// so that a positional reading of the older callers ("the fifth double", "ints 3 to 5")
// lands on the field named here.
//
// Volumes are the kernel's volume measure (six times the signed volume, in kernel units
// cubed); qualities are those of the installed quality function, in [-1, 1].
#include <cstddef>
#include <cstdint>

namespace kyt::kernel {

struct BallOperatorCriteria {
  // Absolute floor for the volume of a new tetrahedron.
  double minVolume = 0.0;
  // Collapse: non-zero lowers the floor to min(minVolume, smallest volume of the ball).
  // Move: positive makes the floor max(relativeVolume x smallest volume, minVolume).
  // Cavity: positive makes the floor max(minVolume, relativeVolume x the volume scale).
  double relativeVolume = 0.0;
  // Positive: a ball whose smallest volume exceeds it is left alone. Not read by the cavity.
  double volumeSkipBound = 0.0;
  // Collapse and cavity: new qualities must exceed it when positive.
  double qualityFloor = 0.0;
  // Positive: new qualities must exceed this factor times the ball's worst quality. In
  // the collapse a factor of 1.0 or more makes quality alone choose the target vertex.
  double qualityFactor = 0.0;
  // Positive: a ball whose worst quality is at least this is left alone. Not read by the cavity.
  double qualitySkipBound = 0.0;
  // Cavity quality growth: neighbours whose quality is at most this join the cavity.
  double growthQualityBound = 0.0;
  // Cavity size limits (<= 0: none).
  int minCavitySize = 0;
  int maxCavitySize = 0;
  int unused10 = 0;
  // Star-shaping budget of the cavity builder.
  int maxRemovals = 0;
  int maxAdditions = 0;
  int maxBoundaryFaces = 0;  // <= 0: none
  std::uint32_t options = 0;  // kBall* bits for the ball operators, kCavity* bits for the cavity
  int reserved = 0;           // always 0
};
// Seven doubles then eight int32: callers that count fields by position rely on it.
static_assert(sizeof(BallOperatorCriteria) == 88);
static_assert(offsetof(BallOperatorCriteria, options) == 80);

// Option bits as the ball collapse, move and optimization read them.
inline constexpr std::uint32_t kBallRefuseSurfaceCentre = 0x1;   // all three
inline constexpr std::uint32_t kBallRefuseFrozenCentre = 0x2;    // all three (vertex flag 0x20)
// Collapse: the ball may span several domain labels, and a surface centre collapses only
// along one of its stored surface edges.
inline constexpr std::uint32_t kBallSurfaceMode = 0x4;
inline constexpr std::uint32_t kBallRefuseWorkSetCentre = 0x8;   // collapse, move
inline constexpr std::uint32_t kBallSkipWorkSetEdge = 0x10;      // collapse: (centre, target) in the edge work set
inline constexpr std::uint32_t kBallCountEdgeDefects = 0x40;     // collapse
inline constexpr std::uint32_t kBallCountFaceDefects = 0x80;     // collapse
inline constexpr std::uint32_t kBallUpperEdgeLength = 0x100;     // collapse, move
inline constexpr std::uint32_t kBallLowerEdgeLength = 0x200;     // collapse, move
inline constexpr std::uint32_t kBallRefuseComplex = 0x1000;      // optimize: no complex in the ball
// Collapse: the vertices' sizes bound the new edges. A new edge (target, u) longer than
// kSizeBoundedEdgeLength in the metric must be no longer than the edge (centre, u) it
// replaces, so that collapses never coarsen the mesh beyond its sizes.
inline constexpr std::uint32_t kBallSizeBoundedEdges = 0x2000;
inline constexpr double kSizeBoundedEdgeLength = 1.4142135623730951;  // sqrt 2
// Some callers also set 0x800; no ball operator reads it.

// Option bits as the cavity builder reads them.
inline constexpr std::uint32_t kCavityLocateBacktrack = 0x1;
inline constexpr std::uint32_t kCavityNoGrowth = 0x2;
inline constexpr std::uint32_t kCavityQualityGrowth = 0x4;
inline constexpr std::uint32_t kCavityProtectVertices = 0x8;
inline constexpr std::uint32_t kCavityProtectSurfaceVertices = 0x10;
inline constexpr std::uint32_t kCavityProtectSurfaceEdges = 0x20;
inline constexpr std::uint32_t kCavityProtectSurfaceTriangles = 0x40;
inline constexpr std::uint32_t kCavityProtectWorkSetVertices = 0x80;
inline constexpr std::uint32_t kCavityProtectWorkSetEdges = 0x100;
inline constexpr std::uint32_t kCavityProtectWorkSetTriangles = 0x200;
inline constexpr std::uint32_t kCavityRefuseSurfaceReinsertA = 0x1000;
inline constexpr std::uint32_t kCavityRefuseSurfaceReinsertB = 0x2000;
inline constexpr std::uint32_t kCavityUpperEdgeLength = 0x4000;
inline constexpr std::uint32_t kCavityLowerEdgeLength = 0x8000;
inline constexpr std::uint32_t kCavityAlwaysLocateTetras = 0x40000;

}  // namespace kyt::kernel
