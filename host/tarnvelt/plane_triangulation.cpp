// Constrained triangulation of a planar domain: an incremental Delaunay triangulation
// (Bowyer-Watson) of the points inside a large enclosing triangle, the missing segments
// recovered by retriangulating the triangles they cross, and the triangles classified
// inside or outside by crossing the boundary segments from the enclosing triangle.
//
// Coordinates are rounded to integers below 2^26 so that the orientation and in-circle
// tests are exact in 128-bit arithmetic (in-circle terms stay below 2^120).
#include "host/tarnvelt/plane_triangulation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <unordered_map>

namespace tarnvelt_mesher {
namespace {

using Int = std::int64_t;
using Wide = __int128;

constexpr Int kGrid = Int{1} << 26;

struct GridPoint {
  Int x = 0, y = 0;
};

int Sign(Wide v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

// > 0 when c lies to the left of a->b.
int Orient(const GridPoint& a, const GridPoint& b, const GridPoint& c) {
  return Sign(Wide(b.x - a.x) * (c.y - a.y) - Wide(b.y - a.y) * (c.x - a.x));
}

// > 0 when d lies strictly inside the circle through a, b, c (counter-clockwise).
int InCircle(const GridPoint& a, const GridPoint& b, const GridPoint& c, const GridPoint& d) {
  const Wide adx = a.x - d.x, ady = a.y - d.y, bdx = b.x - d.x, bdy = b.y - d.y, cdx = c.x - d.x, cdy = c.y - d.y;
  const Wide alift = adx * adx + ady * ady, blift = bdx * bdx + bdy * bdy, clift = cdx * cdx + cdy * cdy;
  return Sign(alift * (bdx * cdy - bdy * cdx) + blift * (cdx * ady - cdy * adx) + clift * (adx * bdy - ady * bdx));
}

std::uint64_t EdgeKey(int a, int b) {
  const auto lo = static_cast<std::uint32_t>(std::min(a, b)), hi = static_cast<std::uint32_t>(std::max(a, b));
  return (std::uint64_t{lo} << 32) | hi;
}

struct Triangle {
  std::array<int, 3> v;  // counter-clockwise
  std::array<int, 3> n;  // n[i]: the neighbour across the side opposite v[i], -1 none
  bool alive;
};

class Triangulation {
 public:
  explicit Triangulation(std::vector<GridPoint> points) : p_(std::move(points)) {}

  const std::vector<GridPoint>& Points() const { return p_; }
  std::vector<Triangle>& Triangles() { return t_; }

  void Start(int a, int b, int c) { t_.push_back({{a, b, c}, {-1, -1, -1}, true}); }

  // Inserts point `q`; false when it cannot be placed (it should not happen with exact
  // predicates and distinct points).
  bool Insert(int q) {
    const int start = Locate(q);
    if (start < 0) return false;
    // The cavity: the triangles whose circumcircle holds q strictly, grown from the one
    // holding q.
    cavity_.clear();
    mark_.resize(t_.size(), 0);
    ++stamp_;
    std::vector<int> stack = {start};
    mark_[start] = stamp_;
    while (!stack.empty()) {
      const int t = stack.back();
      stack.pop_back();
      cavity_.push_back(t);
      for (int i = 0; i < 3; ++i) {
        const int nb = t_[t].n[i];
        if (nb < 0 || mark_[nb] == stamp_) continue;
        const Triangle& tn = t_[nb];
        if (InCircle(p_[tn.v[0]], p_[tn.v[1]], p_[tn.v[2]], p_[q]) > 0) {
          mark_[nb] = stamp_;
          stack.push_back(nb);
        }
      }
    }
    // Its rim, each side with the triangle outside it.
    struct Rim {
      int a, b, outside;
    };
    std::vector<Rim> rim;
    for (int t : cavity_) {
      for (int i = 0; i < 3; ++i) {
        const int nb = t_[t].n[i];
        if (nb >= 0 && mark_[nb] == stamp_) continue;
        const int a = t_[t].v[(i + 1) % 3], b = t_[t].v[(i + 2) % 3];
        if (Orient(p_[q], p_[a], p_[b]) <= 0) return false;
        rim.push_back({a, b, nb});
      }
    }
    for (int t : cavity_) {
      t_[t].alive = false;
      free_.push_back(t);
    }
    std::vector<int> made(rim.size());
    for (std::size_t r = 0; r < rim.size(); ++r) {
      made[r] = New({q, rim[r].a, rim[r].b}, {rim[r].outside, -1, -1});
      const int out = rim[r].outside;
      if (out >= 0) {
        for (int j = 0; j < 3; ++j) {
          const Triangle& o = t_[out];
          if (o.v[(j + 1) % 3] == rim[r].b && o.v[(j + 2) % 3] == rim[r].a) t_[out].n[j] = made[r];
        }
      }
    }
    // (q, a, b): across q-b lies the new triangle starting at b, across q-a the one ending at a.
    for (std::size_t r = 0; r < rim.size(); ++r) {
      for (std::size_t s = 0; s < rim.size(); ++s) {
        if (rim[s].a == rim[r].b) t_[made[r]].n[1] = made[s];
        if (rim[s].b == rim[r].a) t_[made[r]].n[2] = made[s];
      }
    }
    last_ = made.front();
    return true;
  }

  // Rebuilds every neighbour link from the sides of the living triangles.
  void Relink() {
    std::unordered_map<std::uint64_t, std::pair<int, int>> sides;
    sides.reserve(t_.size() * 2);
    for (int t = 0; t < static_cast<int>(t_.size()); ++t) {
      if (!t_[t].alive) continue;
      t_[t].n = {-1, -1, -1};
      for (int i = 0; i < 3; ++i) {
        const std::uint64_t key = EdgeKey(t_[t].v[(i + 1) % 3], t_[t].v[(i + 2) % 3]);
        auto [it, inserted] = sides.try_emplace(key, t, i);
        if (!inserted) {
          t_[t].n[i] = it->second.first;
          t_[it->second.first].n[it->second.second] = t;
        }
      }
    }
  }

  // Makes segment a-b a side of triangles; false when a point lies on it or the triangles
  // it crosses cannot be replaced.
  bool Recover(int a, int b) {
    std::vector<int> crossed;
    for (int t = 0; t < static_cast<int>(t_.size()); ++t) {
      if (!t_[t].alive) continue;
      bool crosses = false;
      for (int i = 0; i < 3; ++i) {
        const int c = t_[t].v[(i + 1) % 3], d = t_[t].v[(i + 2) % 3];
        if (c == a || c == b || d == a || d == b) continue;
        const int oc = Orient(p_[a], p_[b], p_[c]), od = Orient(p_[a], p_[b], p_[d]);
        if (oc == 0 && Between(a, b, c)) return false;
        if (od == 0 && Between(a, b, d)) return false;
        if (oc * od < 0 && Orient(p_[c], p_[d], p_[a]) * Orient(p_[c], p_[d], p_[b]) < 0) crosses = true;
      }
      if (crosses) crossed.push_back(t);
    }
    if (crossed.empty()) return false;
    // The two chains of the hole from a to b: the vertices right of a->b in the order the
    // hole's rim runs counter-clockwise from a, and those left of it from b.
    std::unordered_map<int, int> next;  // rim, counter-clockwise
    std::unordered_map<std::uint64_t, int> count;
    for (int t : crossed) {
      for (int i = 0; i < 3; ++i) ++count[EdgeKey(t_[t].v[i], t_[t].v[(i + 1) % 3])];
    }
    for (int t : crossed) {
      for (int i = 0; i < 3; ++i) {
        const int u = t_[t].v[i], w = t_[t].v[(i + 1) % 3];
        if (count[EdgeKey(u, w)] == 1) {
          if (next.count(u) != 0) return false;
          next[u] = w;
        }
      }
    }
    std::vector<int> right, left;
    int v = a;
    for (std::size_t steps = 0; steps <= next.size(); ++steps) {
      const auto it = next.find(v);
      if (it == next.end()) return false;
      v = it->second;
      if (v == a) break;
      if (v == b) continue;
      (Orient(p_[a], p_[b], p_[v]) < 0 ? right : left).push_back(v);
    }
    if (v != a) return false;
    std::vector<std::array<int, 3>> fill;
    if (!FillPseudoPolygon(a, right, b, &fill) || !FillPseudoPolygon(b, left, a, &fill)) return false;
    for (int t : crossed) {
      t_[t].alive = false;
      free_.push_back(t);
    }
    for (const auto& tri : fill) New(tri, {-1, -1, -1});
    Relink();
    return true;
  }

 private:
  // Whether c, on the line a-b, lies strictly between a and b.
  bool Between(int a, int b, int c) const {
    const Wide dot = Wide(p_[c].x - p_[a].x) * (p_[b].x - p_[a].x) + Wide(p_[c].y - p_[a].y) * (p_[b].y - p_[a].y);
    const Wide len = Wide(p_[b].x - p_[a].x) * (p_[b].x - p_[a].x) + Wide(p_[b].y - p_[a].y) * (p_[b].y - p_[a].y);
    return dot > 0 && dot < len;
  }

  // Triangulates the polygon u, chain..., w (counter-clockwise, closed by w-u) with the
  // Delaunay choice of apex over the side u-w.
  bool FillPseudoPolygon(int u, const std::vector<int>& chain, int w, std::vector<std::array<int, 3>>* out) {
    if (chain.empty()) return true;
    int best = -1;
    for (int i = 0; i < static_cast<int>(chain.size()); ++i) {
      if (Orient(p_[u], p_[chain[i]], p_[w]) <= 0) continue;
      if (best < 0 || InCircle(p_[u], p_[chain[best]], p_[w], p_[chain[i]]) > 0) best = i;
    }
    if (best < 0) return false;
    out->push_back({u, chain[best], w});
    const std::vector<int> before(chain.begin(), chain.begin() + best), after(chain.begin() + best + 1, chain.end());
    return FillPseudoPolygon(u, before, chain[best], out) && FillPseudoPolygon(chain[best], after, w, out);
  }

  int New(std::array<int, 3> v, std::array<int, 3> n) {
    if (!free_.empty()) {
      const int t = free_.back();
      free_.pop_back();
      t_[t] = {v, n, true};
      return t;
    }
    t_.push_back({v, n, true});
    return static_cast<int>(t_.size()) - 1;
  }

  // The triangle holding q (on its sides included): a walk from the last triangle made,
  // and a scan of all when the walk runs too long.
  int Locate(int q) {
    int t = last_ >= 0 && last_ < static_cast<int>(t_.size()) && t_[last_].alive ? last_ : -1;
    if (t < 0) {
      for (int i = 0; i < static_cast<int>(t_.size()) && t < 0; ++i) {
        if (t_[i].alive) t = i;
      }
    }
    for (std::size_t steps = 0; t >= 0 && steps < 4 * t_.size() + 16; ++steps) {
      int move = -1;
      for (int i = 0; i < 3 && move < 0; ++i) {
        if (Orient(p_[t_[t].v[(i + 1) % 3]], p_[t_[t].v[(i + 2) % 3]], p_[q]) < 0) move = t_[t].n[i];
      }
      if (move == -1) {
        bool inside = true;
        for (int i = 0; i < 3; ++i) inside = inside && Orient(p_[t_[t].v[(i + 1) % 3]], p_[t_[t].v[(i + 2) % 3]], p_[q]) >= 0;
        if (inside) return t;
        break;
      }
      t = move;
    }
    for (int i = 0; i < static_cast<int>(t_.size()); ++i) {
      if (!t_[i].alive) continue;
      bool inside = true;
      for (int k = 0; k < 3; ++k) inside = inside && Orient(p_[t_[i].v[(k + 1) % 3]], p_[t_[i].v[(k + 2) % 3]], p_[q]) >= 0;
      if (inside) return i;
    }
    return -1;
  }

  std::vector<GridPoint> p_;
  std::vector<Triangle> t_;
  std::vector<int> free_;
  std::vector<int> cavity_;
  std::vector<unsigned> mark_;
  unsigned stamp_ = 0;
  int last_ = -1;
};

}  // namespace

namespace {

bool Triangulate(const std::vector<PlanePoint>& points, const std::vector<PlaneSegment>& segments,
                 std::vector<std::array<int, 3>>* triangles) {
  const int n = static_cast<int>(points.size());
  if (n < 3) return false;
  double lo[2] = {points[0].x, points[0].y}, hi[2] = {points[0].x, points[0].y};
  for (const PlanePoint& p : points) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
    lo[0] = std::min(lo[0], p.x), hi[0] = std::max(hi[0], p.x);
    lo[1] = std::min(lo[1], p.y), hi[1] = std::max(hi[1], p.y);
  }
  const double extent = std::max(hi[0] - lo[0], hi[1] - lo[1]);
  if (!(extent > 0.0)) return false;
  const double scale = static_cast<double>(kGrid) / extent;
  std::vector<GridPoint> grid(n + 3);
  for (int i = 0; i < n; ++i) {
    grid[i] = {std::llround((points[i].x - lo[0]) * scale), std::llround((points[i].y - lo[1]) * scale)};
  }
  // The enclosing triangle holds the square [0, kGrid]^2 with a wide margin.
  grid[n] = {-kGrid, -kGrid};
  grid[n + 1] = {4 * kGrid, -kGrid};
  grid[n + 2] = {-kGrid, 4 * kGrid};

