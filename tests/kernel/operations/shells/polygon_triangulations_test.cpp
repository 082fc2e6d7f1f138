// The generated polygon triangulation tables: counts, ranges, the listing order and the
// adjacency that the commit wires neighbours from.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <set>
#include <vector>

#include "kernel/operations/shells/polygon_triangulations.hpp"

namespace kyt::kernel {
namespace {

using Tri = std::array<int, 3>;

std::vector<Tri> TrianglesOf(const PolygonTriangulationTables& tab, int g) {
  std::vector<Tri> out;
  for (int e = tab.first[g]; e <= tab.last[g]; ++e) {
    const int* p = tab.triangles[tab.entries[e]];
    out.push_back({p[0], p[1], p[2]});
  }
  return out;
}

TEST(PolygonTriangulations, CountsAndRangesPerPolygonSize) {
  const PolygonTriangulationTables& tab = PolygonTriangulations();
  const int choose3[12] = {0, 0, 0, 1, 4, 10, 20, 35, 56, 84, 120, 165};
  const int begins[12] = {0, 0, 0, 0, 1, 3, 8, 22, 64, 196, 625, 2055};
  const int ends[12] = {0, 0, 0, 1, 3, 8, 22, 64, 196, 625, 2055, 6917};
  for (int n = 0; n <= 11; ++n) {
    EXPECT_EQ(tab.triangleCount[n], choose3[n]) << n;
    if (n < 3) continue;
    EXPECT_EQ(tab.rangeBegin[n], begins[n]) << n;
    EXPECT_EQ(tab.rangeEnd[n], ends[n]) << n;
  }
  EXPECT_EQ(tab.TotalTriangulations(), 6917);
  // Closed ranges into the flat list follow each other without gaps, n - 2 per polygon.
  int expectFirst = 0;
  for (int n = 3; n <= 11; ++n) {
    for (int g = tab.rangeBegin[n]; g < tab.rangeEnd[n]; ++g) {
      ASSERT_EQ(tab.first[g], expectFirst) << g;
      ASSERT_EQ(tab.last[g] - tab.first[g] + 1, n - 2) << g;
      expectFirst = tab.last[g] + 1;
    }
  }
  EXPECT_EQ(static_cast<int>(tab.entries.size()), expectFirst);
  EXPECT_EQ(tab.adjacency.size(), 3 * tab.entries.size());
}

TEST(PolygonTriangulations, TriangleTableRunsByApexThenFirstThenSecond) {
  const PolygonTriangulationTables& tab = PolygonTriangulations();
  const Tri head[11] = {{1, 2, 3}, {1, 2, 4}, {1, 3, 4}, {2, 3, 4}, {1, 2, 5}, {1, 3, 5},
                        {1, 4, 5}, {2, 3, 5}, {2, 4, 5}, {3, 4, 5}, {1, 2, 6}};
  for (int t = 0; t < 11; ++t) {
    EXPECT_EQ((Tri{tab.triangles[t][0], tab.triangles[t][1], tab.triangles[t][2]}), head[t]) << t;
  }
  for (int t = 0; t < 165; ++t) {
    const int* p = tab.triangles[t];
    EXPECT_EQ(PolygonTriangleIndex(p[0], p[1], p[2]), t);
    // The first C(n, 3) entries are exactly the triangles of the n-gon.
    for (int n = 3; n <= 11; ++n) EXPECT_EQ(t < tab.triangleCount[n], p[2] <= n) << t << " " << n;
  }
}

TEST(PolygonTriangulations, PentagonOrderIsTheListedOne) {
  const PolygonTriangulationTables& tab = PolygonTriangulations();
  const std::vector<std::vector<Tri>> expected = {
      {{1, 2, 3}, {1, 3, 4}, {1, 4, 5}}, {{1, 2, 3}, {1, 3, 5}, {3, 4, 5}}, {{1, 2, 4}, {2, 3, 4}, {1, 4, 5}},
      {{1, 2, 5}, {2, 3, 4}, {2, 4, 5}}, {{1, 2, 5}, {2, 3, 5}, {3, 4, 5}}};
  for (int s = 0; s < 5; ++s) EXPECT_EQ(TrianglesOf(tab, tab.rangeBegin[5] + s), expected[s]) << s;
  // The square: the diagonal (1, 3) first, then (2, 4).
  EXPECT_EQ(TrianglesOf(tab, 1), (std::vector<Tri>{{1, 2, 3}, {1, 3, 4}}));
  EXPECT_EQ(TrianglesOf(tab, 2), (std::vector<Tri>{{1, 2, 4}, {2, 3, 4}}));
}

// The listing rule, written out directly: by the apex cj of the triangle on (c1, c2), then
// every triangulation of (c2 .. cj) with every one of (c1, cj .. cm).
std::vector<std::vector<Tri>> ListByTheRule(const std::vector<int>& c) {
  const int m = static_cast<int>(c.size());
  if (m < 3) return {{}};
  std::vector<std::vector<Tri>> out;
  for (int j = 3; j <= m; ++j) {
    const std::vector<int> left(c.begin() + 1, c.begin() + j);
    std::vector<int> right{c[0]};
    right.insert(right.end(), c.begin() + j - 1, c.end());
    for (const std::vector<Tri>& l : ListByTheRule(left)) {
      for (const std::vector<Tri>& r : ListByTheRule(right)) {
        std::vector<Tri> t{{c[0], c[1], c[j - 1]}};
        t.insert(t.end(), l.begin(), l.end());
        t.insert(t.end(), r.begin(), r.end());
        out.push_back(t);
      }
    }
  }
  return out;
}

// Every polygon size, triangle for triangle, in the listed order: the tables are built
// from the smaller polygons' lists, so a slip there would reorder the larger ones.
TEST(PolygonTriangulations, EveryPolygonFollowsTheListingRule) {
  const PolygonTriangulationTables& tab = PolygonTriangulations();
  for (int n = 3; n <= 11; ++n) {
    std::vector<int> ring(n);
    for (int i = 0; i < n; ++i) ring[i] = i + 1;
    const std::vector<std::vector<Tri>> expected = ListByTheRule(ring);
    ASSERT_EQ(static_cast<int>(expected.size()), tab.TriangulationCount(n)) << n;
    for (int s = 0; s < tab.TriangulationCount(n); ++s) {
      ASSERT_EQ(TrianglesOf(tab, tab.rangeBegin[n] + s), expected[static_cast<std::size_t>(s)]) << n << " " << s;
    }
  }
}

// Every triangulation is a distinct, proper triangulation of its polygon: each polygon
// side in exactly one triangle named by -s, each diagonal in exactly two triangles that
// name each other.
TEST(PolygonTriangulations, AdjacencyNamesPolygonSidesAndMutualDiagonals) {
  const PolygonTriangulationTables& tab = PolygonTriangulations();
  for (int n = 3; n <= 11; ++n) {
    std::set<std::vector<Tri>> seen;
    for (int g = tab.rangeBegin[n]; g < tab.rangeEnd[n]; ++g) {
      std::vector<Tri> tris = TrianglesOf(tab, g);
      std::vector<Tri> key = tris;
      std::sort(key.begin(), key.end());
      ASSERT_TRUE(seen.insert(key).second) << g;
      std::vector<int> sideUse(n + 1, 0);
      for (int i = 0; i < n - 2; ++i) {
        const Tri& t = tris[i];
        const int sides[3][2] = {{t[0], t[1]}, {t[1], t[2]}, {t[2], t[0]}};
        for (int j = 0; j < 3; ++j) {
          const int adj = tab.adjacency[3L * (tab.first[g] + i) + j];
          const int u = std::min(sides[j][0], sides[j][1]), w = std::max(sides[j][0], sides[j][1]);
          if (adj < 0) {
            const int s = -adj;
            ASSERT_TRUE((u == s && w == s + 1) || (s == n && u == 1 && w == n)) << g << " side " << s;
            ++sideUse[s];
            continue;
          }
          ASSERT_GE(adj, 1);
          ASSERT_LE(adj, n - 2);
          ASSERT_NE(adj, i + 1);
          const Tri& o = tris[adj - 1];
          const std::set<int> os(o.begin(), o.end());
          ASSERT_TRUE(os.count(u) && os.count(w)) << g;
          // The other triangle names this one across the same diagonal.
          bool back = false;
          const int osides[3][2] = {{o[0], o[1]}, {o[1], o[2]}, {o[2], o[0]}};
          for (int jj = 0; jj < 3; ++jj) {
            const std::set<int> side{osides[jj][0], osides[jj][1]};
            if (side == std::set<int>{u, w}) back = tab.adjacency[3L * (tab.first[g] + adj - 1) + jj] == i + 1;
          }
          ASSERT_TRUE(back) << g;
        }
      }
      for (int s = 1; s <= n; ++s) ASSERT_EQ(sideUse[s], 1) << g << " side " << s;
    }
  }
}

// The sets of triangulations holding each triangle match the flat lists bit for bit: the
// search skips a triangulation on one bit, so a stale or shifted set would hide the best.
TEST(PolygonTriangulations, HoldingSetsMatchTheTriangleLists) {
  const PolygonTriangulationTables& tab = PolygonTriangulations();
  for (int n = 3; n <= 11; ++n) {
    const int count = tab.TriangulationCount(n);
    ASSERT_EQ(tab.maskWords[n], (count + 63) / 64) << n;
    ASSERT_LE(tab.maskWords[n], PolygonTriangulationTables::kMaxMaskWords) << n;
    for (int t = 0; t < tab.triangleCount[n]; ++t) {
      const std::uint64_t* holding = tab.TriangulationsHolding(n, t);
      for (int i = 0; i < 64 * tab.maskWords[n]; ++i) {
        bool holds = false;
        if (i < count) {
          const int g = tab.rangeBegin[n] + i;
          for (int e = tab.first[g]; e <= tab.last[g]; ++e) holds = holds || tab.entries[e] == t;
        }
        ASSERT_EQ(((holding[i / 64] >> (i % 64)) & 1) != 0, holds) << "n " << n << " triangle " << t << " bit " << i;
      }
    }
  }
}

}  // namespace
}  // namespace kyt::kernel
