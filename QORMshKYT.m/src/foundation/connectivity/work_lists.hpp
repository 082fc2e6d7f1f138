#pragma once
// The work-list bundle of one local mesh operator (ball building, collapse, move): the
// lists, key tables and counters it reuses for every ball. Embedded in the operator's
// state: Create once, Clear between balls, Free at the end.
#include <cstdint>

#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {

struct IntList;
struct DoubleList;
struct KeyTable1;
struct KeyTable2;
struct KeyTable3;

// Bits of KernelWorkLists::flags.
inline constexpr std::uint8_t kBallMayBeOpen = 0x01;     // set by the caller
inline constexpr std::uint8_t kBallIsOpen = 0x02;        // set by the ball construction
inline constexpr std::uint8_t kBallIsComplete = 0x04;    // set by the ball construction
inline constexpr std::uint8_t kBallRecordFailures = 0x08; // set by the caller: fill failedTetras

struct KernelWorkLists {
  Kernel* kernel;
  // Six int lists, all of the capacity given at creation.
  IntList* ballTetras;        // the ball's tetrahedra in discovery order
  IntList* ballVertices;      // the ball's vertices other than the centre
  IntList* firstSeenTetras;   // parallel to ballVertices: tetrahedron each was first met in
  IntList* scratch;           // the centre's edges during a collapse, or a tetra work list
  IntList* complexVertices;   // vertices of a volume complex
  IntList* failedTetras;      // tetrahedron that made the last rejected candidate fail
  // New volumes and qualities of the tetrahedra the move operator is about to create.
  DoubleList* newVolumes;
  DoubleList* newQualities;
  KeyTable1* triangleSet;     // 71 buckets, 71 entries
  KeyTable2* outerEdges;      // 111, 111: the ball's outer edges
  KeyTable3* outerFaces;      // 71, 71: the ball's outer faces
  int vertex;                 // the centre
  int startTetra;             // 0: the centre's incident tetrahedron
  int stampFilter;            // non-zero: only tetrahedra with this byte stamp belong
  int tetraLabel;             // non-zero: byte mark written on changed tetrahedra
  int triangleLabel;          // ... on changed triangles
  int edgeLabel;              // ... on changed edges
  int tetraStamp;             // stamps taken by the last ball construction
  int vertexStamp;
  int maxTetra;               // non-zero: a larger tetrahedron id fails the construction
  std::uint8_t flags;         // kBall* bits

  // Fills the bundle for `kernel` with lists of capacity n (at least 1). Throws
  // std::bad_alloc when any member cannot be allocated (n < 1 included); the members
  // already made are released first, so the bundle holds no list then.
  static void Create(KernelWorkLists& bundle, Kernel* kernel, int n);
  // Releases the lists and tables (any may be null) and nulls them; the bundle itself
  // belongs to its owner.
  static void Free(KernelWorkLists& bundle);
  // Empties the eight lists, clears kBallIsOpen and kBallIsComplete, and zeroes vertex,
  // stampFilter and the three labels. startTetra, the stamps, maxTetra, the caller's
  // flag bits and the key tables are kept: an operator that reuses a table clears it.
  static void Clear(KernelWorkLists& bundle);
};

// A bundle owned by its scope: made for the kernel with lists of capacity n, freed on the
// way out.
class OwnedWorkLists {
 public:
  OwnedWorkLists(Kernel& k, int n) { KernelWorkLists::Create(lists, &k, n); }
  ~OwnedWorkLists() { KernelWorkLists::Free(lists); }
  OwnedWorkLists(const OwnedWorkLists&) = delete;
  OwnedWorkLists& operator=(const OwnedWorkLists&) = delete;

  KernelWorkLists lists{};
};

namespace KernelMesh {
// True when the vertex mark of v equals the bundle's vertexStamp; false when the
// bundle has no kernel or the kernel no vertex marks.
bool IsVertexStamped(const KernelWorkLists& bundle, int v);
}  // namespace KernelMesh

}  // namespace kyt::kernel
