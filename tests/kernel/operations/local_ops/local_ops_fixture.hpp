#pragma once
// Kernels for the move, split, swap and segment recovery operators of the local remeshing
// context: the plane lattice of the remeshing tests, and a lattice holding the closed
// surface of the cube [1, 3]^3 (its vertices kind 3, its triangles facing outward), so
// that the surface bends at the cube's edges and every surface vertex has a closed ball.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <utility>
#include <vector>

#include "foundation/mesh/mesh_access.hpp"
#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/location/tetra_lookups.hpp"
#include "kernel/operations/remeshing/remesher_fixture.hpp"
#include "support/operation_fixtures.hpp"

namespace kyt::kernel::localops {

using remeshtest::LiveTetraCount;
using remeshtest::MutableP;
using remeshtest::P;
using remeshtest::PlaneLattice;
using remeshtest::TV;

// A tetrahedron holding a and b, 0 when none does.
inline int TetraOfPair(Kernel& k, int a, int b) {
  int t = 0;
  EXPECT_EQ(KernelMesh::FindTetraWithEdge(k, a, b, 0, &t), 0);
  return t;
}

// The local edge of (a, b) in tetrahedron t.
inline int LocalEdge(const Kernel& k, int t, int a, int b) {
  const int pair[2] = {a, b};
  return TetEdgeOfPair(TV(k, t), pair);
}

inline std::vector<int> TetraArray(const Kernel& k) {
  return std::vector<int>(k.mesh.tetraVertices, k.mesh.tetraVertices + 4L * k.mesh.tetraCount);
}

inline std::vector<double> Coordinates(const Kernel& k) {
  return std::vector<double>(k.mesh.coordinates, k.mesh.coordinates + 3L * k.mesh.vertexCount);
}

inline int LiveTriangleCount(const Kernel& k) {
  int n = 0;
  for (int t = 1; t <= k.mesh.triangleCount; ++t) n += (k.mesh.triangleFlags[t - 1] & kTriangleDeleted) ? 0 : 1;
  return n;
}

// The diagonal of the lattice square with lower corner (i, j) in the plane that is an
// edge, and the other one, which is not.
inline std::pair<std::pair<int, int>, std::pair<int, int>> PlaneDiagonals(const PlaneLattice& f, int i, int j) {
  const int l = f.plane;
  const std::pair<int, int> main{f.Id(i, j, l), f.Id(i + 1, j + 1, l)};
  const std::pair<int, int> cross{f.Id(i + 1, j, l), f.Id(i, j + 1, l)};
  if (f.Edge(main.first, main.second) != 0) return {main, cross};
  return {cross, main};
}

struct CubeSurfaceLattice {
  std::unique_ptr<Kernel> owned = test::NewQuietKernel();
  Kernel& k = *owned;
  static constexpr int n = 4;
  static constexpr int lo = 1;
  static constexpr int hi = 3;

  CubeSurfaceLattice() {
    k.params.version.Set(4);
    test::BuildLatticeMesh(k, n);
    const int lattice = (n + 1) * (n + 1) * (n + 1);
    for (int v = 1; v <= lattice; ++v) {
      const int kind = OnCube(v) ? kKindSurface : (OnHull(v) ? kKindSurface : kKindVolume);
      k.mesh.vertexFlags[v - 1] = static_cast<std::uint8_t>((k.mesh.vertexFlags[v - 1] & ~kVertexKindMask) | kind);
    }
    std::set<std::array<int, 3>> seen;
    for (int t = 1; t <= k.mesh.tetraCount; ++t) {
      for (int face = 1; face <= 4; ++face) {
        std::array<int, 3> tri{};
        for (int j = 0; j < 3; ++j) tri[j] = TV(k, t)[kFaceTableB[face][j] - 1];
        const int plane = CommonCubeFace(tri);
        if (plane < 0) continue;
        std::array<int, 3> key = tri;
        std::sort(key.begin(), key.end());
        if (!seen.insert(key).second) continue;
        // Outward: the normal points away from the cube's centre.
        const double* a = P(k, tri[0]);
        const double* b = P(k, tri[1]);
        const double* c = P(k, tri[2]);
        const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const double w[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        const double nrm[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
        const double centre = 0.5 * (lo + hi);
        const double out = nrm[0] * (a[0] - centre) + nrm[1] * (a[1] - centre) + nrm[2] * (a[2] - centre);
        if (out < 0) std::swap(tri[1], tri[2]);
        const int id = KernelMesh::AppendTriangle(k);
        for (int j = 0; j < 3; ++j) TriangleVertices(k.mesh, id)[j] = tri[j];
        k.mesh.triangleFlags[id - 1] = 0;
      }
    }
    test::PrepareRemeshArrays(k);
  }

  static int Id(int i, int j, int l) { return 1 + i + (n + 1) * (j + (n + 1) * l); }
  static std::array<int, 3> Ijl(int v) {
    const int i = (v - 1) % (n + 1), j = (v - 1) / (n + 1) % (n + 1), l = (v - 1) / ((n + 1) * (n + 1));
    return {i, j, l};
  }
  static bool OnCube(int v) {
    const auto c = Ijl(v);
    const bool inside = std::all_of(c.begin(), c.end(), [](int x) { return x >= lo && x <= hi; });
    return inside && std::any_of(c.begin(), c.end(), [](int x) { return x == lo || x == hi; });
  }
  static bool OnHull(int v) {
    const auto c = Ijl(v);
    return std::any_of(c.begin(), c.end(), [](int x) { return x == 0 || x == n; });
  }
  // The cube face (0..5: axis * 2 + (side hi)) holding all three vertices, -1 for none.
  static int CommonCubeFace(const std::array<int, 3>& tri) {
    for (int v : tri) {
      if (!OnCube(v)) return -1;
    }
    for (int axis = 0; axis < 3; ++axis) {
      for (int side = 0; side < 2; ++side) {
        const int value = side ? hi : lo;
        if (std::all_of(tri.begin(), tri.end(), [&](int v) { return Ijl(v)[axis] == value; })) {
          return axis * 2 + side;
        }
      }
    }
    return -1;
  }
  int Edge(int a, int b) const { return KernelMesh::FindEdgeByIds(k, a, b); }
};

}  // namespace kyt::kernel::localops
