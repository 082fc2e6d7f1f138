#pragma once
// The regular volume fill: the context every routine of the fill is handed, the front
// records it advances, and the fill itself (a front of faces proposes ideal points, the
// points are thinned, inserted by Delaunay cavities, and the tetrahedra good enough
// behind the front are closed).
#include <cstdint>

#include "foundation/kernel/kernel_fwd.hpp"
#include "foundation/metric/flagged_size_record.hpp"

namespace kyt::volume::Regular {

// The kernel and its three tetrahedron byte stamps, taken in the order s, s + 1, s + 2
// from the kernel's `mesh.insideStamp`, `mesh.middleStamp` and `mesh.outsideStamp`:
// inside marks a tetrahedron of a finite domain not yet accepted, closed one of an
// infinite domain or one the fill has accepted; the spare stamp is never read.
struct RegularContext {
  kernel::Kernel* kernel = nullptr;
  int inside = 0;
  int spare = 0;
  int closed = 0;
};

// Flags of a front record.
inline constexpr std::uint8_t kRecordFiltered = 0x01;  // the point fell on an existing vertex
inline constexpr std::uint8_t kRecordVisited = 0x02;   // scratch of the candidate filter
inline constexpr std::uint8_t kRecordInserted = 0x04;  // the vertex is in the mesh
inline constexpr std::uint8_t kRecordRejected = 0x08;  // rejected for good
inline constexpr std::uint8_t kRecordClosed = 0x10;

// One face of the front.
struct FrontRecord {
  int a, b, c;           // in the face-table order of the face in its front tetrahedron
  int frontTetra;        // the tetrahedron on the side being filled, when the record was made
  double point[3];       // the candidate point, kernel coordinates
  kernel::FlaggedSizeRecord size;  // the size at the point (isotropic: first double)
  int outsideTetra;      // a closed or infinite-domain tetrahedron across the face, else 0
  int vertex;            // the vertex standing for the point
  std::uint16_t generation;
  std::uint8_t frontFace;    // 1..4
  std::uint8_t outsideFace;  // 0..4, 0 without an outside tetrahedron
  std::uint8_t flags;
};

}  // namespace kyt::volume::Regular

namespace kyt::volume::Regular {

// The parameters `RegularMode` selects: enforcement runs for generations from `start`,
// every one up to `denseLimit`, then those that are multiples of `sparsePeriod`; a
// record of generation g is accepted behind the front with threshold entry
// min(g, thresholdCount - 1) (metric lengths).
struct RegularModeParameters {
  int start;
  int denseLimit;
  int sparsePeriod;
  int thresholdCount;
  const double* factors;  // thresholdCount factors, each threshold sqrt(2) times its factor
  bool enforce;
};

// Modes 0 to 3 and any other value; `isotropic` is the kernel's metric kind 1.
RegularModeParameters ModeParameters(int mode, bool isotropic);
// The threshold of a record of generation g.
double AcceptanceThreshold(const RegularModeParameters& mode, int generation);
// Whether the front enforcement tries a record of generation g after `failures` failed
// enforcements, the limit being `limit`.
bool IsSelectedForEnforcement(const RegularModeParameters& mode, int generation, int failures, int limit);

// Fills the domains to keep with vertices following the volume size field, by the
// regular hybrid frontal-Delaunay insertion, within the tetrahedra stamped `inside`.
// 0; -5 when an array or list cannot grow; any other non-zero code of a kernel routine
// it calls, as it came. Every work array is released on every exit.
int InsertVolumeVertices(const RegularContext& context);

}  // namespace kyt::volume::Regular
