#pragma once
// The option record of the operators that replace the tetrahedra around an edge or a
// face: the edge-shell search and its edge split, the face swap, split and repair, and
// the local remeshing operators. The caller fills it and passes it by pointer; no
// operator keeps it, and each reads only the fields and bits it names.
//
// Other steps know this record as the shell operator criteria, the "narrow record" and
// the layer shell options. Fill it with designated initialisers:
//   ShellSwapOptions o{.volumeFloor = 1e-12, .flags = kShellFirstAcceptable | kShellRefuseKeyEdge};
//
// Volumes are the kernel's volume measure (six times the signed volume, kernel units
// cubed); qualities are those of the installed quality function, in [-1, 1].
#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace kyt::kernel {

struct ShellSwapOptions {
  // Positive: a lower bound for the required volume, capped by the current minimum volume
  // of the tetrahedra replaced.
  double volumeFloor = 0.0;
  // Positive: the required volume is this factor times the current minimum volume before
  // the floor applies.
  double volumeFactor = 0.0;
  // Positive: a lower bound for the required quality, capped by the current minimum quality.
  double qualityFloor = 0.0;
  // Positive: quality evaluation is on; new qualities must exceed this factor times the
  // current minimum quality (before the floor applies).
  double qualityFactor = 0.0;
  // Non-zero: a shell whose minimum quality already reaches it is left alone.
  double qualityTarget = 0.0;
  // Positive: the shell search counts surface defects; from 1.0 up it is also a bound.
  double minSurfaceCount = 0.0;
  // Shells with fewer ring vertices are left alone.
  std::int32_t minRing = 0;
  // Shells with more ring vertices are left alone; values above kShellMaxRingLimit count
  // as kShellMaxRingLimit (see EffectiveMaxRing).
  std::int32_t maxRing = 0;
  std::uint32_t flags = 0;  // kShell* bits below
  std::int32_t reserved = 0;  // always 0
};
// Six doubles then four int32: callers that count fields by position rely on it.
static_assert(sizeof(ShellSwapOptions) == 64);
static_assert(offsetof(ShellSwapOptions, flags) == 56);

// Search mode of the shell search (flags & kShellSearchModeMask).
inline constexpr std::uint32_t kShellSearchModeMask = 0x3;
inline constexpr std::uint32_t kShellBestTriangulation = 0x0;
inline constexpr std::uint32_t kShellFirstAcceptable = 0x1;
inline constexpr std::uint32_t kShellFirstAcceptableFromRandom = 0x2;
// Refuse when the shell's edge is a surface edge.
inline constexpr std::uint32_t kShellRefuseSurfaceEdge = 0x4;
// Shell search (only without kShellRefuseSurfaceEdge): refuse when a face around the edge
// is a surface triangle. Face operators: a face that is a stored surface triangle
// without split sides is neither swapped nor split.
inline constexpr std::uint32_t kShellRefuseSurfaceFace = 0x8;
// Refuse when the shell's edge is in the kernel's edge work set.
inline constexpr std::uint32_t kShellRefuseWorkSetEdge = 0x10;
// New tetrahedra may not hold an edge of the kernel's edge key table...
inline constexpr std::uint32_t kShellRefuseKeyEdge = 0x20;
// ... nor a face of its triangle key table.
inline constexpr std::uint32_t kShellRefuseKeyFace = 0x40;
// A surface edge may be flipped with its two surface triangles; lifts the same-domain rule.
inline constexpr std::uint32_t kShellFlipSurfaceEdge = 0x80;
// Defect counts per tetrahedron: edges between two surface vertices that are not mesh
// edges, and faces that are surface triangles beyond the first. No new tetrahedra may
// hold more defects in total than the old ones.
inline constexpr std::uint32_t kShellCountEdgeDefects = 0x100;
inline constexpr std::uint32_t kShellCountFaceDefects = 0x200;
// The kernel's squared upper and lower volume edge-length bounds apply to new edges.
inline constexpr std::uint32_t kShellUpperEdgeLength = 0x400;
inline constexpr std::uint32_t kShellLowerEdgeLength = 0x800;

// Shells never exceed this many ring vertices.
inline constexpr int kShellMaxRingLimit = 11;

// The search mode the shell search runs: mode 3 behaves as mode 1.
inline std::uint32_t EffectiveSearchMode(const ShellSwapOptions& o) {
  const std::uint32_t mode = o.flags & kShellSearchModeMask;
  return mode == 3 ? kShellFirstAcceptable : mode;
}

// The maximum ring the shell search applies.
inline int EffectiveMaxRing(const ShellSwapOptions& o) { return std::min<int>(o.maxRing, kShellMaxRingLimit); }

}  // namespace kyt::kernel
