#pragma once
// Shared pieces of the cavity tests: a kernel prepared for insertion (neighbours, links,
// marks, incident counts, circumsphere cache) around a cube mesh, a workspace, a snapshot
// of everything an insertion may change, and brute-force checks of the result.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "foundation/connectivity/tetra_links.hpp"
#include "foundation/connectivity/tetra_neighbours.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/geometry/orientation.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/ball_operator_criteria.hpp"
#include "kernel/operations/cavity/cavity_ops.hpp"
#include "kernel/operations/cavity/index_map.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/mesh_validator.hpp"
#include "support/message_capture.hpp"

namespace kyt::kernel::cavity_test {

using Point = std::array<double, 3>;

// Side of the test cube. Kernel coordinates are normalised to a large range, and point
// location's absolute tolerances are meant for that range.
inline constexpr double kSide = 1024.0;

inline const double* Coord(const Kernel& k, int v) { return VertexPoint(k.mesh, v); }
inline const int* Tetra(const Kernel& k, int t) { return TetraVertices(k.mesh, t); }
inline int NeighbourOf(const Kernel& k, int t, int f) { return TetraNeighbours(k.mesh, t)[f - 1]; }
inline bool Live(const Kernel& k, int t) { return Tetra(k, t)[0] != 0; }

struct CavityKernel {
  std::unique_ptr<Kernel> owned = test::NewKernel();
  Kernel& k = *owned;
  test::MessageCapture messages;
  std::unique_ptr<IndexMap> map;

  CavityKernel() {
    k.params.debug.Set(false);
    k.params.debugDeep.Set(false);
    k.params.version.Set(4);
    messages.Attach(k);
  }

  // The unit cube of five tetrahedra scaled to kSide; corners are vertices 1..8 (kind 0).
  void BuildCube() {
    test::BuildCubeFiveTets(k);
    for (int i = 0; i < 3 * k.mesh.vertexCount; ++i) k.mesh.coordinates[i] *= kSide;
  }

  // Everything the cavity builder reads besides the entities.
  void Prepare(bool sphereCache = true) {
    ASSERT_EQ(KernelMesh::BuildTetraNeighbours(k), 0);
    ASSERT_EQ(KernelMesh::BuildVertexToTetra(k), 0);
    ASSERT_EQ(KernelMesh::RequestTetraMarks(k), 0);
    ASSERT_EQ(KernelMesh::RequestVertexMarks(k), 0);
    ASSERT_EQ(KernelMesh::BuildVertexTetraCounts(k), 0);
    if (sphereCache) {
      ASSERT_EQ(KernelMesh::BuildTetraCircumsphereCache(k), 0);
    }
    map = std::make_unique<IndexMap>(k, 64);
  }

  int AddPoint(const Point& p, int kind = kKindVolume) { return test::AddVertex(k, p[0], p[1], p[2], kind); }

  // Appends the point and inserts it; returns BuildCavity's or StarCavity's code.
  int Insert(const Point& p, const BallOperatorCriteria& criteria, int* ok, int* vertex = nullptr) {
    const int v = AddPoint(p);
    if (vertex) *vertex = v;
    map->vertex = v;
    return KernelMesh::InsertVertex(k, *map, &criteria, ok);
  }
};

// The criteria of plain Delaunay insertion.
inline BallOperatorCriteria DelaunayCriteria() {
  BallOperatorCriteria c;
  c.minVolume = 1e-12;
  return c;
}

// Everything of the mesh that an insertion changes, apart from marks and caches.
struct MeshSnapshot {
  int tetraCount = 0, deletedTetraCount = 0;
  std::vector<int> tetraVertices, neighbours, vertexTetra, incident;
  std::vector<std::uint8_t> vertexFlags;

