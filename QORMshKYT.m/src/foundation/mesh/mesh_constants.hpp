#pragma once
// Flag bits, vertex kinds, the tetrahedron and triangle local tables and the operation
// counters of the kernel mesh. Every operator indexes these tables rather than
// re-deriving local orders.
#include <cstdint>

namespace kyt::kernel {

// Vertex flag byte.
inline constexpr std::uint8_t kVertexKindMask = 0x07;
// 0x08 has three names across the steps: "size locked" (the size is an input),
// "size-free mark" and the "untouched" mark. Set on every vertex at workflow reset and
// before size constraints are applied, and on imported or extracted mesh vertices;
// cleared when a size constraint updates the vertex and on every vertex around which an
// operator changes the tetrahedra.
inline constexpr std::uint8_t kVertexUntouched = 0x08;
inline constexpr std::uint8_t kVertexSizeLocked = kVertexUntouched;
inline constexpr std::uint8_t kVertexBit4 = 0x10;  // cleared on append; tested by ball and shell operators
inline constexpr std::uint8_t kVertexFrozen = 0x20;
inline constexpr std::uint8_t kVertexExplicitSize = 0x40;  // written by the size records step; cleared on append
inline constexpr std::uint8_t kVertexDeleted = 0x80;

// Vertex kinds.
enum VertexKind : int {
  kKindBoxCorner = 0,
  kKindArmorOutside = 1,
  kKindAuxiliary = 2,   // never in the vertex grid
  kKindSurface = 3,     // the only kind the lookups by vertices accept
  kKindUnused = 4,
  kKindFreePoint = 5,   // non-surface point free to move or collapse (recovery, wrapping)
  kKindVolume = 6,
  kKindProvisional = 7, // relabelled 6 by RelabelKind7Vertices
};

// Edge flag byte.
inline constexpr std::uint8_t kEdgeFrozen = 0x02;
inline constexpr std::uint8_t kEdgeImplicit = 0x04;
inline constexpr std::uint8_t kEdgeTriangleSide = 0x08;
inline constexpr std::uint8_t kEdgeIntersecting = 0x10;
inline constexpr std::uint8_t kEdgeDeleted = 0x20;

// Triangle flag byte.
inline constexpr std::uint8_t kTriangleFrozen = 0x01;
inline constexpr std::uint8_t kTriangleImplicit = 0x02;
inline constexpr std::uint8_t kTriangleIntersecting = 0x04;
inline constexpr std::uint8_t kTriangleDeleted = 0x08;
inline constexpr std::uint8_t kTriangleFromCad = 0x10;

// Tetrahedron flag byte (optional array).
inline constexpr std::uint8_t kTetraLocked = 0x01;

// Domain modes.
inline constexpr int kDomainModeNone = 0;
inline constexpr int kDomainModeBrep = 1;
inline constexpr int kDomainModeTetra = 2;

// Cache values meaning "not computed".
inline constexpr double kVolumeNotComputed = -1e36;
inline constexpr double kQualityNotComputed = -2.0;
inline constexpr double kRadiusNotComputed = -1.0;

// Stamps restart (after clearing their marks) once they pass this value.
inline constexpr int kStampLimit = 2000000000;

// First capacities of the four kinds.
inline constexpr int kFirstVertexCapacity = 11000;
inline constexpr int kFirstEdgeCapacity = 100;
inline constexpr int kFirstTriangleCapacity = 300;
inline constexpr int kFirstTetraCapacity = 7000;

// Tetrahedron face tables, 1-based with a row of zeros at index 0: three face vertices
// (local 1..4) then the opposite vertex. Face k is opposite vertex k in both.
// Table A: normals pointing into the tetrahedron (implicit faces, complex faces).
inline constexpr int kFaceTableA[5][4] = {{0, 0, 0, 0}, {2, 4, 3, 1}, {1, 3, 4, 2}, {1, 4, 2, 3}, {1, 2, 3, 4}};
// Table B: outward normals (face-triangle cache, neighbours, region growth). A new
// tetrahedron (v, a, b, c) on an outward face (a, b, c) seen from v is positive.
inline constexpr int kFaceTableB[5][4] = {{0, 0, 0, 0}, {2, 3, 4, 1}, {1, 4, 3, 2}, {1, 2, 4, 3}, {1, 3, 2, 4}};

// Edge rows (a, b, c, d) of a tetrahedron: edge (a, b) with (c, d) the opposite edge;
// rows 7-12 repeat rows 1-6 with c and d exchanged. An oriented local edge is +k or -k.
inline constexpr int kEdgeTable[13][4] = {
    {0, 0, 0, 0},
    {1, 2, 3, 4}, {2, 3, 1, 4}, {3, 1, 2, 4}, {4, 1, 3, 2}, {4, 2, 1, 3}, {4, 3, 2, 1},
    {1, 2, 4, 3}, {2, 3, 4, 1}, {3, 1, 4, 2}, {4, 1, 2, 3}, {4, 2, 3, 1}, {4, 3, 1, 2}};

// The cavity builder's own six-edge table.
inline constexpr int kCavityEdgeTable[7][4] = {
    {0, 0, 0, 0}, {1, 2, 3, 4}, {2, 3, 1, 4}, {3, 4, 1, 2}, {1, 4, 2, 3}, {1, 3, 2, 4}, {2, 4, 1, 3}};

// Triangle sides: side k is opposite vertex k: (2,3), (3,1), (1,2). 1-based.
inline constexpr int kTriangleSides[4][2] = {{0, 0}, {2, 3}, {3, 1}, {1, 2}};

// Attempt / success counts of the elementary operations. Eight pairs are stored tried
// then done; the ball-build pair is stored done then tried.
struct OperationCounters {
  int faceSwapTried, faceSwapDone;
  int shellBuildTried, shellBuildDone;
  int shellSwapTried, shellSwapDone;
  int cavityBuildTried, cavityBuildDone;
  int cavityStarTried, cavityStarDone;
  int ballBuildDone, ballBuildTried;
  int ballMoveTried, ballMoveDone;
  int ballOptimizeTried, ballOptimizeDone;
  int ballCollapseTried, ballCollapseDone;
};

}  // namespace kyt::kernel
