#include "kernel/operations/shells/polygon_triangulations.hpp"

#include <array>

namespace kyt::kernel {

namespace {

constexpr int kMax = PolygonTriangulationTables::kMaxPolygon;

constexpr int Choose3(int n) { return n < 3 ? 0 : n * (n - 1) * (n - 2) / 6; }

constexpr int TriangleIndex(int i, int j, int k) {
  // Entries of larger apexes come after the C(k - 1, 3) of the smaller ones; within apex
  // k, the pairs (i, j) run by i, then j, and each smaller first index p has k - 1 - p.
  return Choose3(k - 1) + (i - 1) * (k - 1) - i * (i - 1) / 2 + (j - i - 1);
}

constexpr int Catalan(int n) {
  long long c = 1;
  for (int i = 0; i < n; ++i) c = c * 2 * (2 * i + 1) / (i + 2);
  return static_cast<int>(c);
}

// The sizes the header fixes, from their rules.
constexpr bool SizesHold() {
  int triangulations = 0, entries = 0, words = 0;
  for (int n = 3; n <= kMax; ++n) {
    triangulations += Catalan(n - 2);
    entries += Catalan(n - 2) * (n - 2);
    words += Choose3(n) * ((Catalan(n - 2) + 63) / 64);
  }
  return triangulations == PolygonTriangulationTables::kTriangulations &&
         entries == PolygonTriangulationTables::kEntries && words == PolygonTriangulationTables::kHoldingWords &&
         (Catalan(kMax - 2) + 63) / 64 == PolygonTriangulationTables::kMaxMaskWords;
}
static_assert(SizesHold());

// Fills the tables, whose holding sets start empty. The n-gon's triangulations are listed
// from those of the smaller polygons already in the tables: a sub-polygon's
// triangulations are those of the polygon 1..k of its size with position i renamed to the
// sub-polygon's i-th vertex (the order depends on positions only), and so are their
// sides: a sub-polygon's own sides are sides of the n-gon, or the diagonal it shares with
// the first triangle.
void Fill(PolygonTriangulationTables& t) {
  int e = 0;
  for (int k = 3; k <= kMax; ++k) {
    for (int i = 1; i < k; ++i) {
      for (int j = i + 1; j < k; ++j) {
        t.triangles[e][0] = i;
        t.triangles[e][1] = j;
        t.triangles[e][2] = k;
        ++e;
      }
    }
  }
  std::size_t words = 0;
  for (int n = 0; n <= kMax; ++n) {
    t.triangleCount[n] = Choose3(n);
    t.rangeBegin[n] = t.rangeEnd[n] = 0;
    t.maskWords[n] = n < 3 ? 0 : (Catalan(n - 2) + 63) / 64;
    t.maskBegin[n] = words;
    words += static_cast<std::size_t>(t.triangleCount[n]) * static_cast<std::size_t>(t.maskWords[n]);
  }
  // Per triangulation: the 1-based position of its triangle on the closing side (n, 1).
  // (Its first triangle, (1, 2, j), holds the side (1, 2).)
  std::array<int, PolygonTriangulationTables::kTriangulations> closing{};
  int g = 0;
  e = 0;
  for (int n = 3; n <= kMax; ++n) {
    t.rangeBegin[n] = g;
    for (int j = 3; j <= n; ++j) {
      // Left: 2 .. j (position i is vertex i + 1); right: 1, j .. n (position 1 is vertex
      // 1, position i > 1 is vertex j + i - 2). A side of fewer than three vertices has
      // one empty triangulation, here the range [-1, 0).
      const int left = j - 1, right = n - j + 2;
      const int leftTriangles = left < 3 ? 0 : left - 2;
      const int leftBegin = left < 3 ? -1 : t.rangeBegin[left], leftEnd = left < 3 ? 0 : t.rangeEnd[left];
      const int rightBegin = right < 3 ? -1 : t.rangeBegin[right], rightEnd = right < 3 ? 0 : t.rangeEnd[right];
      // The renamed triangles: toLeft[c], toRight[c] for the sub-polygons' triangle c.
      int toLeft[PolygonTriangulationTables::kTriangleTableSize] = {};
      int toRight[PolygonTriangulationTables::kTriangleTableSize] = {};
      for (int c = 0; c < t.triangleCount[left]; ++c) {
        const int* p = t.triangles[c];
        toLeft[c] = TriangleIndex(p[0] + 1, p[1] + 1, p[2] + 1);
      }
      for (int c = 0; c < t.triangleCount[right]; ++c) {
        const int* p = t.triangles[c];
        auto rename = [j](int i) { return i == 1 ? 1 : j + i - 2; };
        toRight[c] = TriangleIndex(rename(p[0]), rename(p[1]), rename(p[2]));
      }
      for (int l = leftBegin; l < leftEnd; ++l) {
        for (int r = rightBegin; r < rightEnd; ++r, ++g) {
          const std::size_t begin = static_cast<std::size_t>(e);
          t.first[static_cast<std::size_t>(g)] = e;
          // (1, 2, j): the side (1, 2); (2, j), L's closing side; (1, j), R's side (1, 2).
          t.entries[begin] = TriangleIndex(1, 2, j);
          t.adjacency[3 * begin] = -1;
          t.adjacency[3 * begin + 1] = l < 0 ? -2 : 1 + closing[static_cast<std::size_t>(l)];
          t.adjacency[3 * begin + 2] = r < 0 ? -n : 2 + leftTriangles;
          closing[static_cast<std::size_t>(g)] = r < 0 ? 1 : 1 + leftTriangles + closing[static_cast<std::size_t>(r)];
          ++e;
          // A sub-polygon's triangulation s (none when s < 0) appended with its triangles
          // renamed through `to` and its sides through `side`.
          auto append = [&](int s, const int* to, auto side) {
            if (s < 0) return;
            for (int x = t.first[static_cast<std::size_t>(s)]; x <= t.last[static_cast<std::size_t>(s)]; ++x, ++e) {
              t.entries[static_cast<std::size_t>(e)] = to[t.entries[static_cast<std::size_t>(x)]];
              for (int k = 0; k < 3; ++k) {
                t.adjacency[3 * static_cast<std::size_t>(e) + static_cast<std::size_t>(k)] =
                    side(t.adjacency[3 * static_cast<std::size_t>(x) + static_cast<std::size_t>(k)]);
              }
            }
          };
          // L's side s joins vertices s + 1 and s + 2; its closing side is (2, j).
          append(l, toLeft, [&](int across) { return across > 0 ? across + 1 : (across == -left ? 1 : across - 1); });
          // R's side 1 is (1, j); its side s > 1 joins j + s - 2 and j + s - 1; its closing
          // side is (n, 1).
          append(r, toRight, [&](int across) {
            return across > 0 ? across + 1 + leftTriangles
                              : (across == -1 ? 1 : (across == -right ? -n : -(j - across - 2)));
          });
          t.last[static_cast<std::size_t>(g)] = e - 1;
          const int i = g - t.rangeBegin[n];
          for (std::size_t x = begin; x < static_cast<std::size_t>(e); ++x) {
            t.holding[t.maskBegin[n] + static_cast<std::size_t>(t.entries[x]) * static_cast<std::size_t>(t.maskWords[n]) +
                      static_cast<std::size_t>(i / 64)] |= std::uint64_t{1} << (i % 64);
          }
        }
      }
    }
    t.rangeEnd[n] = g;
  }
}

}  // namespace

int PolygonTriangleIndex(int i, int j, int k) { return TriangleIndex(i, j, k); }

const PolygonTriangulationTables& PolygonTriangulations() {
  // Static storage (zero at load, no heap), filled under the guard of the first call.
  static PolygonTriangulationTables tables;
  static const bool filled = (Fill(tables), true);
  (void)filled;
  return tables;
}

}  // namespace kyt::kernel