  static MeshSnapshot Of(const Kernel& k) {
    const MeshStore& m = k.mesh;
    MeshSnapshot s;
    s.tetraCount = m.tetraCount;
    s.deletedTetraCount = m.deletedTetraCount;
    s.tetraVertices.assign(m.tetraVertices, m.tetraVertices + 4 * m.tetraCount);
    s.neighbours.assign(m.tetraNeighbours, m.tetraNeighbours + 4 * m.tetraCount);
    s.vertexTetra.assign(m.vertexTetra, m.vertexTetra + m.vertexCount);
    s.incident.assign(m.incidentTetraCounts, m.incidentTetraCounts + m.vertexCount);
    s.vertexFlags.assign(m.vertexFlags, m.vertexFlags + m.vertexCount);
    return s;
  }
  bool operator==(const MeshSnapshot&) const = default;
};

// Every live tetrahedron positively oriented.
inline int CountInvertedTetras(const Kernel& k) {
  int bad = 0;
  for (int t = 1; t <= k.mesh.tetraCount; ++t) {
    if (Live(k, t) && test::TetraVolume6(k, t) <= 0.0) ++bad;
  }
  return bad;
}

// Checks of what one starring touched, cheap enough to run after every insertion: each
// new tetrahedron is positive, every neighbour link across its faces is returned by a
// tetrahedron holding the same face, and its vertices link to live tetrahedra holding them.
inline std::string StarProblems(const Kernel& k, const IndexMap& map) {
  std::string out;
  auto holds = [&](int t, int v) {
    const int* tv = Tetra(k, t);
    return tv[0] == v || tv[1] == v || tv[2] == v || tv[3] == v;
  };
  for (int i = 0; i < map.newTetras->count; ++i) {
    const int t = map.newTetras->data[i];
    if (!Live(k, t) || test::TetraVolume6(k, t) <= 0.0) out += "tetra " + std::to_string(t) + " not positive\n";
    const int* tv = Tetra(k, t);
    for (int f = 1; f <= 4; ++f) {
      const int n = NeighbourOf(k, t, f);
      if (n == 0) continue;
      int shared = 0, back = 0;
      for (int j = 0; j < 4; ++j) shared += (j != f - 1 && holds(n, tv[j])) ? 1 : 0;
      for (int g = 1; g <= 4; ++g) back += NeighbourOf(k, n, g) == t ? 1 : 0;
      if (shared != 3 || back != 1) out += "tetra " + std::to_string(t) + " face " + std::to_string(f) + " miswired\n";
    }
    for (int j = 0; j < 4; ++j) {
      const int l = k.mesh.vertexTetra[tv[j] - 1];
      if (l < 1 || !Live(k, l) || !holds(l, tv[j])) out += "vertex " + std::to_string(tv[j]) + " bad link\n";
    }
  }
  return out;
}

inline double LiveVolume6(const Kernel& k) {
  double sum = 0.0;
  for (int t = 1; t <= k.mesh.tetraCount; ++t) {
    if (Live(k, t)) sum += test::TetraVolume6(k, t);
  }
  return sum;
}

// Brute force: (tetrahedron, vertex) pairs where a live vertex lies strictly inside the
// circumsphere, |p - c|^2 < r^2 (1 - 1e-8). The sphere is solved in long double.
inline std::vector<std::pair<int, int>> DelaunayViolations(const Kernel& k) {
  using LD = long double;
  std::vector<int> used;
  std::vector<char> holds(static_cast<std::size_t>(k.mesh.vertexCount) + 1, 0);
  for (int t = 1; t <= k.mesh.tetraCount; ++t) {
    if (!Live(k, t)) continue;
    for (int i = 0; i < 4; ++i) holds[Tetra(k, t)[i]] = 1;
  }
  for (int v = 1; v <= k.mesh.vertexCount; ++v) {
    if (holds[v]) used.push_back(v);
  }
  std::vector<std::pair<int, int>> out;
  for (int t = 1; t <= k.mesh.tetraCount; ++t) {
    if (!Live(k, t)) continue;
    const int* tv = Tetra(k, t);
    const double* p0 = Coord(k, tv[0]);
    LD a[3][3], r[3];
    for (int i = 0; i < 3; ++i) {
      const double* pi = Coord(k, tv[i + 1]);
      LD n2 = 0;
      for (int j = 0; j < 3; ++j) {
        a[i][j] = static_cast<LD>(pi[j]) - p0[j];
        n2 += a[i][j] * a[i][j];
      }
      r[i] = n2 / 2;
    }
    const LD det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                   a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    LD c[3];
    for (int j = 0; j < 3; ++j) {
      LD b[3][3];
      for (int i = 0; i < 3; ++i) {
        for (int x = 0; x < 3; ++x) b[i][x] = x == j ? r[i] : a[i][x];
      }
      c[j] = (b[0][0] * (b[1][1] * b[2][2] - b[1][2] * b[2][1]) - b[0][1] * (b[1][0] * b[2][2] - b[1][2] * b[2][0]) +
              b[0][2] * (b[1][0] * b[2][1] - b[1][1] * b[2][0])) /
             det;
    }
    const LD r2 = c[0] * c[0] + c[1] * c[1] + c[2] * c[2];
    for (int v : used) {
      if (v == tv[0] || v == tv[1] || v == tv[2] || v == tv[3]) continue;
      const double* p = Coord(k, v);
      LD d2 = 0;
      for (int j = 0; j < 3; ++j) {
        const LD d = static_cast<LD>(p[j]) - p0[j] - c[j];
        d2 += d * d;
      }
      if (d2 < r2 * (1 - 1e-8L)) out.push_back({t, v});
    }
  }
  return out;
}

inline std::vector<Point> RandomPoints(int n, double lo, double hi, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(lo, hi);
  std::vector<Point> out(static_cast<std::size_t>(n));
  for (Point& p : out) p = {u(rng), u(rng), u(rng)};
  return out;
}

}  // namespace kyt::kernel::cavity_test
