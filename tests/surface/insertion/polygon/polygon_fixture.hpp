#pragma once
// Shared pieces of the polygon tests: disks of surface triangles of a recovered mesh and
// their boundary loops.
#include <map>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"

namespace kyt::surface::test_polygon {

// A disk of surface triangles and its boundary, in the triangles' orientation.
struct SurfaceDisk {
  std::set<int> triangles;
  std::vector<int> loop;
};

// A disk of `count` surface triangles grown from a random one, each new triangle sharing
// one side with the disk and bringing a new vertex; empty when the growth gets stuck.
inline SurfaceDisk GrowDisk(const kernel::Kernel& k, int count, std::mt19937& rng) {
  const kernel::MeshStore& m = k.mesh;
  std::map<std::pair<int, int>, int> side;  // oriented side -> triangle
  std::vector<int> live;
  for (int t = 1; t <= m.triangleCount; ++t) {
    if (kernel::IsTriangleDeleted(m, t)) continue;
    live.push_back(t);
    const int* tv = kernel::TriangleVertices(m, t);
    for (int i = 0; i < 3; ++i) side[{tv[i], tv[(i + 1) % 3]}] = t;
  }
  SurfaceDisk disk;
  disk.triangles.insert(live[rng() % live.size()]);
  std::set<int> vertices;
  for (int i = 0; i < 3; ++i) vertices.insert(kernel::TriangleVertices(m, *disk.triangles.begin())[i]);
  const auto boundary = [&] {
    std::map<int, int> next;
    for (const int t : disk.triangles) {
      const int* tv = kernel::TriangleVertices(m, t);
      for (int i = 0; i < 3; ++i) {
        const int a = tv[i], b = tv[(i + 1) % 3];
        const auto back = side.find({b, a});
        if (back == side.end() || disk.triangles.count(back->second) == 0) next[a] = b;
      }
    }
    return next;
  };
  while (static_cast<int>(disk.triangles.size()) < count) {
    std::vector<int> candidates;
    for (const auto& [a, b] : boundary()) {
      const auto out = side.find({b, a});
      if (out == side.end()) continue;
      const int* tv = kernel::TriangleVertices(m, out->second);
      const int apex = tv[0] + tv[1] + tv[2] - a - b;
      if (vertices.count(apex) == 0) candidates.push_back(out->second);
    }
    if (candidates.empty()) return {};
    const int t = candidates[rng() % candidates.size()];
    disk.triangles.insert(t);
    for (int i = 0; i < 3; ++i) vertices.insert(kernel::TriangleVertices(m, t)[i]);
  }
  const std::map<int, int> next = boundary();
  disk.loop.push_back(next.begin()->first);
  while (static_cast<int>(disk.loop.size()) <= static_cast<int>(next.size())) {
    const int v = next.at(disk.loop.back());
    if (v == disk.loop.front()) break;
    disk.loop.push_back(v);
  }
  return disk;
}

}  // namespace kyt::surface::test_polygon
