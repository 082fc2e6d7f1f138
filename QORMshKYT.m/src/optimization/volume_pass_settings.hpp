#pragma once
// The settings of one call of the volume optimizer's pass loop: the six operator records
// and the pass options, and the sixteen fixed templates that a caller copies.
//
// Record 0: the centroid insertion of the insert phase (and the cavity operations of the
// quality-band and repair routines); record 1: the re-star phase; record 2: edge-shell and
// face swaps; record 3: ball builds and moves of ordinary vertices; record 4: the same for
// boundary-layer vertices; record 5: ball collapses.
#include <cstdint>

#include "kernel/operations/ball_operator_criteria.hpp"
#include "kernel/operations/shell_swap_options.hpp"

namespace kyt::volume {

using kernel::BallOperatorCriteria;
using kernel::ShellSwapOptions;

// Pass options.
inline constexpr int kPassMove = 0x01;          // optimise the ball of each vertex
inline constexpr int kPassCollapse = 0x02;      // collapse the ball of each vertex (move phase)
inline constexpr int kPassRestar = 0x04;        // re-star phase
inline constexpr int kPassInsert = 0x08;        // centroid insertion; also allows edge splits and band insertion
inline constexpr int kPassSwapAllEdges = 0x10;  // swap phase over the six edge shells
inline constexpr int kPassSwapEdges = 0x20;     // edge shells; without 0x10 only surface-to-surface edges
inline constexpr int kPassSwapFaces = 0x40;     // swap phase over the four faces
inline constexpr int kPassNoCompression = 0x80; // entity ids stay stable

// Option-word bits set by the entry points and the schedule. A and B: first and second
// over-constrained handling; D: edge-length bounds; E: keep complexes unsmoothed.
inline constexpr std::uint32_t kCavityOverconstrainedA = 0x1000;  // records 0 and 1
inline constexpr std::uint32_t kCavityOverconstrainedB = 0x2000;
inline constexpr std::uint32_t kCavityEdgeLengthBounds = 0x4000 | 0x8000;  // record 0 only
inline constexpr std::uint32_t kShellOverconstrainedA = 0x100;  // record 2
inline constexpr std::uint32_t kShellOverconstrainedB = 0x200;
inline constexpr std::uint32_t kShellEdgeLengthBounds = 0x400 | 0x800;
inline constexpr std::uint32_t kBallOverconstrainedA = 0x40;  // records 3, 4 and 5
inline constexpr std::uint32_t kBallOverconstrainedB = 0x80;
inline constexpr std::uint32_t kBallEdgeLengthBounds = 0x100 | 0x200;
inline constexpr std::uint32_t kBallKeepComplexes = 0x1000;  // records 3 and 4 only

struct VolumePassSettings {
  BallOperatorCriteria insertion;  // record 0
  BallOperatorCriteria restar;     // record 1
  ShellSwapOptions swap;           // record 2
  BallOperatorCriteria move;       // record 3
  BallOperatorCriteria layerMove;  // record 4
  BallOperatorCriteria collapse;   // record 5
  int passOptions = 0;
};

// Sets the A bits of all six records from the low bit of `a` and the B bits from the low
// bit of `b`; a clear low bit clears them.
void SetOverconstrainedBits(VolumePassSettings& table, int a, int b);

namespace detail {

inline constexpr int kNoLimit = 2147483647;

// Records 0 and 1 share their ints and option word; c5 and c6 of record 0 come from the
// template.
constexpr BallOperatorCriteria CavityRecord(double minVolume, double qualityFactor, double qualitySkipBound) {
  return BallOperatorCriteria{.minVolume = minVolume,
                              .qualityFactor = qualityFactor,
                              .qualitySkipBound = qualitySkipBound,
                              .growthQualityBound = 1.0,
                              .unused10 = kNoLimit,
                              .maxRemovals = kNoLimit,
                              .maxAdditions = kNoLimit,
                              .options = 0x303f8};
}

constexpr ShellSwapOptions SwapRecord(double qualityFactor, double qualityTarget, int maxRing) {
  return ShellSwapOptions{.volumeFloor = 1e-8,
                          .qualityFactor = qualityFactor,
                          .qualityTarget = qualityTarget,
                          .minRing = 3,
                          .maxRing = maxRing,
                          .flags = 0x301c};
}

constexpr BallOperatorCriteria BallRecord(double qualityFactor, double qualitySkipBound) {
  return BallOperatorCriteria{
      .minVolume = 1e-8, .qualityFactor = qualityFactor, .qualitySkipBound = qualitySkipBound, .options = 0xc3f};
}

struct TemplateRow {
  int passOptions;
  double insertion[2];  // record 0: c5, c6
  double swap[2];       // record 2: c4, c5
  int maxRing;          // record 2: i2
  double move[2], layerMove[2], collapse[2];  // records 3 to 5: c5, c6
  double insertionMinVolume = 1e-8;
};

constexpr VolumePassSettings MakeTemplate(const TemplateRow& r) {
  return VolumePassSettings{
      CavityRecord(r.insertionMinVolume, r.insertion[0], r.insertion[1]),
      CavityRecord(1e-8, 1.01, 0.0),
      SwapRecord(r.swap[0], r.swap[1], r.maxRing),
      BallRecord(r.move[0], r.move[1]),
      BallRecord(r.layerMove[0], r.layerMove[1]),
      BallRecord(r.collapse[0], r.collapse[1]),
      r.passOptions,
  };
}

}  // namespace detail

// The sixteen templates.
inline constexpr VolumePassSettings PassStart =
    detail::MakeTemplate({0x11, {1.0, 0}, {1.01, 0.5}, 6, {1.01, 0.5}, {1.01, 0.1}, {1.01, 0.5}});
inline constexpr VolumePassSettings PassStartAniso =
    detail::MakeTemplate({0x10, {1.0, 0}, {1.01, 0.5}, 6, {1.01, 0.5}, {1.01, 0.1}, {1.01, 0.5}});
inline constexpr VolumePassSettings PassBand =
    detail::MakeTemplate({0x5f, {1.0, 0}, {1.0, 0}, 6, {1.0, 0.5}, {1.0, 0.1}, {1.0, 0.5}, 1e-12});
inline constexpr VolumePassSettings PassRepair =
    detail::MakeTemplate({0x5f, {0, 0}, {1.01, 0.1}, 12, {0.1, 0}, {0.1, 0}, {0.1, 0}});
inline constexpr VolumePassSettings PassSmooth =
    detail::MakeTemplate({0x1b, {1.0, 0.4}, {1.001, 0.5}, 6, {1.001, 0.5}, {1.001, 0.25}, {1.0, 0.5}});
inline constexpr VolumePassSettings PassSmoothAniso =
    detail::MakeTemplate({0x1b, {2.0, 0.4}, {1.0, 0.5}, 6, {1.01, 0.5}, {1.01, 0.25}, {2.0, 0.5}});
inline constexpr VolumePassSettings PassComplexes =
    detail::MakeTemplate({0x11, {1.0, 0.1}, {1.001, 0.5}, 6, {1.001, 0.1}, {1.001, 0.1}, {1.0, 0.1}});
inline constexpr VolumePassSettings PassComplexesAniso =
    detail::MakeTemplate({0x11, {2.0, 0.1}, {1.001, 0.5}, 6, {1.001, 0.1}, {1.001, 0.1}, {2.0, 0.1}});
inline constexpr VolumePassSettings PassClosing4 =
    detail::MakeTemplate({0x11, {1.0, 0}, {1.02, 0.5}, 6, {1.02, 0.77}, {1.02, 0.25}, {1.02, 0.77}});
inline constexpr VolumePassSettings PassClosing4Aniso =
    detail::MakeTemplate({0x13, {1.0, 0}, {1.02, 0.5}, 6, {1.02, 0.77}, {1.02, 0.25}, {1.02, 0.77}});
inline constexpr VolumePassSettings PassSmooth5 =
    detail::MakeTemplate({0x1b, {1.0, 0.7}, {1.0, 0.7}, 6, {1.0, 0.7}, {1.0, 0.25}, {1.0, 0.7}});
inline constexpr VolumePassSettings PassSmooth5Aniso =
    detail::MakeTemplate({0x1b, {2.0, 0.9}, {1.0, 0.9}, 6, {1.0, 0.9}, {1.0, 0.25}, {2.0, 0.9}});
inline constexpr VolumePassSettings PassClosing5 =
    detail::MakeTemplate({0x11, {1.0, 0}, {1.01, 0.8}, 6, {1.01, 0.8}, {1.01, 0.25}, {1.01, 0.8}});
inline constexpr VolumePassSettings PassClosing5Aniso =
    detail::MakeTemplate({0x13, {1.0, 0}, {1.01, 0.8}, 6, {1.01, 0.8}, {1.01, 0.25}, {1.01, 0.8}});
inline constexpr VolumePassSettings PassWrap =
    detail::MakeTemplate({0x50, {1.01, 0}, {1.01, 0.5}, 6, {1.05, 0.5}, {1.01, 0.1}, {1.01, 0.5}});
inline constexpr VolumePassSettings PassInsertion =
    detail::MakeTemplate({0x10, {1.0, 0}, {10.0, 0.001}, 6, {1.01, 0.5}, {1.01, 0.1}, {1.01, 0.5}});

// The threshold of a phase from its settings value: 0 or less means 1.0; otherwise the
// value, divided by (VolumeGradation - 1) when VolumeGradation is above 2.
double PhaseThreshold(double value, double volumeGradation);

}  // namespace kyt::volume
