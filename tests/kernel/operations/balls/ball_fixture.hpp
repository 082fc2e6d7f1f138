#pragma once
// Kernels prepared for the ball operators: neighbours, vertex links, incident counts,
// marks and measure caches, optionally a hull surface (triangles with their implicit
// edges, hashes and owner lists); a bundle bound to the kernel; and independent
// geometric checks of the results.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "foundation/complexes/complex_local_tables.hpp"
#include "foundation/complexes/complex_ops.hpp"
#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/tetra_neighbours.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/connectivity/work_lists.hpp"
#include "foundation/geometry/orientation.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "kernel/operations/ball_operator_criteria.hpp"
#include "kernel/operations/balls/ball_ops.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/mesh_validator.hpp"
#include "support/operation_fixtures.hpp"

namespace kyt::kernel::balltest {

inline const double* P(const Kernel& k, int v) { return VertexPoint(k.mesh, v); }
inline const int* TV(const Kernel& k, int t) { return TetraVertices(k.mesh, t); }
inline bool Live(const Kernel& k, int t) { return TetraVertices(k.mesh, t)[0] != 0; }

using test::ExpectAllPositive;
using test::LiveTetraCount;

// The derived arrays every ball operator reads.
inline void PrepareVolume(Kernel& k) {
  test::PrepareOperatorArrays(k);
}

// Stores a triangle on every hull face (outward order), then builds the hashes (which add
// the implicit side edges) and both owner lists.
inline void AddHullSurface(Kernel& k) {
  ASSERT_EQ(KernelMesh::BuildTetraNeighbours(k), 0);
  test::AddHullTriangles(k);
}

// The unit octahedron: centre 1 at the origin, vertices 2..7 at +-x, +-y, +-z scaled by
// (1, 1, zScale), in eight positive tetrahedra. The centre's ball is closed; its outer
// faces are the hull.
inline void BuildOctahedron(Kernel& k, double zScale = 1.0) {
  test::AddVertex(k, 0, 0, 0);
  const double p[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, zScale}, {0, 0, -zScale}};
  for (const auto& q : p) test::AddVertex(k, q[0], q[1], q[2], kKindSurface);
  for (int x : {2, 3}) {
    for (int y : {4, 5}) {
      for (int z : {6, 7}) test::AddTetra(k, 1, x, y, z);
    }
  }
}

struct BallKernel {
  std::unique_ptr<Kernel> kernel = test::NewQuietKernel();
  KernelWorkLists bundle{};

  BallKernel() {
    KernelWorkLists::Create(bundle, kernel.get(), 16);
  }
  ~BallKernel() { KernelWorkLists::Free(bundle); }
  BallKernel(const BallKernel&) = delete;
  BallKernel& operator=(const BallKernel&) = delete;

  Kernel& k() { return *kernel; }
  // Builds the ball of v with the given caller flag bits; returns `built`.
  int Build(int v, std::uint8_t flags = 0) {
    bundle.vertex = v;
    bundle.flags = flags;
    int built = -1;
    EXPECT_EQ(KernelMesh::BuildBall(bundle, nullptr, &built), 0);
    return built;
  }
  std::vector<int> BallTetras() const {
    return std::vector<int>(bundle.ballTetras->data, bundle.ballTetras->data + bundle.ballTetras->count);
  }
  std::vector<int> BallVertices() const {
    return std::vector<int>(bundle.ballVertices->data, bundle.ballVertices->data + bundle.ballVertices->count);
  }
};

