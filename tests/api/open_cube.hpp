#pragma once
// The open cube of the wrap run tests: a cube of side 100 without its face y = 0.
#include <cmath>
#include <map>
#include <tuple>

#include "support/off_reader.hpp"

namespace kyt::test {

inline constexpr double kOpenCubeSide = 100.0;

// The open cube with every face an n x n grid of squares, each split in two; the
// triangles face outwards. n = 1 is data/meshes/cgal/open_cube.off's shape.
inline OffMesh OpenCube(int n) {
  OffMesh off;
  std::map<std::tuple<long, long, long>, int> ids;
  const auto vertex = [&](const double (&p)[3]) {
    const auto key = std::make_tuple(std::lround(p[0] * 1000), std::lround(p[1] * 1000), std::lround(p[2] * 1000));
    const auto found = ids.find(key);
    if (found != ids.end()) return found->second;
    const int id = static_cast<int>(off.coordinates.size() / 3);
    off.coordinates.insert(off.coordinates.end(), {p[0], p[1], p[2]});
    ids.emplace(key, id);
    return id;
  };
  // A face from `o` spanned by u and v; `flip` when u x v points inwards.
  const auto face = [&](const double (&o)[3], const double (&u)[3], const double (&v)[3], bool flip) {
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) {
        int c[4];
        const int steps[4][2] = {{i, j}, {i + 1, j}, {i + 1, j + 1}, {i, j + 1}};
        for (int q = 0; q < 4; ++q) {
          double p[3];
          for (int a = 0; a < 3; ++a) p[a] = o[a] + (u[a] * steps[q][0] + v[a] * steps[q][1]) / n;
          c[q] = vertex(p);
        }
        if (flip) {
          off.faces.push_back({c[0], c[2], c[1]});
          off.faces.push_back({c[0], c[3], c[2]});
        } else {
          off.faces.push_back({c[0], c[1], c[2]});
          off.faces.push_back({c[0], c[2], c[3]});
        }
      }
    }
  };
  const double L = kOpenCubeSide;
  face({0, 0, 0}, {L, 0, 0}, {0, L, 0}, true);   // z = 0
  face({0, 0, L}, {L, 0, 0}, {0, L, 0}, false);  // z = L
  face({0, 0, 0}, {0, L, 0}, {0, 0, L}, true);   // x = 0
  face({L, 0, 0}, {0, L, 0}, {0, 0, L}, false);  // x = L
  face({0, L, 0}, {L, 0, 0}, {0, 0, L}, true);   // y = L
  return off;
}

}  // namespace kyt::test
