#pragma once
// The gap-boundary optimizer's context: the wrap context's whole-triangle classes in two
// copies (committed and working) and the gap-boundary edges in two bit sets, with room
// for the entities the optimizer's operators add while it runs.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/kernel/kernel_fwd.hpp"
#include "surface/wrapping/model/wrap_classes.hpp"

namespace kyt::kernel::NewWrap {

class WrapContext;

struct GapBoundaryContext {
  // The room kept for `count` entities: count + 11 + count / 20.
  static constexpr int CapacityFor(int count) { return count + 11 + count / 20; }

  GapBoundaryContext() = default;
  // From the wrap context's whole-triangle classes (both copies) with the gap-boundary
  // edges marked (MarkGapBoundaryEdges); a missing wrap context leaves every array empty.
  // Defined with the class operations; std::bad_alloc.
  GapBoundaryContext(Kernel& k, const WrapContext* wrap);
  ~GapBoundaryContext();
  GapBoundaryContext(const GapBoundaryContext&) = delete;
  GapBoundaryContext& operator=(const GapBoundaryContext&) = delete;

  Kernel* kernel = nullptr;
  int tetraCount = 0;
  int tetraCapacity = 0;
  int triangleCount = 0;
  int triangleCapacity = 0;
  int vertexCount = 0;
  int vertexCapacity = 0;
  double objective = 0.0;
  double accumulatedGain = 0.0;
  // triangleCapacity + 1 entries each, from the wrap context's whole-triangle classes
  // (Unclassified past its count); kernel allocator.
  int* committedTriangleClasses = nullptr;
  int* workingTriangleClasses = nullptr;
  // One bit per kernel edge, committed and working: edge e is bit (e - 1) % 32 of word
  // (e - 1) / 32; read and written through the three helpers below.
  std::vector<std::uint32_t> committedGapEdges;
  std::vector<std::uint32_t> workingGapEdges;
  // From the wrap context.
  double gapSize = 0.0;
  double optimizationEffort = 0.0;
  std::uint8_t skipArtificialTriangles = 0;
  NewWrapMode mode = NewWrapMode::External;

  // Sizes both bit sets to the kernel's edge count, cleared, and sets in both the bit of
  // every edge between surface vertices that joins exactly two triangles, one of
  // committed class OptimizedGap or Gap and the other not. Builds and frees the kernel's
  // edge-to-triangle lists: their build's result.
  int MarkGapBoundaryEdges();
  // The optimizer's two state changes, defined with it. Restart: the working classes (ids
  // 0 to the kernel's triangle count) and bit set become the committed ones, gain 0.
  // Commit: with a positive gain g the working state becomes the committed one, the
  // objective drops by g and the gain is 0; returns g / objective (1 for objective 0),
  // else 0 with nothing changed.
  void Restart();
  double Commit();

  static std::size_t EdgeBitWords(int edgeCount) {
    return edgeCount > 0 ? (static_cast<std::size_t>(edgeCount) + 31) / 32 : 0;
  }
  static bool HasEdgeBit(const std::vector<std::uint32_t>& bits, int e) {
    const std::size_t i = static_cast<std::size_t>(e - 1);
    return e >= 1 && i / 32 < bits.size() && ((bits[i / 32] >> (i % 32)) & 1u) != 0;
  }
  // e must lie within the set (1 <= e <= 32 x its words).
  static void SetEdgeBit(std::vector<std::uint32_t>& bits, int e, bool on) {
    const std::size_t i = static_cast<std::size_t>(e - 1);
    const std::uint32_t bit = 1u << (i % 32);
    bits[i / 32] = on ? (bits[i / 32] | bit) : (bits[i / 32] & ~bit);
  }
};

}  // namespace kyt::kernel::NewWrap
