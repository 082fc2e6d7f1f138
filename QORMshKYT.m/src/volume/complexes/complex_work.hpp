#pragma once
// The work record of the complex insertion engine and the operator settings its strategies
// hand to the local operators.
//
// One record serves one complex at a time (`complex`, with its vertices loaded in
// `vertices`); the strategies share its containers, so none of them allocates in the common
// case. The record is built by ComplexInserter::InitWork and released by
// ComplexInserter::ReleaseWork; the conformization builds one alone the same way.
#include <cstdint>
#include <vector>

#include "foundation/connectivity/work_lists.hpp"
#include "foundation/kernel/kernel_fwd.hpp"
#include "kernel/operations/ball_operator_criteria.hpp"
#include "kernel/operations/kernel_ref.hpp"
#include "kernel/operations/segment_walk/segment_walker.hpp"
#include "kernel/operations/shell_swap_options.hpp"

namespace kyt::kernel {
struct IntList;
struct KeyTable1;
struct ShellSwapper;
struct IndexMap;
}  // namespace kyt::kernel

namespace kyt::volume {

// Capacities of the record's containers.
inline constexpr int kComplexListCapacity = 10;
inline constexpr int kComplexSetSize = 100;      // buckets and entries of the tetra and face sets
inline constexpr int kComplexSmallSetSize = 10;  // ... of the protected vertices and candidates
inline constexpr int kComplexOperatorCapacity = 100;

// Shell option words of the strategies: surface edges and faces and the work-set edges
// are left alone; the key form also refuses candidates holding an edge or a triangle of
// the kernel's key tables, so that a forced swap cannot bring a removed edge back.
inline constexpr std::uint32_t kComplexShellBits = 0x301C;
inline constexpr std::uint32_t kComplexShellKeyBits = 0x307C;
// Option word of the ball operators (build, collapse, move).
inline constexpr std::uint32_t kComplexBallBits = 0xC3E;

// Ball options: volume floor 1e-8, nothing else.
inline kernel::BallOperatorCriteria ComplexBallOptions() {
  return kernel::BallOperatorCriteria{.minVolume = 1e-8, .options = kComplexBallBits};
}
// Shell options: volume floor 1e-8, then the improvement factor f (0: any valid
// re-triangulation), the quality g at which a shell is left alone (0: none) and a surface
// count that is always 0; rings of 3 to 6 vertices.
inline kernel::ShellSwapOptions ComplexShellOptions(double f, double g, std::uint32_t bits) {
  return kernel::ShellSwapOptions{.volumeFloor = 1e-8,
                                  .qualityFactor = f,
                                  .qualityTarget = g,
                                  .minSurfaceCount = 0.0,
                                  .minRing = 3,
                                  .maxRing = 6,
                                  .flags = bits};
}

// Builds the ball of v on `ball` under the ball options: open balls allowed or not,
// restricted to the byte stamp `mark` (0: any), with the caller's extra flag bits. 0 or
// the code of the ball construction; built = 1 when built.
int BuildVertexBall(kernel::KernelWorkLists& ball, int v, bool mayBeOpen, std::uint8_t extraFlags, int mark,
                    int* built);

// The tetrahedron a built ball recorded beside its i-th vertex when it is still live and
// holds both the centre and `other`, else 0 (a shell then finds its own start).
int BallSeed(const kernel::KernelWorkLists& ball, int i, int centre, int other);
// One shell swap of edge (a, b) from `seed` (0: found from a), keeping to the byte stamp
// `mark` (0: any); swapped = 1 when the shell was replaced. 0 or the shell's code.
int SwapEdge(kernel::ShellSwapper& shell, int a, int b, int seed, int mark, const kernel::ShellSwapOptions& options,
             int* swapped);

struct ComplexWork {
  kernel::Kernel* kernel = nullptr;
  int complex = 0;          // the current complex
  int conflictComplex = 0;  // an inserted complex the recovery would have to break, or 0
  int newVertex = 0;        // the centre made by the last centroid insertion
  kernel::IntList* vertices = nullptr;  // the current complex's vertices, in stored order
  kernel::KeyTable1* tetraSet = nullptr;  // tetrahedra collected for the complex, insertion order
  kernel::KeyTable1* faceSet = nullptr;   // local faces found present in the mesh
  kernel::IntList* tetras = nullptr;      // the tetra set as a list, for recording
  kernel::KeyTable1* protectedVertices = nullptr;  // never swapped away from a removed vertex
  int tetraMark = 0;  // byte stamp the operators keep to (0: every tetrahedron)
  // When set and the current complex is a pyramid, RemoveInnerVertices also removes the
  // plain volume vertices (kind 6) that belong to no complex and lie strictly inside it
  // or shut a base triangle off from the apex. Only the surface quad stage sets it: the
  // fill between a quad and its apex carries no constraint there, while elsewhere a
  // kind-6 vertex may be a centre a complex relies on.
  bool removeFillInPyramid = false;
  // Kind-6 vertices that rule never removes although no complex holds them (the stage's
  // apexes waiting for their pyramid), sorted; not owned, may be null.
  const std::vector<int>* keptFill = nullptr;
  // Swap settings of the shell options: improvement factor f, good-enough quality g and a
  // third value that stays 0.
  double improvementFactor = 0.0;
  double goodEnoughQuality = 0.0;
  double thirdSetting = 0.0;
  // Ball bundles: 0 vertex removal, 1 swaps around a vertex, 2 the inner-vertex search,
  // 3 the point insertions.
  kernel::KernelWorkLists balls[4] = {};
  // Shell swappers: 0 vertex removal, 1 swaps around a vertex, 2 edge recovery, 3 the
  // point insertions, 4 the forced edge removal.
  kernel::ShellSwapper* shells[5] = {};
  kernel::IndexMap* cavities[2] = {};
  kernel::KernelRef faceRef{nullptr};   // the face swaps and splits
  kernel::KernelRef spareRef{nullptr};
  kernel::KernelMesh::SegmentWalker walker;  // holds its own kernel pointer
  kernel::IntList* splitPoints = nullptr;  // points inserted along the current edge
  kernel::IntList* starList = nullptr;     // tetrahedra to re-star around a centre
  kernel::IntList* faceVertices = nullptr; // one local face's vertices
  kernel::IntList* scratch = nullptr;      // FindComplexFace's scratch
  kernel::IntList* spareList = nullptr;
  kernel::KeyTable1* spareSet = nullptr;      // 100/100
  kernel::KeyTable1* candidateSet = nullptr;  // 10/10: vertices RemoveInnerVertices may remove
};

}  // namespace kyt::volume
