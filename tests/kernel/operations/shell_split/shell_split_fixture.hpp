#pragma once
// Kernels prepared for the edge split on a shell and the optimization around a point:
// the derived arrays the shell operators read, an optional hull surface, a swapper bound
// to the kernel, a snapshot of the mesh for "nothing changed" checks, and independent
// geometric checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "foundation/connectivity/tetra_neighbours.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/geometry/orientation.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "kernel/operations/shell_swap_options.hpp"
#include "kernel/operations/shells/shell_swapper.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/mesh_validator.hpp"
#include "support/operation_fixtures.hpp"

namespace kyt::kernel::shellsplit {

inline const double* P(const Kernel& k, int v) { return VertexPoint(k.mesh, v); }
inline const int* TV(const Kernel& k, int t) { return TetraVertices(k.mesh, t); }
inline bool Live(const Kernel& k, int t) { return TetraVertices(k.mesh, t)[0] != 0; }
inline bool LiveTriangle(const Kernel& k, int t) { return !(k.mesh.triangleFlags[t - 1] & kTriangleDeleted); }

using test::ExpectAllPositive;
using test::LiveTetraCount;

inline int LiveTriangleCount(const Kernel& k) {
  int n = 0;
  for (int t = 1; t <= k.mesh.triangleCount; ++t) n += LiveTriangle(k, t) ? 1 : 0;
  return n;
}

inline double Volume6(const Kernel& k, const int* ids) {
  return OrientedVolume(P(k, ids[0]), P(k, ids[1]), P(k, ids[2]), P(k, ids[3]));
}

// Sum of the signed volumes (times six) of the live tetrahedra.
inline double TotalVolume6(const Kernel& k) {
  double sum = 0.0;
  for (int t = 1; t <= k.mesh.tetraCount; ++t) sum += Live(k, t) ? Volume6(k, TV(k, t)) : 0.0;
  return sum;
}

inline bool HasTetraWithEdge(const Kernel& k, int a, int b) {
  for (int t = 1; t <= k.mesh.tetraCount; ++t) {
    if (!Live(k, t)) continue;
    const int* tv = TV(k, t);
    if (std::count(tv, tv + 4, a) && std::count(tv, tv + 4, b)) return true;
  }
  return false;
}

// The derived arrays every shell operator reads.
inline void PrepareVolume(Kernel& k) {
  test::PrepareOperatorArrays(k);
}

// A triangle on every hull face (outward order), then the hashes (which add the implicit
// side edges) and both owner lists.
inline void AddHullSurface(Kernel& k) {
  ASSERT_EQ(KernelMesh::BuildTetraNeighbours(k), 0);
  test::AddHullTriangles(k);
}

// A triangle as its rotation starting at the smallest id: equal keys mean the same
// triangle with the same orientation.
inline std::array<int, 3> OrientedKey(const int* v) {
  const int s = static_cast<int>(std::min_element(v, v + 3) - v);
  return {v[s], v[(s + 1) % 3], v[(s + 2) % 3]};
}

// The live triangles are exactly the hull faces of the live tetrahedra, each once and
// with the outward orientation of its tetrahedron.
inline void ExpectSurfaceIsOrientedHull(const Kernel& k) {
  std::multiset<std::array<int, 3>> triangles, hull;
  for (int t = 1; t <= k.mesh.triangleCount; ++t) {
    if (LiveTriangle(k, t)) triangles.insert(OrientedKey(TriangleVertices(k.mesh, t)));
  }
  for (int t = 1; t <= k.mesh.tetraCount; ++t) {
    if (!Live(k, t)) continue;
    for (int f = 1; f <= 4; ++f) {
      if (TetraNeighbours(k.mesh, t)[(f - 1)] != 0) continue;
      const int face[3] = {TV(k, t)[kFaceTableB[f][0] - 1], TV(k, t)[kFaceTableB[f][1] - 1],
                           TV(k, t)[kFaceTableB[f][2] - 1]};
      hull.insert(OrientedKey(face));
    }
  }
  EXPECT_EQ(triangles, hull);
}

// Everything a refused operation must leave untouched.
struct MeshSnapshot {
  std::vector<int> tetraVertices, neighbours, vertexTetra, incident, triangleVertices, edgeVertices;
  std::vector<std::uint8_t> vertexFlags, triangleFlags, edgeFlags;
  std::vector<double> coordinates;
  int counts[6];

  explicit MeshSnapshot(const Kernel& k) {
    const MeshStore& m = k.mesh;
    tetraVertices.assign(m.tetraVertices, m.tetraVertices + 4 * m.tetraCount);
    neighbours.assign(m.tetraNeighbours, m.tetraNeighbours + 4 * m.tetraCount);
    if (m.vertexTetra) vertexTetra.assign(m.vertexTetra, m.vertexTetra + m.vertexCount);
    if (m.incidentTetraCounts) incident.assign(m.incidentTetraCounts, m.incidentTetraCounts + m.vertexCount);
    triangleVertices.assign(m.triangleVertices, m.triangleVertices + 3 * m.triangleCount);
    edgeVertices.assign(m.edgeVertices, m.edgeVertices + 2 * m.edgeCount);
    vertexFlags.assign(m.vertexFlags, m.vertexFlags + m.vertexCount);
    triangleFlags.assign(m.triangleFlags, m.triangleFlags + m.triangleCount);
    edgeFlags.assign(m.edgeFlags, m.edgeFlags + m.edgeCount);
    coordinates.assign(m.coordinates, m.coordinates + 3 * m.vertexCount);
    const int c[6] = {m.tetraCount, m.deletedTetraCount, m.triangleCount, m.deletedTriangleCount, m.edgeCount,
                      m.deletedEdgeCount};
    std::memcpy(counts, c, sizeof counts);
  }
  bool operator==(const MeshSnapshot& o) const {
    return tetraVertices == o.tetraVertices && neighbours == o.neighbours && vertexTetra == o.vertexTetra &&
           incident == o.incident && triangleVertices == o.triangleVertices && edgeVertices == o.edgeVertices &&
           vertexFlags == o.vertexFlags && triangleFlags == o.triangleFlags && edgeFlags == o.edgeFlags &&
           coordinates == o.coordinates && std::equal(counts, counts + 6, o.counts);
  }
};

// A kernel with a swapper bound to it.
struct ShellKernel {
  std::unique_ptr<Kernel> kernel = test::NewQuietKernel();
  std::unique_ptr<ShellSwapper> swapper;

  explicit ShellKernel(int listCapacity = 11) {
    swapper = std::make_unique<ShellSwapper>(*kernel, listCapacity);
  }
  Kernel& k() { return *kernel; }
  ShellSwapper& s() { return *swapper; }

  // Resets the swapper and builds the shell of (a, b); returns `built`.
  int Build(int a, int b, std::uint8_t callerFlags = 0) {
    swapper->Reset();
    swapper->flags = callerFlags;
    swapper->a = a;
    swapper->b = b;
    int built = -1;
    EXPECT_EQ(swapper->BuildShell(&built), 0);
    return built;
  }
  std::vector<int> List(const IntList* list) const { return std::vector<int>(list->data, list->data + list->count); }
};

}  // namespace kyt::kernel::shellsplit
