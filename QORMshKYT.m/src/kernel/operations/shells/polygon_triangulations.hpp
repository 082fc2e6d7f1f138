#pragma once
// Every triangulation of the convex polygons of 3 to 11 vertices, over ring positions
// 1..n, in the one order the edge-shell search walks them (the order decides which of
// equally good triangulations wins, where a random start lands and the order of the new
// tetrahedra).
//
// Triangles: the 165 triples (i, j, k), 1 <= i < j < k <= 11, ordered by k, then i, then
// j; the first C(n, 3) of them are exactly the triangles of an n-gon.
//
// Triangulations of the polygon with ascending vertices (c1, ..., cm): by the apex cj of
// the triangle on the side (c1, c2), j = 3..m ascending; per apex every triangulation L
// of (c2, ..., cj) (outer loop) with every triangulation R of (c1, cj, ..., cm) (inner
// loop), listed as (c1, c2, cj), then L's triangles, then R's. A polygon of fewer than
// three vertices has one empty triangulation.
//
// Built once, on first use (thread-safe), from these rules, in static storage (no heap).
#include <array>
#include <cstddef>
#include <cstdint>

namespace kyt::kernel {

struct PolygonTriangulationTables {
  static constexpr int kMaxPolygon = 11;
  static constexpr int kTriangleTableSize = 165;  // C(11, 3)
  // Sizes of the flat lists below, summed over n = 3..11 (checked where they are built).
  static constexpr int kTriangulations = 6917;     // Catalan(n - 2)
  static constexpr int kEntries = 59279;           // Catalan(n - 2) (n - 2)
  static constexpr int kHoldingWords = 16126;      // C(n, 3) ceil(Catalan(n - 2) / 64)

  // Ring positions (x < y < z) of triangle-table entry t (0-based).
  int triangles[kTriangleTableSize][3];
  // C(n, 3) for n = 0..11: the number of triangles an n-gon draws from.
  int triangleCount[kMaxPolygon + 1];
  // Global triangulation indices [rangeBegin[n], rangeEnd[n]) of the n-gon, n = 3..11
  // (0 for smaller n).
  int rangeBegin[kMaxPolygon + 1];
  int rangeEnd[kMaxPolygon + 1];
  // Per global triangulation: the closed range [first, last] of its entries in the flat
  // lists below; consecutive triangulations follow each other without gaps.
  std::array<int, kTriangulations> first;
  std::array<int, kTriangulations> last;
  // Flat list: triangle-table index (0-based) of each entry.
  std::array<int, kEntries> entries;
  // Parallel to `entries`, three per entry for the sides (x, y), (y, z), (z, x): a
  // positive value is the 1-based position, within the same triangulation, of the triangle
  // across that side (the side is a diagonal); -s names polygon side s, which joins ring
  // positions s and s + 1 (side n joins n and 1).
  std::array<int, 3 * kEntries> adjacency;
  // Per polygon size n = 3..11 and triangle-table entry t < C(n, 3): the set of the n-gon's
  // triangulations that hold t, maskWords[n] words of 64 bits, bit i for the global index
  // rangeBegin[n] + i. A search refuses every triangulation of a refused triangle at once.
  static constexpr int kMaxMaskWords = 76;  // 4,862 triangulations of the 11-gon
  int maskWords[kMaxPolygon + 1];
  std::array<std::uint64_t, kHoldingWords> holding;
  std::size_t maskBegin[kMaxPolygon + 1];

  int TriangulationCount(int n) const { return rangeEnd[n] - rangeBegin[n]; }
  int TotalTriangulations() const { return kTriangulations; }
  const std::uint64_t* TriangulationsHolding(int n, int t) const {
    return holding.data() + maskBegin[n] + static_cast<std::size_t>(t) * static_cast<std::size_t>(maskWords[n]);
  }
  // Triangles per triangulation of the n-gon.
  static int TrianglesPerTriangulation(int n) { return n - 2; }
};

// The tables, built on the first call.
const PolygonTriangulationTables& PolygonTriangulations();

// Triangle-table index (0-based) of ring positions i < j < k (1-based, k <= 11).
int PolygonTriangleIndex(int i, int j, int k);

}  // namespace kyt::kernel
