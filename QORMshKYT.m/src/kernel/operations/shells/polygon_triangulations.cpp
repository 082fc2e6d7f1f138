#include "kernel/operations/shells/polygon_triangulations.hpp"

#include <array>
#include <cstring>
#include <memory>

namespace kyt::kernel {

namespace {

using Triangle = std::array<int, 3>;
using Triangulation = std::vector<Triangle>;

int Choose3(int n) { return n < 3 ? 0 : n * (n - 1) * (n - 2) / 6; }

// Every triangulation of the polygon 1..m, in the listing order. A sub-polygon's
// triangulations are those of the polygon 1..k of its size with position i renamed to
// the sub-polygon's i-th vertex (the order depends on positions only), so each size is
// listed once, in memo[m], and renamed where it is used.
const std::vector<Triangulation>& TriangulateRing(int m, std::vector<std::vector<Triangulation>>& memo) {
  std::vector<Triangulation>& out = memo[static_cast<std::size_t>(m)];
  if (!out.empty()) return out;
  if (m < 3) {
    out.push_back(Triangulation{});
    return out;
  }
  std::size_t count = 0;
  for (int j = 3; j <= m; ++j) count += TriangulateRing(j - 1, memo).size() * TriangulateRing(m - j + 2, memo).size();
  std::vector<Triangulation> list;
  list.reserve(count);
  for (int j = 3; j <= m; ++j) {
    // Left: 2 .. j (position i is vertex i + 1); right: 1, j .. m (position 1 is vertex
    // 1, position i > 1 is vertex j + i - 2).
    const std::vector<Triangulation>& ls = TriangulateRing(j - 1, memo);
    const std::vector<Triangulation>& rs = TriangulateRing(m - j + 2, memo);
    for (const Triangulation& l : ls) {
      for (const Triangulation& r : rs) {
        Triangulation t;
        t.reserve(static_cast<std::size_t>(m - 2));
        t.push_back({1, 2, j});
        for (const Triangle& x : l) t.push_back({x[0] + 1, x[1] + 1, x[2] + 1});
        auto right = [j](int i) { return i == 1 ? 1 : j + i - 2; };
        for (const Triangle& x : r) t.push_back({right(x[0]), right(x[1]), right(x[2])});
        list.push_back(std::move(t));
      }
    }
  }
  // The recursion above may have filled other sizes, never this one: out stays valid.
  out = std::move(list);
  return out;
}

// Polygon side joining ring positions u < w of an n-gon, 0 for a diagonal.
int PolygonSide(int u, int w, int n) {
  if (w == u + 1) return u;
  if (u == 1 && w == n) return n;
  return 0;
}

std::unique_ptr<PolygonTriangulationTables> Build() {
  auto t = std::make_unique<PolygonTriangulationTables>();
  constexpr int kMax = PolygonTriangulationTables::kMaxPolygon;
  int e = 0;
  int indexOf[kMax + 1][kMax + 1][kMax + 1] = {};  // PolygonTriangleIndex, looked up
  for (int k = 3; k <= kMax; ++k) {
    for (int i = 1; i < k; ++i) {
      for (int j = i + 1; j < k; ++j) {
        t->triangles[e][0] = i;
        t->triangles[e][1] = j;
        t->triangles[e][2] = k;
        indexOf[i][j][k] = e;
        ++e;
      }
    }
  }
  for (int n = 0; n <= kMax; ++n) {
    t->triangleCount[n] = Choose3(n);
    t->rangeBegin[n] = t->rangeEnd[n] = 0;
  }
  std::vector<std::vector<Triangulation>> memo(kMax + 1);
  // The sides of a triangulation's triangles (ring positions u < w, ascending in every
  // triangle): the sum of the 1-based positions of the triangles on each, which for a
  // diagonal (on exactly two) gives the one across from either. Cleared after each use.
  int onSide[kMax + 1][kMax + 1] = {};
  std::size_t triangulations = 0, entries = 0;
  for (int n = 3; n <= kMax; ++n) {
    const std::size_t count = TriangulateRing(n, memo).size();
    triangulations += count;
    entries += count * static_cast<std::size_t>(n - 2);
  }
  t->first.reserve(triangulations);
  t->last.reserve(triangulations);
  t->entries.reserve(entries);
  t->adjacency.reserve(3 * entries);
  for (int n = 3; n <= kMax; ++n) {
    t->rangeBegin[n] = t->TotalTriangulations();
    for (const Triangulation& tr : TriangulateRing(n, memo)) {
      t->first.push_back(static_cast<int>(t->entries.size()));
      for (int p = 0; p < static_cast<int>(tr.size()); ++p) {
        const Triangle& tri = tr[static_cast<std::size_t>(p)];
        onSide[tri[0]][tri[1]] += p + 1;
        onSide[tri[1]][tri[2]] += p + 1;
        onSide[tri[0]][tri[2]] += p + 1;
      }
      for (int p = 0; p < static_cast<int>(tr.size()); ++p) {
        const Triangle& tri = tr[static_cast<std::size_t>(p)];
        t->entries.push_back(indexOf[tri[0]][tri[1]][tri[2]]);
        const auto across = [&](int u, int w) {
          const int polygonSide = PolygonSide(u, w, n);
          return polygonSide != 0 ? -polygonSide : onSide[u][w] - (p + 1);
        };
        t->adjacency.push_back(across(tri[0], tri[1]));
        t->adjacency.push_back(across(tri[1], tri[2]));
        t->adjacency.push_back(across(tri[0], tri[2]));
      }
      std::memset(onSide, 0, sizeof onSide);
      t->last.push_back(static_cast<int>(t->entries.size()) - 1);
    }
    t->rangeEnd[n] = t->TotalTriangulations();
  }
  std::size_t words = 0;
  for (int n = 0; n <= kMax; ++n) {
    t->maskWords[n] = (t->TriangulationCount(n) + 63) / 64;
    t->maskBegin[n] = words;
    words += static_cast<std::size_t>(t->triangleCount[n]) * static_cast<std::size_t>(t->maskWords[n]);
  }
  t->holding.assign(words, 0);
  for (int n = 3; n <= kMax; ++n) {
    for (int g = t->rangeBegin[n]; g < t->rangeEnd[n]; ++g) {
      const int i = g - t->rangeBegin[n];
      for (int e = t->first[static_cast<std::size_t>(g)]; e <= t->last[static_cast<std::size_t>(g)]; ++e) {
        const std::size_t word = t->maskBegin[n] +
                                 static_cast<std::size_t>(t->entries[static_cast<std::size_t>(e)]) * t->maskWords[n] +
                                 static_cast<std::size_t>(i / 64);
        t->holding[word] |= std::uint64_t{1} << (i % 64);
      }
    }
  }
  return t;
}

}  // namespace

int PolygonTriangleIndex(int i, int j, int k) {
  // Entries of larger apexes come after the C(k - 1, 3) of the smaller ones; within apex
  // k, the pairs (i, j) run by i, then j, and each smaller first index p has k - 1 - p.
  return Choose3(k - 1) + (i - 1) * (k - 1) - i * (i - 1) / 2 + (j - i - 1);
}

const PolygonTriangulationTables& PolygonTriangulations() {
  static const std::unique_ptr<PolygonTriangulationTables> tables = Build();
  return *tables;
}

}  // namespace kyt::kernel
