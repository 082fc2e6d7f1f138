#pragma once
// Surface wrapper contexts over an n x n x n wrap grid whose tetrahedron classes a test
// sets by hand (entry 0, the outside of the mesh, included).
#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <new>
#include <vector>

#include "foundation/connectivity/tetra_neighbours.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "support/wrap_fixtures.hpp"
#include "surface/wrapping/surface_wrapper_context.hpp"

namespace kyt::test {

// The centroid of tetrahedron t.
inline std::array<double, 3> TetraCentroid(const kernel::Kernel& k, int t) {
  std::array<double, 3> c{0, 0, 0};
  for (int j = 0; j < 4; ++j) {
    const double* p = kernel::VertexPoint(k.mesh, kernel::TetraVertices(k.mesh, t)[j]);
    for (int a = 0; a < 3; ++a) c[a] += 0.25 * p[a];
  }
  return c;
}

// A point inside the unit cell of lower corner (i, j, l).
inline bool InCell(const double* p, int i, int j, int l) {
  return p[0] > i && p[0] < i + 1 && p[1] > j && p[1] < j + 1 && p[2] > l && p[2] < l + 1;
}

struct WrapGrid {
  explicit WrapGrid(int n)
      : k(NewWrapGrid(n, n, n)), classes(static_cast<std::size_t>(k->mesh.tetraCount) + 1, 1), n(n) {
    if (kernel::KernelMesh::BuildTetraNeighbours(*k) != 0) throw std::bad_alloc();
  }

  void SetAll(int c) { std::fill(classes.begin(), classes.end(), c); }
  // Every tetrahedron by its centroid (entry 0 stays).
  void SetByCentroid(const std::function<int(const double*)>& rule) {
    for (int t = 1; t <= k->mesh.tetraCount; ++t) classes[t] = rule(TetraCentroid(*k, t).data());
  }
  // The first tetrahedron of the cell (i, j, l).
  int TetraInCell(int i, int j, int l) const {
    for (int t = 1; t <= k->mesh.tetraCount; ++t) {
      if (InCell(TetraCentroid(*k, t).data(), i, j, l)) return t;
    }
    return 0;
  }
  // A tetrahedron of the middle cell: all four neighbours live for n >= 3.
  int CentreTetra() const { return TetraInCell(n / 2, n / 2, n / 2); }

  kernel::SurfaceWrapperSource Source(int mode) const {
    kernel::SurfaceWrapperSource s;
    s.tetraClasses = classes.data();
    s.tetraClassCount = static_cast<int>(classes.size()) - 1;
    s.costFactor = 1.0;
    s.mode = mode;
    return s;
  }
  std::unique_ptr<kernel::SurfaceWrapperCore> Context(
      kernel::SurfaceWrapperEngine engine, int mode,
      const std::function<void(kernel::SurfaceWrapperSource&)>& edit = {}) const {
    kernel::SurfaceWrapperSource s = Source(mode);
    if (edit) edit(s);
    return std::make_unique<kernel::SurfaceWrapperCore>(*k, &s, engine);
  }

  std::unique_ptr<kernel::Kernel> k;
  std::vector<int> classes;
  int n;
};

}  // namespace kyt::test