  // Insertion in rows of a coarse grid, alternating direction, so that walks stay short.
  std::vector<int> order(n);
  for (int i = 0; i < n; ++i) order[i] = i;
  const Int cells = std::max<Int>(1, static_cast<Int>(std::sqrt(static_cast<double>(n)) / 2));
  const Int cell = kGrid / cells + 1;
  std::sort(order.begin(), order.end(), [&](int a, int b) {
    const Int ra = grid[a].y / cell, rb = grid[b].y / cell;
    if (ra != rb) return ra < rb;
    const Int xa = (ra % 2 == 0) ? grid[a].x : -grid[a].x, xb = (rb % 2 == 0) ? grid[b].x : -grid[b].x;
    if (xa != xb) return xa < xb;
    return grid[a].y < grid[b].y;
  });
  // Equal points compare equal in that order, so they sit side by side.
  for (int i = 1; i < n; ++i) {
    const GridPoint &p = grid[order[i - 1]], &q = grid[order[i]];
    if (p.x == q.x && p.y == q.y) return false;
  }

  Triangulation tri(grid);
  tri.Start(n, n + 1, n + 2);
  for (int i : order) {
    if (!tri.Insert(i)) return false;
  }
  tri.Relink();

  // The segments, then the missing ones recovered.
  std::unordered_map<std::uint64_t, bool> constrained;  // key -> boundary
  for (const PlaneSegment& s : segments) {
    if (s.a < 0 || s.a >= n || s.b < 0 || s.b >= n || s.a == s.b) return false;
    auto [it, inserted] = constrained.try_emplace(EdgeKey(s.a, s.b), s.boundary);
    if (!inserted) {
      // The same side twice: two boundaries cancel, which no caller means.
      return false;
    }
  }
  auto present = [&]() {
    std::unordered_map<std::uint64_t, int> sides;
    for (const Triangle& t : tri.Triangles()) {
      if (!t.alive) continue;
      for (int i = 0; i < 3; ++i) sides[EdgeKey(t.v[i], t.v[(i + 1) % 3])] = 1;
    }
    return sides;
  };
  auto sides = present();
  for (const PlaneSegment& s : segments) {
    if (sides.count(EdgeKey(s.a, s.b)) != 0) continue;
    if (!tri.Recover(s.a, s.b)) return false;
    sides = present();
    if (sides.count(EdgeKey(s.a, s.b)) == 0) return false;
  }
  // Later recoveries may not remove earlier segments (they never cross one, which would
  // have been refused); checked once more to be sure.
  for (const PlaneSegment& s : segments) {
    if (sides.count(EdgeKey(s.a, s.b)) == 0) return false;
  }

