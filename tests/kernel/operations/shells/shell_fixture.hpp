#pragma once
// Kernels holding one edge shell (edge a = 1 at (0, 0, -1), b = 2 at (0, 0, 1), ring
// vertices 3.. around the z axis counter-clockwise), prepared for the shell operators;
// an independent brute-force choice of the best re-triangulation; interface checks.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "foundation/containers/allocator.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/geometry/orientation.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "kernel/operations/shells/polygon_triangulations.hpp"
#include "kernel/operations/shells/shell_swapper.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/mesh_validator.hpp"
#include "support/operation_fixtures.hpp"

namespace kyt::kernel::shelltest {

inline const double* P(const Kernel& k, int v) { return VertexPoint(k.mesh, v); }
inline const int* TV(const Kernel& k, int t) { return TetraVertices(k.mesh, t); }
inline bool Live(const Kernel& k, int t) { return TetraVertices(k.mesh, t)[0] != 0; }

using test::ExpectAllPositive;
using test::LiveTetraCount;

// Ring of n points around the z axis: angles spread over `span` (2 pi: closed) with
// jitter, radii in [0.6, 1.4], heights in [-0.3, 0.3]. The edge is vertices 1 and 2.
inline std::vector<int> AddRing(Kernel& k, int n, std::mt19937& rng, double span, int kind) {
  std::uniform_real_distribution<double> jitter(-0.2, 0.2), radius(0.6, 1.4), height(-0.3, 0.3);
  test::AddVertex(k, 0, 0, -1, kind);
  test::AddVertex(k, 0, 0, 1, kind);
  std::vector<int> ring;
  const bool closed = span > 6.0;
  const int steps = closed ? n : n - 1;
  for (int i = 0; i < n; ++i) {
    const double angle = span * (i + (closed || (i > 0 && i < n - 1) ? jitter(rng) : 0.0)) / steps;
    const double r = radius(rng);
    ring.push_back(test::AddVertex(k, r * std::cos(angle), r * std::sin(angle), height(rng), kind));
  }
  return ring;
}

// The derived arrays the shell operators read.
inline void Prepare(Kernel& k) {
  test::PrepareOperatorArrays(k);
}

// Closed shell of n ring vertices: tetrahedra (1, 2, ri, ri+1).
inline void BuildClosedShell(Kernel& k, int n, std::mt19937& rng, int kind = kKindVolume) {
  const std::vector<int> r = AddRing(k, n, rng, 2 * M_PI, kind);
  for (int i = 0; i < n; ++i) test::AddTetra(k, 1, 2, r[i], r[(i + 1) % n]);
}

// Open shell: the ring spans `span` < pi and the tetrahedron (1, 2, rn, r1) is missing.
inline void BuildOpenShell(Kernel& k, int n, std::mt19937& rng, double span = 0.8 * M_PI) {
  const std::vector<int> r = AddRing(k, n, rng, span, kKindSurface);
  for (int i = 0; i + 1 < n; ++i) test::AddTetra(k, 1, 2, r[i], r[i + 1]);
}

// Stores a triangle on every hull face (outward), then the hashes and both owner lists.
inline void AddHullSurface(Kernel& k) {
  test::AddHullTriangles(k);
}

inline void GiveDomains(Kernel& k) {
  if (k.mesh.tetraDomains == nullptr) k.mesh.tetraDomains = Allocator::AllocZeroed<int>(k.mesh.tetraCapacity);
}

// A quiet kernel and the swapper bound to it once the shell is prepared (Bind).
struct ShellKernel {
  std::unique_ptr<Kernel> kernel = test::NewQuietKernel();
  std::unique_ptr<ShellSwapper> swapper;

  Kernel& k() { return *kernel; }
  void Bind() { swapper = std::make_unique<ShellSwapper>(*kernel, 11); }
  int Build(int a = 1, int b = 2, std::uint8_t flags = 0) {
    swapper->Reset();
    swapper->flags = flags;
    swapper->a = a;
    swapper->b = b;
    int built = -1;
    EXPECT_EQ(swapper->BuildShell(&built), 0);
    return built;
  }
  int Search(const ShellSwapOptions& o) {
    int found = -1;
    EXPECT_EQ(swapper->SearchTriangulation(&o, &found), 0);
    return found;
  }
  int Swap(const ShellSwapOptions& o) {
    int swapped = -1;
    EXPECT_EQ(swapper->SwapShell(&o, &swapped), 0);
    return swapped;
  }
};

// The ring as the builder found it.
inline std::vector<int> Ring(const ShellSwapper& s) {
  return std::vector<int>(s.ringVertices->data, s.ringVertices->data + s.ringVertices->count);
}

// Brute force over every triangulation of the ring, computed from the kernel's measure
// functions on the ring the builder found: among those whose every new tetrahedron
// reaches `requiredVolume` and exceeds `requiredQuality`, and that hold no edge of
// `forbiddenEdges`, the one of largest minimum quality, then largest minimum volume,
// then first in table order. -1 when none qualifies; else the global index.
inline int BruteForceBest(Kernel& k, const std::vector<int>& ring, int a, int b, double requiredVolume,
                          double requiredQuality, const std::set<std::pair<int, int>>& forbiddenEdges = {}) {
  const PolygonTriangulationTables& tab = PolygonTriangulations();
  const int n = static_cast<int>(ring.size());
  int best = -1;
  double bestQ = -10, bestV = -1e300;
  auto forbidden = [&](int u, int w) { return forbiddenEdges.count({u, w}) + forbiddenEdges.count({w, u}) > 0; };
  for (int g = tab.rangeBegin[n]; g < tab.rangeEnd[n]; ++g) {
    double minQ = 10, minV = 1e300;
    bool ok = true;
    for (int e = tab.first[g]; e <= tab.last[g] && ok; ++e) {
      const int* p = tab.triangles[tab.entries[e]];
      const int x = ring[p[0] - 1], y = ring[p[1] - 1], z = ring[p[2] - 1];
      const int tets[2][4] = {{z, y, x, a}, {x, y, z, b}};
      for (const auto& t : tets) {
        const double v = k.measures.volume(k, t[0], t[1], t[2], t[3]);
        const double q = k.measures.tetraQuality(k, t[0], t[1], t[2], t[3], v);
        if (v < requiredVolume || q <= requiredQuality) ok = false;
        minQ = std::min(minQ, q);
        minV = std::min(minV, v);
        for (int i = 0; i < 4; ++i) {
          for (int j = i + 1; j < 4; ++j) ok = ok && !forbidden(t[i], t[j]);
        }
      }
    }
    if (!ok) continue;
    if (minQ > bestQ || (minQ == bestQ && minV > bestV)) {
      best = g;
      bestQ = minQ;
      bestV = minV;
    }
  }
  return best;
}

// Whether some live tetrahedron holds both u and w.
inline bool MeshHasEdge(const Kernel& k, int u, int w) {
  for (int t = 1; t <= k.mesh.tetraCount; ++t) {
    if (!Live(k, t)) continue;
    const int* tv = TV(k, t);
    bool hu = false, hw = false;
    for (int j = 0; j < 4; ++j) {
      hu = hu || tv[j] == u;
      hw = hw || tv[j] == w;
    }
    if (hu && hw) return true;
  }
  return false;
}

}  // namespace kyt::kernel::shelltest
