#pragma once
// Kernels prepared for the face operators: neighbours, vertex links, incident counts,
// marks and measure caches; two small face-pair meshes; snapshots to show that a refused
// operation left the mesh untouched; independent geometric checks.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "foundation/geometry/orientation.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "kernel/operations/kernel_ref.hpp"
#include "kernel/operations/shell_swap_options.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/mesh_validator.hpp"
#include "support/operation_fixtures.hpp"

namespace kyt::kernel::facetest {

inline const double* P(const Kernel& k, int v) { return VertexPoint(k.mesh, v); }
inline const int* TV(const Kernel& k, int t) { return TetraVertices(k.mesh, t); }
inline std::array<int, 4> Tetra(const Kernel& k, int t) { return {TV(k, t)[0], TV(k, t)[1], TV(k, t)[2], TV(k, t)[3]}; }
inline bool Live(const Kernel& k, int t) { return TV(k, t)[0] != 0; }

using test::ExpectAllPositive;
using test::LiveTetraCount;

// The derived arrays the face operators keep up to date.
inline void PrepareVolume(Kernel& k) {
  test::PrepareOperatorArrays(k);
}

// A kernel with its handle.
struct FaceKernel {
  std::unique_ptr<Kernel> kernel = test::NewQuietKernel();
  KernelRef ref{kernel.get()};
  Kernel& k() { return *kernel; }
};

// Two tetrahedra on the face (1, 2, 3) of the plane z = 0: tetra 1 = (1, 2, 3, 4) with
// apex 4 at (0.3, 0.3, 1) above, tetra 2 below with apex 5 at (ex, ey, -1). The face is
// local face 4 of tetra 1. With (ex, ey) inside the face the pair is convex and the 2-3
// swap is valid. Vertices get `kind`.
inline void BuildFacePair(Kernel& k, double ex = 0.3, double ey = 0.3, int kind = kKindVolume) {
  test::AddVertex(k, 0, 0, 0, kind);
  test::AddVertex(k, 1, 0, 0, kind);
  test::AddVertex(k, 0, 1, 0, kind);
  test::AddVertex(k, 0.3, 0.3, 1, kind);
  test::AddVertex(k, ex, ey, -1, kind);
  test::AddTetra(k, 1, 2, 3, 4);
  test::AddTetra(k, 1, 3, 2, 5);
}

// An octahedron |x| + |y| + |z| <= 1 of surface vertices 2..7 (+x, -x, +y, -y, +z, -z) in
// eight tetrahedra around the volume vertex 1 at `centre`, and a ninth tetrahedron on its
// face (+x, +y, +z) toward the surface vertex 8 at `apex` outside. Vertex 1 has a closed
// ball; the face pair is (face of tetra `pairTetra` opposite vertex 1) and tetra 9.
struct StarPair {
  int centre = 1, apex = 8, pairTetra = 0, face = 0;
  StarPair(Kernel& k, const std::array<double, 3>& c, const std::array<double, 3>& e, int centreKind = kKindVolume) {
    test::AddVertex(k, c[0], c[1], c[2], centreKind);
    const double p[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const auto& q : p) test::AddVertex(k, q[0], q[1], q[2], kKindSurface);
    for (int x : {2, 3}) {
      for (int y : {4, 5}) {
        for (int z : {6, 7}) {
          const int t = test::AddTetra(k, 1, x, y, z);
          if (x == 2 && y == 4 && z == 6) pairTetra = t;
        }
      }
    }
    test::AddVertex(k, e[0], e[1], e[2], kKindSurface);
    test::AddTetra(k, 2, 4, 6, 8);
    for (int j = 0; j < 4; ++j) {
      if (TV(k, pairTetra)[j] == centre) face = j + 1;
    }
  }
};

// Everything a refused operation must leave as it was.
struct MeshSnapshot {
  std::vector<int> vertices, neighbours, links;
  std::vector<double> coordinates;
  int tetraCount = 0, deleted = 0;
  explicit MeshSnapshot(const Kernel& k) {
    const MeshStore& m = k.mesh;
    vertices.assign(m.tetraVertices, m.tetraVertices + 4L * m.tetraCount);
    if (m.tetraNeighbours) neighbours.assign(m.tetraNeighbours, m.tetraNeighbours + 4L * m.tetraCount);
    if (m.vertexTetra) links.assign(m.vertexTetra, m.vertexTetra + m.vertexCount);
    coordinates.assign(m.coordinates, m.coordinates + 3L * m.vertexCount);
    tetraCount = m.tetraCount;
    deleted = m.deletedTetraCount;
  }
  bool operator==(const MeshSnapshot&) const = default;
};

// Sum of the oriented volumes of the live tetrahedra: a swap or a split keeps it.
inline double TotalVolume(const Kernel& k) {
  double sum = 0.0;
  for (int t = 1; t <= k.mesh.tetraCount; ++t) {
    if (Live(k, t)) sum += test::TetraVolume6(k, t);
  }
  return sum;
}

}  // namespace kyt::kernel::facetest