  // Inside or outside: from the triangles at the enclosing corners (outside), each
  // boundary segment crossed switches.
  std::vector<Triangle>& ts = tri.Triangles();
  std::vector<int> state(ts.size(), -1);
  std::deque<int> queue;
  for (int t = 0; t < static_cast<int>(ts.size()); ++t) {
    if (!ts[t].alive) continue;
    for (int v : ts[t].v) {
      if (v >= n && state[t] < 0) {
        state[t] = 0;
        queue.push_back(t);
      }
    }
  }
  while (!queue.empty()) {
    const int t = queue.front();
    queue.pop_front();
    for (int i = 0; i < 3; ++i) {
      const int nb = ts[t].n[i];
      if (nb < 0) continue;
      const auto it = constrained.find(EdgeKey(ts[t].v[(i + 1) % 3], ts[t].v[(i + 2) % 3]));
      const int s = (it != constrained.end() && it->second) ? 1 - state[t] : state[t];
      if (state[nb] < 0) {
        state[nb] = s;
        queue.push_back(nb);
      } else if (state[nb] != s) {
        return false;  // the boundaries do not close
      }
    }
  }
  for (int t = 0; t < static_cast<int>(ts.size()); ++t) {
    if (!ts[t].alive || state[t] != 1) continue;
    for (int v : ts[t].v) {
      if (v >= n) return false;
    }
    triangles->push_back(ts[t].v);
  }
  return !triangles->empty();
}

}  // namespace

bool TriangulateDomain(const std::vector<PlanePoint>& points, const std::vector<PlaneSegment>& segments,
                       std::vector<std::array<int, 3>>* triangles) {
  triangles->clear();
  if (Triangulate(points, segments, triangles)) return true;
  triangles->clear();
  return false;
}

}  // namespace tarnvelt_mesher
