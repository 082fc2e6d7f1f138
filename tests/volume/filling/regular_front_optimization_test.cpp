// The front optimisation of the regular fill: edge-shell swaps of the inside tetrahedra
// that hold two front vertices, then of the tetrahedra the swaps created, sweep by sweep.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "foundation/containers/allocator.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/mesh_validator.hpp"
#include "support/message_capture.hpp"
#include "support/operation_fixtures.hpp"
#include "volume/filling/regular_front_optimization.hpp"

namespace kyt::volume {
namespace {

using kernel::Kernel;
namespace KernelMesh = kernel::KernelMesh;

constexpr int kInside = 4;
constexpr int kClosed = 6;

struct Fixture {
  std::unique_ptr<Kernel> kernel = test::NewQuietKernel();
  test::MessageCapture capture;
  Regular::RegularContext context;
  std::vector<Regular::FrontRecord> records;
  Fixture() {
    context = {kernel.get(), kInside, kInside + 1, kClosed};
    capture.Attach(*kernel);
    kernel->params.verbose.Set(2);
  }
  Kernel& k() { return *kernel; }
  void Prepare() {
    test::PrepareStampedOperatorArrays(k(), kInside);
  }
  void AddRecord(int a, int b, int c, int vertex) {
    Regular::FrontRecord r;
    std::memset(static_cast<void*>(&r), 0, sizeof r);
    r.a = a;
    r.b = b;
    r.c = c;
    r.vertex = vertex;
    records.push_back(r);
  }
  int Run() { return Regular::OptimizeFront(context, records.data(), static_cast<int>(records.size()), kInside); }
  std::vector<std::string> Sweeps() const {
    std::vector<std::string> out;
    for (const std::string& t : capture.TextsOf("")) {
      if (t.rfind("     optimizations : ", 0) == 0) out.push_back(t);
    }
    return out;
  }
  std::vector<int> Tetra(int t) const {
    const int* tv = kernel->mesh.tetraVertices + 4L * (t - 1);
    return {tv[0], tv[1], tv[2], tv[3]};
  }
  // The tetrahedra the selection must mark: live, stamped kInside, outside the infinite
  // domains, holding two vertices of the records.
  std::set<int> Eligible() const {
    std::set<int> front;
    for (const auto& r : records) {
      for (int v : {r.a, r.b, r.c, r.vertex}) {
        if (v != 0) front.insert(v);
      }
    }
    std::set<int> out;
    const kernel::MeshStore& m = kernel->mesh;
    for (int t = 1; t <= m.tetraCount; ++t) {
      if (m.tetraVertices[4 * (t - 1)] == 0 || m.tetraByteStamps[t] != kInside) continue;
      if (m.tetraDomains != nullptr && kernel::TopoModel::IsDomainInfinite(*kernel, m.tetraDomains[t - 1])) continue;
      int n = 0;
      for (int v : Tetra(t)) n += front.count(v) ? 1 : 0;
      if (n >= 2) out.insert(t);
    }
    return out;
  }
};

// Four tetrahedra around the short edge (p, q), ring at distance 1 in z = 0: no shell
// swap improves it, and every other edge is on the hull.
void BuildOctahedron(Fixture& f) {
  Kernel& k = f.k();
  const int p = test::AddVertex(k, 0, 0, -0.5), q = test::AddVertex(k, 0, 0, 0.5);
  const int ring[4] = {test::AddVertex(k, 1, 0, 0), test::AddVertex(k, 0, 1, 0), test::AddVertex(k, -1, 0, 0),
                       test::AddVertex(k, 0, -1, 0)};
  for (int i = 0; i < 4; ++i) test::AddTetra(k, p, q, ring[i], ring[(i + 1) % 4]);
  f.Prepare();
}

// The perturbed 3 x 3 x 3 lattice, its records the faces of the lattice points around
// the middle of the box.
void BuildLattice(Fixture& f) {
  test::BuildLatticeMesh(f.k(), 3, 0.35, 5);
  f.Prepare();
  auto id = [](int i, int j, int l) { return 1 + i + 4 * (j + 4 * l); };
  f.AddRecord(id(1, 1, 1), id(2, 1, 1), id(1, 2, 1), id(2, 2, 2));
  f.AddRecord(id(1, 1, 2), id(2, 1, 2), id(1, 2, 2), 0);
  f.AddRecord(id(2, 2, 1), id(1, 2, 1), id(2, 1, 2), id(1, 1, 1));
}

TEST(RegularOptimizeFront, MissingArrayAndEmptyFront) {
  Fixture f;
  BuildOctahedron(f);
  Regular::FrontRecord r{};
  EXPECT_EQ(Regular::OptimizeFront(f.context, nullptr, 3, kInside), -1);
  EXPECT_EQ(Regular::OptimizeFront(f.context, &r, 0, kInside), 0);
  EXPECT_EQ(f.k().mesh.tetraByteMarks, nullptr) << "nothing requested";
  EXPECT_TRUE(f.Sweeps().empty());
  EXPECT_MESH_VALID(f.k());
}

TEST(RegularOptimizeFront, RecordsTouchingNoTetrahedronInTwoVerticesMarkNothing) {
  Fixture f;
  test::BuildLatticeBox(f.k(), 3, 3, 3);
  f.Prepare();
  // (0, 0, 0), (3, 0, 0), (0, 3, 0) and (3, 3, 3): no tetrahedron holds two of them.
  f.AddRecord(1, 4, 13, 64);
  const kernel::OperationCounters before = f.k().mesh.counters;
  EXPECT_EQ(f.Run(), 0);
  EXPECT_EQ(f.Sweeps(), std::vector<std::string>{"     optimizations : 0 / 0"});
  EXPECT_EQ(std::memcmp(&before, &f.k().mesh.counters, sizeof before), 0) << "no shell built";
  for (int t = 1; t <= f.k().mesh.tetraCount; ++t) EXPECT_EQ(f.k().mesh.tetraByteMarks[t], 0) << "tetra " << t;
  EXPECT_MESH_VALID(f.k());
}

TEST(RegularOptimizeFront, AFrontThatCannotImproveEndsAfterOneSweep) {
  Fixture f;
  BuildOctahedron(f);
  f.AddRecord(1, 2, 3, 0);  // p, q and a ring vertex: all four tetrahedra hold p and q
  const std::vector<int> before(f.k().mesh.tetraVertices, f.k().mesh.tetraVertices + 16);
  EXPECT_EQ(f.Run(), 0);
  // The 13 edges of the octahedron, each tried once; only (p, q) has a closed shell.
  EXPECT_EQ(f.Sweeps(), std::vector<std::string>{"     optimizations : 0 / 13"});
  EXPECT_EQ(f.k().mesh.counters.shellBuildDone, 1);
  EXPECT_EQ(f.k().mesh.counters.shellSwapDone, 0);
  EXPECT_EQ(before, std::vector<int>(f.k().mesh.tetraVertices, f.k().mesh.tetraVertices + 16));
  EXPECT_MESH_VALID(f.k());
}

// The first sweep mark and what the selection marks, with the counter low and near its
// limit; each sweep's new tetrahedra carry a later mark.
TEST(RegularOptimizeFront, SweepMarksAndTheSelection) {
  struct Case {
    int counter;
    int firstMark;
    int counterAfter;
    bool cleared;
  };
  const Case cases[] = {{100, 103, 123, false}, {231, 234, 254, false}, {232, 2, 22, true}, {233, 2, 22, true}};
  for (const Case& c : cases) {
    Fixture f;
    BuildLattice(f);
    kernel::MeshStore& m = f.k().mesh;
    ASSERT_EQ(KernelMesh::RequestTetraByteMarks(f.k()), 0);
    const std::uint8_t old = 50;  // an earlier user's mark, below the counter
    for (int t = 1; t <= m.tetraCount; ++t) m.tetraByteMarks[t] = old;
    m.tetraByteMark = static_cast<std::uint8_t>(c.counter);
    const std::set<int> eligible = f.Eligible();
    ASSERT_FALSE(eligible.empty());
    const int tetras = m.tetraCount;
    EXPECT_EQ(f.Run(), 0);
    EXPECT_EQ(m.tetraByteMark, c.counterAfter) << "counter " << c.counter;
    int first = 0;
    for (int t = 1; t <= m.tetraCount; ++t) {
      const int mark = m.tetraByteMarks[t];
      if (mark == c.firstMark) {
        ++first;
        EXPECT_TRUE(eligible.count(t)) << "tetra " << t << " is not next to the front";
      } else if (t <= tetras && !eligible.count(t) && mark < c.firstMark) {
        EXPECT_EQ(mark, c.cleared ? 0 : old) << "tetra " << t;
      } else {
        EXPECT_GT(mark, c.firstMark) << "tetra " << t << ": made by a swap";
        EXPECT_LE(mark, c.firstMark + Regular::kFrontSweeps) << "tetra " << t;
      }
    }
    EXPECT_GT(first, 0);
    EXPECT_MESH_VALID(f.k());
  }
}

TEST(RegularOptimizeFront, SweepsImproveTheFrontAndStopByTheTwentyFirst) {
  Fixture f;
  BuildLattice(f);
  EXPECT_EQ(f.Run(), 0);
  const std::vector<std::string> sweeps = f.Sweeps();
  ASSERT_FALSE(sweeps.empty());
  EXPECT_LE(sweeps.size(), static_cast<std::size_t>(Regular::kFrontSweeps));
  EXPECT_NE(sweeps.front().rfind("     optimizations : 0 / ", 0), 0u) << "the perturbed lattice improves";
  if (sweeps.size() < static_cast<std::size_t>(Regular::kFrontSweeps)) {
    EXPECT_EQ(sweeps.back().rfind("     optimizations : 0 / ", 0), 0u) << "only a sweep without swap ends early";
  }
  EXPECT_GT(f.k().mesh.counters.shellSwapDone, 0);
  test::ExpectAllPositive(f.k());
  EXPECT_MESH_VALID(f.k());
}

// Closed tetrahedra (another stamp) and the tetrahedra of an infinite domain keep their
// slots bit for bit, however much the front around them is swapped.
TEST(RegularOptimizeFront, ClosedAndInfiniteTetrahedraAreNeverReplaced) {
  for (const bool infinite : {false, true}) {
    Fixture f;
    BuildLattice(f);
    Kernel& k = f.k();
    kernel::MeshStore& m = k.mesh;
    if (infinite) {
      m.tetraDomains = kernel::Allocator::AllocZeroed<int>(m.tetraCapacity);
      k.topology.topoDomains.resize(2);
      k.topology.topoDomains[1].flags[kernel::kDomainInfinite] = 1;
    }
    std::vector<int> kept;
    for (int t = 1; t <= m.tetraCount; ++t) {
      const int* tv = m.tetraVertices + 4 * (t - 1);
      double x = 0.0;
      for (int j = 0; j < 4; ++j) x += m.coordinates[3 * (tv[j] - 1)];
      if (x >= 6.0) continue;  // centroid x below 1.5
      kept.push_back(t);
      if (infinite) {
        m.tetraDomains[t - 1] = 2;  // the infinite domain keeps the inside stamp
      } else {
        m.tetraByteStamps[t] = kClosed;
      }
    }
    if (infinite) {
      for (int t = 1; t <= m.tetraCount; ++t) {
        if (m.tetraDomains[t - 1] == 0) m.tetraDomains[t - 1] = 1;
      }
    }
    ASSERT_EQ(KernelMesh::RequestTetraByteMarks(k), 0);
    std::vector<std::vector<int>> before;
    std::vector<int> marksBefore;
    for (int t : kept) {
      before.push_back(f.Tetra(t));
      marksBefore.push_back(m.tetraByteMarks[t]);
    }
    EXPECT_EQ(f.Run(), 0);
    EXPECT_GT(m.counters.shellSwapDone, 0) << "the other half is swapped";
    for (std::size_t i = 0; i < kept.size(); ++i) {
      EXPECT_EQ(f.Tetra(kept[i]), before[i]) << "tetra " << kept[i] << (infinite ? " (infinite)" : " (closed)");
      EXPECT_EQ(m.tetraByteMarks[kept[i]], marksBefore[i]) << "tetra " << kept[i];
      EXPECT_EQ(m.tetraByteStamps[kept[i]], infinite ? kInside : kClosed);
    }
    EXPECT_MESH_VALID(k);
  }
}

}  // namespace
}  // namespace kyt::volume