// The two tetrahedra of a 3-lattice (lightly perturbed) over the cube face x = 2 next to
// vertex (1, 1, 1) form a pyramid with that vertex as apex.
struct PyramidBall : BallKernel {
  int v = 0;
  int base[4] = {};
  int tetras[2] = {};
  explicit PyramidBall(int kind, bool apexIsCentre) {
    const int n = 3;
    test::BuildLatticeMesh(k(), n, 0.05);
    PrepareVolume(k());
    auto id = [&](int i, int j, int l) { return 1 + i + (n + 1) * (j + (n + 1) * l); };
    v = id(1, 1, 1);
    const int quad[4] = {id(2, 1, 1), id(2, 2, 1), id(2, 2, 2), id(2, 1, 2)};
    int found = 0;
    for (int t = 1; t <= k().mesh.tetraCount && found < 2; ++t) {
      const int* tv = TV(k(), t);
      int hits = 0;
      for (int q : quad) hits += static_cast<int>(std::count(tv, tv + 4, q));
      if (std::count(tv, tv + 4, v) == 1 && hits == 3) tetras[found++] = t;
    }
    EXPECT_EQ(found, 2);
    // Base order: the one that gives the pyramid a positive quality.
    for (const bool reversed : {false, true}) {
      int verts[5];
      for (int i = 0; i < 4; ++i) verts[i] = quad[reversed ? 3 - i : i];
      verts[4] = apexIsCentre ? v : id(0, 0, 0);
      std::copy_n(verts, 4, base);
      if (kind != kComplexPyramid) {
        const int prism[6] = {verts[0], verts[1], verts[2], verts[3], v, id(0, 0, 0)};
        const int c = KernelMesh::NewComplex(k(), kind, prism, 6);
        EXPECT_EQ(KernelMesh::SetComplexTetras(k(), c, tetras, 2), 0);
        return;
      }
      const int c = KernelMesh::NewComplex(k(), kComplexPyramid, verts, 5);
      EXPECT_EQ(KernelMesh::SetComplexTetras(k(), c, tetras, 2), 0);
      if (KernelMesh::EvaluateComplexQuality(k(), c) > 0.0) return;
      KernelMesh::DeleteComplex(k(), c);
    }
    ADD_FAILURE() << "no positive pyramid";
  }
};

// Six times the volume of tetrahedron ids, by the kernel's volume function.
inline double Volume(Kernel& k, const int* ids) { return k.measures.volume(k, ids[0], ids[1], ids[2], ids[3]); }
inline double Quality(Kernel& k, const int* ids) {
  return k.measures.tetraQuality(k, ids[0], ids[1], ids[2], ids[3], Volume(k, ids));
}

// The hull surface is closed and simple: no two live triangles on the same vertices, every
// side of a live triangle a stored edge shared by exactly two live triangles, and the
// triangles are exactly the hull faces of the live tetrahedra.
inline void ExpectClosedSurface(const Kernel& k) {
  const MeshStore& m = k.mesh;
  std::set<std::array<int, 3>> triangles;
  std::map<std::pair<int, int>, int> sides;
  for (int t = 1; t <= m.triangleCount; ++t) {
    if (m.triangleFlags[t - 1] & kTriangleDeleted) continue;
    const int* tv = TriangleVertices(m, t);
    std::array<int, 3> key = {tv[0], tv[1], tv[2]};
    std::sort(key.begin(), key.end());
    EXPECT_TRUE(triangles.insert(key).second) << "duplicate triangle " << t;
    for (int s = 0; s < 3; ++s) {
      const int a = std::min(tv[s], tv[(s + 1) % 3]), b = std::max(tv[s], tv[(s + 1) % 3]);
      ++sides[{a, b}];
      EXPECT_NE(KernelMesh::FindEdgeByIds(k, a, b), 0) << "side (" << a << ", " << b << ") of triangle " << t;
    }
  }
  for (const auto& [side, count] : sides) {
    EXPECT_EQ(count, 2) << "edge (" << side.first << ", " << side.second << ") bounds " << count << " triangles";
  }
  std::set<std::array<int, 3>> hull;
  for (int t = 1; t <= m.tetraCount; ++t) {
    if (!Live(k, t)) continue;
    for (int f = 1; f <= 4; ++f) {
      if (TetraNeighbours(m, t)[(f - 1)] != 0) continue;
      std::array<int, 3> key = {TV(k, t)[kFaceTableB[f][0] - 1], TV(k, t)[kFaceTableB[f][1] - 1],
                                TV(k, t)[kFaceTableB[f][2] - 1]};
      std::sort(key.begin(), key.end());
      hull.insert(key);
    }
  }
  EXPECT_EQ(triangles, hull);
}

}  // namespace kyt::kernel::balltest
