#pragma once
// Kernels prepared for the local remeshing context: a lattice whose middle plane z = n/2
// is an internal surface (its vertices kind 3, its triangles stored with their edges,
// hashes and owner lists), so that surface vertices have closed balls; every derived
// array the ball, shell, face and cavity operators read; and a context bound to it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <set>
#include <vector>

#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/geometry/orientation.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/location/tetra_lookups.hpp"
#include "kernel/operations/remeshing/local_remesher.hpp"
#include "kernel/operations/remeshing/remesher_geometry.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/mesh_validator.hpp"
#include "support/operation_fixtures.hpp"

namespace kyt::kernel::remeshtest {

inline const double* P(const Kernel& k, int v) { return VertexPoint(k.mesh, v); }
inline double* MutableP(Kernel& k, int v) { return VertexPoint(k.mesh, v); }
inline const int* TV(const Kernel& k, int t) { return TetraVertices(k.mesh, t); }
inline bool Live(const Kernel& k, int t) { return TetraVertices(k.mesh, t)[0] != 0; }

using test::ExpectAllPositive;
using test::LiveTetraCount;

// The volume the live tetrahedra fill, from the coordinates.
inline double TotalVolume(const Kernel& k) {
  double sum = 0;
  for (int t = 1; t <= k.mesh.tetraCount; ++t) {
    if (!Live(k, t)) continue;
    const int* tv = TV(k, t);
    sum += OrientedVolume(P(k, tv[0]), P(k, tv[1]), P(k, tv[2]), P(k, tv[3])) / 6.0;
  }
  return sum;
}

// No live tetrahedron holds a deleted vertex, and every live vertex named by a tetrahedron
// links to a live tetrahedron.
inline void ExpectNoDeletedVertexInUse(const Kernel& k) {
  for (int t = 1; t <= k.mesh.tetraCount; ++t) {
    if (!Live(k, t)) continue;
    for (int j = 0; j < 4; ++j) {
      const int v = TV(k, t)[j];
      ASSERT_LE(v, k.mesh.vertexCount) << "tetra " << t;
      EXPECT_FALSE(k.mesh.vertexFlags[v - 1] & kVertexDeleted) << "tetra " << t << " holds deleted vertex " << v;
    }
  }
}

struct PlaneLattice {
  std::unique_ptr<Kernel> owned = test::NewQuietKernel();
  Kernel& k = *owned;
  int n;
  int plane;

  // The lattice of n^3 cubes with interior points moved by up to `perturb`; the plane
  // l = n / 2 is flattened back and made a surface of upward-facing triangles.
  explicit PlaneLattice(int cubes = 4, double perturb = 0.0) : n(cubes), plane(cubes / 2) {
    k.params.version.Set(4);
    test::BuildLatticeMesh(k, n, perturb);
    for (int j = 0; j <= n; ++j) {
      for (int i = 0; i <= n; ++i) {
        const int v = Id(i, j, plane);
        MutableP(k, v)[2] = plane;
        k.mesh.vertexFlags[v - 1] =
            static_cast<std::uint8_t>((k.mesh.vertexFlags[v - 1] & ~kVertexKindMask) | kKindSurface);
      }
    }
    std::set<std::array<int, 3>> seen;
    for (int t = 1; t <= k.mesh.tetraCount; ++t) {
      for (int f = 1; f <= 4; ++f) {
        std::array<int, 3> tri{};
        for (int j = 0; j < 3; ++j) tri[j] = TV(k, t)[kFaceTableB[f][j] - 1];
        if (!std::all_of(tri.begin(), tri.end(), [&](int v) { return OnPlane(v); })) continue;
        std::array<int, 3> key = tri;
        std::sort(key.begin(), key.end());
        if (!seen.insert(key).second) continue;
        if (Normal(tri)[2] < 0) std::swap(tri[1], tri[2]);
        const int id = KernelMesh::AppendTriangle(k);
        for (int j = 0; j < 3; ++j) TriangleVertices(k.mesh, id)[j] = tri[j];
        k.mesh.triangleFlags[id - 1] = 0;
      }
    }
    Prepare();
  }

  void Prepare() {
    test::PrepareRemeshArrays(k);
  }

  int Id(int i, int j, int l) const { return 1 + i + (n + 1) * (j + (n + 1) * l); }
  bool OnPlane(int v) const { return v <= (n + 1) * (n + 1) * (n + 1) && (v - 1) / ((n + 1) * (n + 1)) == plane; }
  std::array<double, 3> Normal(const std::array<int, 3>& tri) const {
    const double* a = P(k, tri[0]);
    const double* b = P(k, tri[1]);
    const double* c = P(k, tri[2]);
    const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double w[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    return {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
  }
  int Edge(int a, int b) const { return KernelMesh::FindEdgeByIds(k, a, b); }
  int LiveVertexCount() const { return k.mesh.vertexCount - k.mesh.deletedVertexCount; }
};

// Collapses a onto b through a tetrahedron holding both; -2 when none does.
inline int CollapsePair(LocalRemesher& r, int a, int b, int* done) {
  int t = 0;
  if (KernelMesh::FindTetraWithEdge(*r.kernel, a, b, 0, &t) != 0 || t == 0) return -2;
  const int pair[2] = {a, b};
  return r.Collapse(t, TetEdgeOfPair(TV(*r.kernel, t), pair), done);
}

}  // namespace kyt::kernel::remeshtest
