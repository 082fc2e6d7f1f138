// The tetrahedra renumbered along the curve: the same tetrahedra with everything they
// carry, in the curve's order, the deleted slots gone, the links and complexes following.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "bridge/bridge.hpp"
#include "compression_fixture.hpp"
#include "foundation/complexes/complex_ops.hpp"
#include "foundation/compression/spatial_order.hpp"
#include "foundation/containers/allocator.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/connectivity/tetra_neighbours.hpp"
#include "foundation/geometry/hilbert_curve.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/mesh_validator.hpp"

namespace kyt::kernel {
namespace {

using Quad = std::array<int, 4>;

Quad SortedVertices(const MeshStore& m, int t) {
  Quad q;
  for (int i = 0; i < 4; ++i) q[i] = std::abs(TetraVertices(m, t)[i]);
  std::sort(q.begin(), q.end());
  return q;
}

// What a tetrahedron carries, found again by its vertices after the move.
struct Carried {
  int handle = 0;
  int elementIndex = 0;
  int domain = 0;
  double volume = 0.0;
  int complex = 0;
  std::array<Quad, 4> neighbours{};  // the neighbour across each face, by its vertices
  bool operator==(const Carried&) const = default;
};

std::map<Quad, Carried> Snapshot(Bridge& b, int before) {
  MeshStore& m = b.mesh;
  std::map<Quad, Carried> out;
  for (int t = 1; t <= m.tetraCount; ++t) {
    if (IsTetraDeleted(m, t)) continue;
    Carried c;
    c.handle = b.GetElementHandle(before + t);
    c.elementIndex = b.vectors.tetraElementIndices.at(static_cast<std::size_t>(t) - 1);
    c.domain = m.tetraDomains[t - 1];
    c.volume = TetraVolume(m, t);
    c.complex = KernelMesh::GetTetraComplex(b, t);
    for (int f = 0; f < 4; ++f) {
      const int n = TetraNeighbours(m, t)[f];
      c.neighbours[f] = n > 0 ? SortedVertices(m, n) : Quad{};
    }
    out[SortedVertices(m, t)] = c;
  }
  return out;
}

// A perturbed lattice whose tetrahedra carry handles, element indices, domains, cached
// volumes and one complex, with every fifth slot freed.
TEST(SpatialOrder, TetrahedraMoveAlongTheCurveWithEverythingTheyCarry) {
  Bridge b;
  b.params.debug.Set(false);
  b.params.debugDeep.Set(false);
  test::BuildLatticeMesh(b, 6, 0.3);
  testing::FitBox(b);
  ASSERT_EQ(KernelMesh::BuildTetraNeighbours(b), 0);
  MeshStore& m = b.mesh;
  const int before = m.edgeCount + m.triangleCount;
  const int oldCount = m.tetraCount;
  // Handles given in reverse order, so that no handle follows its slot by chance.
  for (int t = oldCount; t >= 1; --t) b.GetElementHandle(before + t);
  b.vectors.tetraElementIndices.assign(static_cast<std::size_t>(oldCount), 0);
  if (m.tetraDomains == nullptr) m.tetraDomains = Allocator::AllocZeroed<int>(static_cast<std::size_t>(m.tetraCapacity));
  if (m.tetraVolumes == nullptr) m.tetraVolumes = Allocator::AllocZeroed<double>(static_cast<std::size_t>(m.tetraCapacity));
  for (int t = 1; t <= oldCount; ++t) {
    b.vectors.tetraElementIndices[static_cast<std::size_t>(t) - 1] = 1000 + t;
    m.tetraDomains[t - 1] = 1 + t % 3;
    TetraVolume(m, t) = 0.5 * t;
  }
  const int inComplex[] = {7, 8, 41, 42, 43};
  const int c4 = KernelMesh::NewComplex(b, 0, TetraVertices(m, 7), 4);
  ASSERT_NE(c4, 0);
  ASSERT_EQ(KernelMesh::SetComplexTetras(b, c4, inComplex, 5), 0);
  // A freed slot's neighbours no longer name it (as a cavity's boundary leaves them).
  for (int t = 5; t <= oldCount; t += 5) {
    for (int f = 0; f < 4; ++f) {
      const int n = TetraNeighbours(m, t)[f];
      if (n == 0) continue;
      for (int g = 0; g < 4; ++g) {
        if (TetraNeighbours(m, n)[g] == t) TetraNeighbours(m, n)[g] = 0;
      }
    }
    testing::FreeTetraSlot(b, t);
  }
  const std::map<Quad, Carried> expected = Snapshot(b, before);
  const int given = b.handleCounter;

  ASSERT_EQ(KernelMesh::RenumberTetrahedraAlongCurve(b), 0);

  EXPECT_EQ(m.tetraCount, static_cast<int>(expected.size()));
  EXPECT_EQ(m.deletedTetraCount, 0);
  EXPECT_EQ(b.vectors.tetraElementIndices.size(), expected.size());
  EXPECT_EQ(Snapshot(b, before), expected);
  EXPECT_EQ(b.handleCounter, given);  // no tetrahedron needed a new handle
  IntList* list = IntList::Create(8);
  ASSERT_EQ(KernelMesh::GetComplexTetras(b, c4, list), 0);
  EXPECT_EQ(list->count, 5);
  for (int i = 1; i <= list->count; ++i) EXPECT_EQ(KernelMesh::GetTetraComplex(b, IntList::At(list, i)), c4);
  IntList::Free(list);

  // The curve's order of the least vertex key.
  const HilbertBox box(m.boxMin, m.boxMax, kCurveOrderBits);
  std::uint64_t last = 0;
  for (int t = 1; t <= m.tetraCount; ++t) {
    std::uint64_t key = UINT64_MAX;
    for (int i = 0; i < 4; ++i) key = std::min(key, box.Key(VertexPoint(m, std::abs(TetraVertices(m, t)[i]))));
    EXPECT_LE(last, key) << "tetra " << t;
    last = key;
  }
  EXPECT_MESH_VALID(b);
}

// The exact order: the live tetrahedra by their least vertex key, ties (tetrahedra sharing
// that vertex, or vertices sharing a cell of the coarse grid) in the order of their old
// ids, also where an operator has marked a vertex by negating its id.
TEST(SpatialOrder, TetrahedraTakeTheOrderOfTheirLeastKeyTiesByOldId) {
  for (const bool wideBox : {false, true}) {  // a box far wider than the mesh puts vertices in shared cells
    SCOPED_TRACE(wideBox ? "wide box" : "fitted box");
    Bridge b;
    b.params.debug.Set(false);
    b.params.debugDeep.Set(false);
    test::BuildLatticeMesh(b, 5, 0.3);
    testing::FitBox(b);
    MeshStore& m = b.mesh;
    if (wideBox) {
      for (int c = 0; c < 3; ++c) m.boxMax[c] = m.boxMin[c] + 200.0 * (m.boxMax[c] - m.boxMin[c]);
    }
    for (int t = 3; t <= m.tetraCount; t += 7) testing::FreeTetraSlot(b, t);
    for (int t = 1; t <= m.tetraCount; t += 5) {
      if (!IsTetraDeleted(m, t)) TetraVertices(m, t)[t % 4] *= -1;
    }
    const HilbertBox box(m.boxMin, m.boxMax, kCurveOrderBits);
    std::vector<std::pair<std::uint64_t, int>> expected;
    for (int t = 1; t <= m.tetraCount; ++t) {
      if (IsTetraDeleted(m, t)) continue;
      std::uint64_t key = UINT64_MAX;
      for (int i = 0; i < 4; ++i) key = std::min(key, box.Key(VertexPoint(m, std::abs(TetraVertices(m, t)[i]))));
      expected.emplace_back(key, t);
    }
    std::sort(expected.begin(), expected.end());
    std::vector<Quad> rows;  // each tetrahedron's vertices as stored, in the expected order
    for (const auto& e : expected) {
      const int* tv = TetraVertices(m, e.second);
      rows.push_back({tv[0], tv[1], tv[2], tv[3]});
    }
    std::set<std::uint64_t> cells;
    for (int v = 1; v <= m.vertexCount; ++v) cells.insert(box.Key(VertexPoint(m, v)));
    EXPECT_EQ(cells.size() < static_cast<std::size_t>(m.vertexCount), wideBox);
    ASSERT_EQ(KernelMesh::RenumberTetrahedraAlongCurve(b), 0);
    ASSERT_EQ(m.tetraCount, static_cast<int>(rows.size()));
    for (int t = 1; t <= m.tetraCount; ++t) {
      const int* tv = TetraVertices(m, t);
      ASSERT_EQ((Quad{tv[0], tv[1], tv[2], tv[3]}), rows[static_cast<std::size_t>(t) - 1]) << "slot " << t;
    }
  }
}

// Nothing to order: an empty mesh and a single tetrahedron stay as they are.
TEST(SpatialOrder, TinyMeshesStayAsTheyAre) {
  for (const int n : {0, 1}) {
    Bridge b;
    b.params.debug.Set(false);
    b.params.debugDeep.Set(false);
    if (n == 1) test::BuildSingleTetra(b);
    testing::FitBox(b);
    const int count = b.mesh.tetraCount;
    EXPECT_EQ(KernelMesh::RenumberTetrahedraAlongCurve(b), 0);
    EXPECT_EQ(b.mesh.tetraCount, count);
    EXPECT_MESH_VALID(b);
  }
}

}  // namespace
}  // namespace kyt::kernel
