#pragma once
// The records of the regular volume fill: the context every routine of the fill is
// handed and the front records it advances.
#include <cstdint>

#include "foundation/compression/spatial_order.hpp"
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::volume::Regular {

// The default of `RegularContext::curveOrderFloor`.
inline constexpr int kCurveOrderTetraFloor = kernel::kCurveOrderTetraFloor;

// The kernel and its three tetrahedron byte stamps, taken in the order s, s + 1, s + 2
// from the kernel's `mesh.insideStamp`, `mesh.middleStamp` and `mesh.outsideStamp`:
// inside marks a tetrahedron of a finite domain not yet accepted, closed one of an
// infinite domain or one the fill has accepted; the spare stamp is never read.
struct RegularContext {
  kernel::Kernel* kernel = nullptr;
  int inside = 0;
  int spare = 0;
  int closed = 0;
  // Before kernel version 6, the largest ratio between the sizes of a 3D size
  // constraint's vertex; 0 leaves it uncapped. Nothing in the library sets it.
  double anisotropyLimit = 0.0;
  // Live tetrahedra from which the fill takes its front in Hilbert-curve order; below, the
  // front keeps the order it was built in.
  int curveOrderFloor = kCurveOrderTetraFloor;
};

// Flags of a front record.
inline constexpr std::uint8_t kRecordFiltered = 0x01;  // the point fell on an existing vertex
inline constexpr std::uint8_t kRecordVisited = 0x02;   // scratch of the candidate filter
inline constexpr std::uint8_t kRecordInserted = 0x04;  // the vertex is in the mesh
inline constexpr std::uint8_t kRecordRejected = 0x08;  // rejected for good
inline constexpr std::uint8_t kRecordClosed = 0x10;

// One face of the front: one cache line, since every sweep of the fill walks the whole
// front. The size at the point is the record's own on an isotropic kernel; an
// anisotropic one keeps the point's whole size record in an array beside the records,
// entry i for record i (see `FilterCandidates`).
struct FrontRecord {
  int a, b, c;           // in the face-table order of the face in its front tetrahedron
  int frontTetra;        // the tetrahedron on the side being filled, when the record was made
  double point[3];       // the candidate point, kernel coordinates
  double size;           // the size at the point, isotropic kernel (else 0)
  int outsideTetra;      // a closed or infinite-domain tetrahedron across the face, else 0
  int vertex;            // the vertex standing for the point
  std::uint16_t generation;
  std::uint8_t frontFace;    // 1..4
  std::uint8_t outsideFace;  // 0..4, 0 without an outside tetrahedron
  std::uint8_t flags;
};
static_assert(sizeof(FrontRecord) == 64);

}  // namespace kyt::volume::Regular
