#pragma once
// Fixtures of the complex insertion tests: small hand-built meshes with the arrays the
// local operators read, volume complexes over their vertices, and the pass lines the
// engine logs.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "foundation/complexes/complex_local_tables.hpp"
#include "foundation/complexes/complex_ops.hpp"
#include "foundation/connectivity/regions.hpp"
#include "foundation/connectivity/work_sets.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/containers/allocator.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/location/tetra_lookups.hpp"
#include "support/complex_filling.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/mesh_validator.hpp"
#include "support/message_capture.hpp"
#include "support/operation_fixtures.hpp"
#include "volume/complexes/complex_inserter.hpp"

namespace kyt::test::complex_fixtures {

namespace KernelMesh = kernel::KernelMesh;
using kernel::Kernel;

// A quiet kernel whose messages go to a capture, verbosity unset (levels 0 and 1 pass).
struct Scene {
  std::unique_ptr<Kernel> kernel = NewQuietKernel();
  MessageCapture capture;
  Scene() { capture.Attach(*kernel); }
  Kernel& k() { return *kernel; }

  // The operator arrays, the kernel's work sets and key tables, and every tetrahedron in
  // one finite domain stamped inside by MarkInsideTetras. Call once the tetrahedra exist.
  void Prepare() {
    Kernel& m = *kernel;
    PrepareOperatorArrays(m);
    ASSERT_EQ(KernelMesh::CreateWorkSets(m, 10, 10, 10), 0);
    ASSERT_EQ(KernelMesh::ResetKeyTables(m), 0);
    finite = kernel::TopoModel::NewEmptyTopoDomain(m);
    infinite = kernel::TopoModel::NewEmptyTopoDomain(m);
    kernel::TopoModel::Domain(m, infinite)->flags[kernel::kDomainInfinite] = 1;
    m.mesh.tetraDomains = kernel::Allocator::AllocZeroed<int>(static_cast<std::size_t>(m.mesh.tetraCapacity));
    ASSERT_NE(m.mesh.tetraDomains, nullptr);
    for (int t = 1; t <= m.mesh.tetraCount; ++t) TetraDomain(m.mesh, t) = finite;
    ASSERT_EQ(KernelMesh::RequestTetraByteStamps(m), 0);
    ASSERT_EQ(KernelMesh::MarkInsideTetras(m), 0);
  }

  // Every live tetrahedron stamped inside again, after insertions that stamp nothing.
  void StampInside() {
    Kernel& m = *kernel;
    for (int t = 1; t <= m.mesh.tetraCount; ++t) {
      if (IsLiveTetra(m.mesh, t)) TetraByteStamp(m.mesh, t) = m.mesh.insideStamp;
    }
  }

  // The pass and cleaning lines, without the kernel's "pid - <ids> : " prefix.
  std::vector<std::string> Lines(const std::string& start) const {
    std::vector<std::string> out;
    for (const std::string& d : capture.Descriptions()) {
      const std::size_t at = d.find(" : ");
      if (at != std::string::npos && d.compare(at + 3, start.size(), start) == 0) out.push_back(d.substr(at + 3));
    }
    return out;
  }

  int finite = 0;
  int infinite = 0;
};

inline int AddComplex(Kernel& k, int kind, const std::vector<int>& vertices) {
  const int c = KernelMesh::NewComplex(k, kind, vertices.data(), static_cast<int>(vertices.size()));
  EXPECT_GT(c, 0);
  return c;
}

// The hexahedron of lattice cell (i, j, l) of BuildLatticeMesh(k, n) / BuildLatticeBox:
// bottom counter-clockwise seen from above, then the top.
inline std::vector<int> LatticeCell(int nx, int ny, int i, int j, int l) {
  auto id = [nx, ny](int a, int b, int c) { return 1 + a + (nx + 1) * (b + (ny + 1) * c); };
  return {id(i, j, l),         id(i + 1, j, l),         id(i + 1, j + 1, l),     id(i, j + 1, l),
          id(i, j, l + 1),     id(i + 1, j, l + 1),     id(i + 1, j + 1, l + 1), id(i, j + 1, l + 1)};
}

// The cube of BuildCubeFiveTets as a hexahedron, its bottom starting at corner `first`
// (1, 2, 4 or 3, counter-clockwise): starting at 1 the quadrilaterals' diagonals there are
// diagonal 1, starting at 2 diagonal 2.
inline std::vector<int> FiveTetCube(int first) {
  const int bottom[4] = {1, 2, 4, 3};
  int s = 0;
  while (bottom[s] != first) ++s;
  std::vector<int> out;
  for (int i = 0; i < 4; ++i) out.push_back(bottom[(s + i) % 4]);
  for (int i = 0; i < 4; ++i) out.push_back(bottom[(s + i) % 4] + 4);
  return out;
}

// Makes c the current complex of the inserter's own work record, with its tetra mark.
inline void Load(volume::ComplexInserter& inserter, int c) {
  volume::ComplexWork& w = inserter.Work();
  volume::ComplexInserter::ClearMarks(w);
  volume::ComplexInserter::CollectVertexElements(w, c);
  w.tetraMark = inserter.TetraMark();
}

inline bool Inserted(const Kernel& k, int c) { return KernelMesh::GetFirstTetraOfComplex(k, c) != 0; }

inline int TetraCountOf(const Kernel& k, int c) {
  kernel::IntList* list = kernel::IntList::Create(16);
  EXPECT_EQ(KernelMesh::GetComplexTetras(k, c, list), 0);
  const int n = list->count;
  kernel::IntList::Free(list);
  return n;
}

// The prism x >= y of the unit cube, P1 = (0,0,0), P2 = (1,0,0), P3 = (1,1,0) and P4..P6
// above them, filled by T1 = (P1,P2,P3,P6) and T3 = (P1,P5,P6,P4); in place of its third
// tetrahedron (P1,P2,P6,P5), the outside vertex q = (2,-1,0.5) makes the pair
// (P1,P6,q,P2), (P1,P6,q,P5), whose common face crosses the prism edge P2-P5 at its
// middle: one face swap recovers that edge. Vertices 1..6 are P1..P6, 7 is q; tetrahedra
// 3 and 4 are the pair.
inline void BuildCrossedPrism(Kernel& k) {
  const double p[7][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {2, -1, 0.5}};
  for (const auto& x : p) AddVertex(k, x[0], x[1], x[2], kernel::kKindVolume);
  AddTetra(k, 1, 2, 3, 6);
  AddTetra(k, 1, 5, 6, 4);
  AddTetra(k, 1, 6, 7, 2);
  AddTetra(k, 1, 6, 7, 5);
}
inline const std::vector<int> kCrossedPrism = {1, 2, 3, 4, 5, 6};

}  // namespace kyt::test::complex_fixtures
