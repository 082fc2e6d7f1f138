#pragma once
// Shared pieces of the point-location tests: a kernel prepared for location (neighbours,
// vertex -> tetra links, marks), brute-force answers computed from the vertex lists, and
// random points.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "foundation/connectivity/tetra_links.hpp"
#include "foundation/connectivity/tetra_neighbours.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/geometry/orientation.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/message_capture.hpp"

namespace kyt::kernel::location_test {

using Point = std::array<double, 3>;

// A kernel whose messages are captured, with "debug" and "debug deep" off unless a test
// changes them.
struct LocationKernel {
  std::unique_ptr<Kernel> kernel = test::NewKernel();
  test::MessageCapture messages;

  LocationKernel() {
    kernel->params.debug.Set(false);
    kernel->params.debugDeep.Set(false);
    messages.Attach(*kernel);
  }
  Kernel& operator*() { return *kernel; }
};

// Everything the location routines read besides the entities.
inline void PrepareForLocation(Kernel& k) {
  ASSERT_EQ(KernelMesh::BuildTetraNeighbours(k), 0);
  ASSERT_EQ(KernelMesh::BuildVertexToTetra(k), 0);
  ASSERT_EQ(KernelMesh::RequestTetraMarks(k), 0);
  ASSERT_EQ(KernelMesh::RequestVertexMarks(k), 0);
}

// A list owned by the test.
struct List {
  IntList* list = IntList::Create(11);
  ~List() { IntList::Free(list); }
  List() = default;
  List(const List&) = delete;
  List& operator=(const List&) = delete;
  IntList* operator->() const { return list; }
  operator IntList*() const { return list; }
  std::set<int> Set() const { return std::set<int>(list->data, list->data + list->count); }
  std::vector<int> Vector() const { return std::vector<int>(list->data, list->data + list->count); }
};

inline const double* Coord(const Kernel& k, int v) { return VertexPoint(k.mesh, v); }
inline const int* Tetra(const Kernel& k, int t) { return TetraVertices(k.mesh, t); }

inline bool TetraHolds(const Kernel& k, int t, int v) {
  const int* tv = Tetra(k, t);
  return std::find(tv, tv + 4, v) != tv + 4;
}

// The four determinants of q against t (q in place of each vertex in turn).
inline std::array<double, 4> Determinants(const Kernel& k, int t, const Point& q) {
  const int* tv = Tetra(k, t);
  const double* p[4] = {Coord(k, tv[0]), Coord(k, tv[1]), Coord(k, tv[2]), Coord(k, tv[3])};
  std::array<double, 4> d{};
  for (int i = 0; i < 4; ++i) {
    const double* r[4] = {p[0], p[1], p[2], p[3]};
    r[i] = q.data();
    d[i] = OrientedVolume(r[0], r[1], r[2], r[3]);
  }
  return d;
}
inline double LeastDeterminant(const Kernel& k, int t, const Point& q) {
  const auto d = Determinants(k, t, q);
  return *std::min_element(d.begin(), d.end());
}

// Every live tetrahedron holding all the given vertices.
inline std::set<int> TetrasHolding(const Kernel& k, std::initializer_list<int> vertices) {
  std::set<int> out;
  for (int t = 1; t <= k.mesh.tetraCount; ++t) {
    if (Tetra(k, t)[0] == 0) continue;
    if (std::all_of(vertices.begin(), vertices.end(), [&](int v) { return TetraHolds(k, t, v); })) out.insert(t);
  }
  return out;
}

inline Point Centroid(const Kernel& k, std::initializer_list<int> vertices) {
  Point c{0, 0, 0};
  for (int v : vertices) {
    for (int i = 0; i < 3; ++i) c[i] += Coord(k, v)[i] / static_cast<double>(vertices.size());
  }
  return c;
}

// Uniform random points in the box [lo, hi]^3.
inline std::vector<Point> RandomPoints(int n, double lo, double hi, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(lo, hi);
  std::vector<Point> out(n);
  for (Point& p : out) p = {u(rng), u(rng), u(rng)};
  return out;
}

// The tetrahedron across local face f of t.
inline int NeighbourOf(const Kernel& k, int t, int f) { return TetraNeighbours(k.mesh, t)[f - 1]; }

inline bool OnHull(const Kernel& k, int t) {
  for (int f = 1; f <= 4; ++f) {
    if (NeighbourOf(k, t, f) == 0) return true;
  }
  return false;
}

}  // namespace kyt::kernel::location_test
